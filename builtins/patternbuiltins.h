// Match, Find on strings and Replace: where a regular expression matches a
// text (as selections a script can read or assign through), what matched,
// and a new text with the matches replaced by a template or by the results
// of a script function. Patterns compile once a call; the arguments are
// never changed.
#pragma once

#include "containers/array.h"

class Interpreter;
class Value;
class VunRegex;

// The matches of `expression` in the `length` bytes at `text`, searched
// in place from its first byte: for each match the 1-based first and last
// position of the reported part (the whole match, or group `field` when
// above 0) appended to `spans`, and for each group of the expression its
// 1-based start and its length ((1, 0) for a group that took no part)
// appended to `subs`. With `global` the search goes on after each
// non-empty match while text remains. False after "error in regular
// expression: '%s'\n" (a field beyond the groups).
bool new_n_match(const char* text, int length, const VunRegex& expression, Array<int>& spans,
                 Array<int>& subs, bool global, int field);
// The same with the pattern given as `patternLength` bytes, compiled with
// no flags; a compile error is reported and gives false.
bool new_n_match(const char* text, int length, const char* pattern, int patternLength,
                 Array<int>& spans, Array<int>& subs, bool global, int field);

Value* fMatch(int n, Value** arguments, Interpreter* I);
Value* fMatch_S(int n, Value** arguments, Interpreter* I);
Value* fFind_ss(int n, Value** arguments, Interpreter* I);
Value* fReplace(int n, Value** arguments, Interpreter* I);
Value* fReplace_Sss(int n, Value** arguments, Interpreter* I);
Value* fReplace_sSS(int n, Value** arguments, Interpreter* I);
