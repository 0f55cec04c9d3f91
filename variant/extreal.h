// Extended reals: a double with a kind that says whether it is a plain
// number, a bound, an infinity or no value ("ND"), and the reading of their
// texts.
#pragma once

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
