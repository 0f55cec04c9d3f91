// Small numeric helpers of the built-in library that lower layers share.
// They are inline: the big integers divide every digit through iDivide, and
// a constant divisor then becomes a multiplication.
#pragma once

#include "base/debug_env.h"

// The quotient of `num` by `den` truncated toward zero; `rem` receives the
// remainder, which has the sign of `num` (so num == quotient * den + rem).
// `den` must not be 0. The one quotient that does not fit an int (the
// smallest int by -1) wraps to the smallest int, with the remainder 0.
inline int iDivide(int num, int den, int& rem) {
    VUN_CHECK(den != 0);
    if (den == -1) {
        // -INT_MIN overflows an int: negate in unsigned arithmetic instead.
        rem = 0;
        return static_cast<int>(0u - static_cast<unsigned>(num));
    }
    rem = num % den;
    return num / den;
}
