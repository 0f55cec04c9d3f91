// Extended reals: a double with a kind that says whether it is a plain
// number, a bound, an infinity or no value ("ND"); their texts in both
// directions, their ordering and equality, and the rewriting of a printf
// real format for a kind.
#pragma once

class VunString;

// The kind of an extended real; stored as a 32-bit integer.
enum E_DBSPEC : int {
    DBSPEC_NUMBER = 0,   // the double is the value
    DBSPEC_ND = 1,       // no value ("ND"); the double is 0
    DBSPEC_LESS = 2,     // some value below the double ("<x")
    DBSPEC_GREATER = 3,  // some value above the double (">x")
    DBSPEC_M_INFTY = 4,  // "-INF"; the double is -1
    DBSPEC_P_INFTY = 5,  // "+INF" or "INF"; the double is 1
};

// Reads an extended real from at most `n` characters of `text` (-1: up to
// the terminating NUL) after leading white space: a number, "ND", "<x",
// "<=x", ">x", ">=x", "-INF", "+INF" or "INF". What is not recognised is ND
// with 0. `kind` receives the kind; `ok` (when given) is false for n = 0 and
// for an unrecognised text, and with `exact` unless the parse ended exactly
// `n` characters after the start. Returns the value.
double atodspec(int n, const char* text, E_DBSPEC* kind, bool* ok, bool exact);

// The same over the whole C string after any leading white space; `exact`
// has no effect.
double atodspec(const char* text, E_DBSPEC* kind, bool exact);

// The text of `x` of kind `kind`: the number (`ftoa` with `format`, its
// shortest form when `format` is null or empty), "ND", "<" or ">" and the
// number, "-INF", "+INF"; the double is ignored for the last two and ND. A
// kind outside 0 to 5 is a failed check.
VunString dspectoa(double x, E_DBSPEC kind, const char* format = nullptr);

// The ordering of (`a`, `kindA`) against (`b`, `kindB`): -1 and 1 certainly
// less and certainly greater, 0 equal (two numbers within 2^-23, two NDs,
// the same infinity), -2 undecided (the values a bound stands for may
// overlap the other operand), 3 and -3 when only the left or only the right
// operand is ND (ND orders after every other kind). Only two NUMBERs compare
// with the tolerance. A kind outside 0 to 5 is a failed check.
int dspecCmp(E_DBSPEC kindA, E_DBSPEC kindB, double a, double b);

// Equal kinds, and for NUMBER, LESS and GREATER values within 2^-23 of each
// other (the values of ND and the infinities are ignored). A `kindA` outside
// 0 to 5 is a failed check.
bool dspecEqual(E_DBSPEC kindA, E_DBSPEC kindB, double a, double b);

// `format` with every printf real conversion (a '%', the shortest run of
// characters other than '%', one of f g e E G) rewritten for `kind`: NUMBER
// unchanged, LESS and GREATER with "<" or ">" put before it ("&lt;" and
// "&gt;" when `html`), ND, M_INFTY and P_INFTY replaced by "ND", "-INF" and
// "+INF". `*noNumber` (when given) tells whether the result still expects a
// number: false for NUMBER, LESS and GREATER. A kind outside 0 to 5 is a
// failed check.
VunString dspecProcessFormat(E_DBSPEC kind, const VunString& format, bool* noNumber, bool html);
