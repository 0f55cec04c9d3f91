// The quiet not-a-number of double, for the tests of missing values.
#pragma once

#include <limits>

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
