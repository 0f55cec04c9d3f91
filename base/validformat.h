// The check whether a user's printf-style format fits a value type. Display
// texts, table writers and the integer formatters use it to accept a format,
// and fall back to the type's default format when it does not fit.
#pragma once

#include "base/vtype.h"

// True when `fmt` fits values of `type`: a null or empty format always
// fits. For dates ('d') `fmt` is a date format ("%MM/%DD/%Y") and fits when
// the date format parser makes at least one item of it. For the other types
// a format without '%' fits. Otherwise the first conversion after the flags,
// width and precision must be one of d i u x X c C for the integer types
// ('i', 'I'), e E f g G for the real types ('r', 'R'), s S for the string
// types ('s', 'S'), or "lld" for the 64-bit type ('e'); a second '%' fits
// only as the format's last character. Never fitting, since the C formatter
// would read memory the caller did not pass: a '*' width or precision, an
// argument number ("%2$d"), and "%S" (a wide string).
// For the type 'e' and a conversion written with 'L', `fixed` (when not null;
// it must have room for strlen(fmt) + 3 bytes) receives the format with that
// 'L' replaced by "lld"; the result is still false.
bool validFormat(const char* fmt, VType type, char* fixed);

// For a format that fits the integer type ('i') and converts with d, i, u,
// x or X, `wide` (room for strlen(fmt) + 3 bytes) receives the format with
// "ll" before the conversion letter, the same format for a 64-bit value;
// false (and `wide` untouched) for any other format.
bool longFormOfIntegerFormat(const char* fmt, char* wide);
