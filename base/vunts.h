// The standard texts of numbers: the default text of a real (`ftoa`), an int
// through a one-directive format (`itoa`), comma grouping. The printf family
// of VunString itself (vsprintf, sprintf, printf, appendf, alignedIntFormat,
// stdName, stdColumnName) is declared with the string and defined in
// vunts.cpp.
#pragma once

#include "base/vunstring.h"

// The text of `x`. With a non-empty `format`: the C formatter's text of x
// (at most 1024 characters), provided the format holds exactly one
// conversion of a double (f, e, E, g or G with flags, width, precision and an
// optional "l"; "%%" elsewhere is text); any other format is ignored.
// Without one (or with an ignored one), the system's default real text:
// "null" for NaN, "inf" and "-inf"; zero and magnitudes from 1e-5 to 1e7 in
// "%f" form with trailing zeros removed but the point kept ("2."); other
// values in a shortened exponent form ("1e-6", "1.234568e+8").
VunString ftoa(double x, const char* format = nullptr);

// The shortest text of `x` that reads back (strtod) to the same double, with
// a point kept in a whole number ("2.0", "-0.0", "1e+20"), so that a reader
// takes it for a real again; "nan", "-nan", "inf" and "-inf" as they are.
VunString roundTripText(double x);

// The text of `value` through `format`, a format of one integer directive
// (see upboundFormattedIntWidth); the plain decimal text when the format is
// null, empty or not acceptable.
VunString itoa(int value, const char* format);

// Checks that `format` holds one integer directive (d, i, u, x, X, c or C,
// with flags and either a width or a precision, no length prefix, no "*"),
// with only text and "%%" around it, and returns an upper bound of the
// length of its output. The verdict goes to `*ok` when `ok` is not null. A
// null or empty format is not acceptable and gives 0.
int upboundFormattedIntWidth(const char* format, bool* ok = nullptr);

// A copy of `number` with a "," before each group of three characters
// counted from the end, never in front of the first character ("1234567"
// gives "1,234,567"; every character counts, a sign too). `number` must be a
// non-empty C string.
VunString commaize(const char* number);
