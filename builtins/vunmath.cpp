// The numeric helpers of the built-in library.
#include "builtins/vunmath.h"

#include <climits>

#include "base/debug_env.h"

int iDivide(int num, int den, int& rem) {
    VUN_CHECK(den != 0);
    if (den == -1) {
        // -INT_MIN overflows an int: negate in unsigned arithmetic instead.
        rem = 0;
        return static_cast<int>(0u - static_cast<unsigned>(num));
    }
    rem = num % den;
    return num / den;
}
