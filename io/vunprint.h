// The printf engine of the scripts: a format and a list of script values
// made into one text, with the classic C conversions over typed values, a
// conversion repeated over every element of an array argument, and its own
// digit generator for the floating conversions, which gives the digits the
// C library gives.
#pragma once

class Interpreter;
class Value;
class VunString;

// Formats the arguments after position `index` of `args` (`count` values)
// by the format at position `index`: its text is the value's `asString(null,
// null)` (a variable is read through its value). Conversions: "%" then the
// flags ' ' '#' '-' '+' '0', a width (digits or '*'), a precision ('.' and
// digits or '*'), the length letters L h l q (no effect), and one of
//   d i D  an integer or integer array, signed decimal
//   u U    the same, the magnitude without sign
//   x X    the same, the magnitude in hexadecimal ("0x"/"0X" with '#')
//   o O    one integer, as unsigned 64 bits, in octal
//   e E f g G F  a real or real array ('F': the e-form with the letter F
//          and the precision as the count of significant digits)
//   s      a string or string array, every byte (at most the precision)
//   c      the first byte of a string
// any other character is written as it stands. An array argument repeats
// its conversion for every element. NaN and infinities are written "nan",
// "inf", "-inf" ("NAN", "INF" for E, G and F). A width below the size of a
// non-floating field is a warning ("width of a field '%d' less than real
// size '%d'") when `shell.warn` is on.
//
// True with the text in `out`. False, with `out` unchanged, after "wrong
// argument(s) in  printf command" for a missing format, too few arguments or
// one of a type its conversion does not take, or after "out of memory in
// 'printf'" for a text past the largest string. Not re-entrant: the digit
// generator keeps its digits in one static buffer.
bool precPrintf(int count, Value** args, Interpreter* I, VunString& out, int index);

// ---- the number conversions under the floating fields ----

// Writes the exponent part of an e-style number at `p`: `letter`, '-' or
// '+', then `exp` with at least two digits. Returns the end of what it
// wrote (not terminated).
char* exponent(char* p, int exp, int letter);

// The digit generator: the correctly rounded digits of `value`, the digits
// the C library prints for it (its sign in `sign`, 1 when negative, a
// negative zero included), with `n` digits counted from the first
// significant one (`significant`) or from the decimal point (fixed); `n` is
// clamped to 0..1100, past which every digit of a double is zero. `decpt`
// receives the number of digits before the point (0 or negative when the
// first significant digit lies after it). A zero value gives `n` zeros with
// `decpt` 0; a NaN or an infinity gives "" with `decpt` 0. The text lives in
// one static buffer, valid until the next call.
const char* st_cvt(double value, int n, int* decpt, int* sign, bool significant);
// `n` significant digits; `n` digits after the point.
const char* mecvt(double value, int n, int* decpt, int* sign);
const char* mfcvt(double value, int n, int* decpt, int* sign);

// The digits of one floating conversion `letter` at `precision`: 'e' and
// 'E' precision + 1 significant digits, 'f' precision digits after the
// point, the others precision significant digits. Trailing zeros are
// removed ("0" with `decpt` 1 when none is left) and, unless `letter` is
// 'g' or 'G' without the alternate form (`alternate`), zeros are put back
// up to the requested count. `sign` receives '-' for a negative value, else
// 0. The value must be finite.
VunString cvt(double value, int precision, bool alternate, char* sign, int* decpt, int letter);
