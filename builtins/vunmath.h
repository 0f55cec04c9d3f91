// Small numeric helpers of the built-in library that lower layers share.
#pragma once

// The quotient of `num` by `den` truncated toward zero; `rem` receives the
// remainder, which has the sign of `num` (so num == quotient * den + rem).
// `den` must not be 0. The one quotient that does not fit an int (the
// smallest int by -1) wraps to the smallest int, with the remainder 0.
int iDivide(int num, int den, int& rem);
