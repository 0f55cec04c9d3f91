// Splitting a text into the pieces of a StringArray: at the matches of a
// compiled regular expression, or at a plain separator.
#pragma once

#include "base/vunstring.h"

class StringArray;
class VunRegex;

// Appends the pieces of `text` between the matches of `re` (with `group` >
// 0, between the spans of that group). Inner empty pieces are always kept;
// an empty first piece, and an empty last piece after a text that ends at a
// cut, only with `keepEmpty`. A match of length 0 ends the split. Answers 0.
int splitA(const VunString& text, StringArray* out, const VunRegex& re, bool keepEmpty, int group);

// The same split at the occurrences of the `m` bytes at `literal` (m >= 1),
// found by a plain search: what the split by a pattern that matches only
// those bytes gives (VunRegex::isLiteral), with group 0.
int splitA(const VunString& text, StringArray* out, const char* literal, int m, bool keepEmpty);

// Appends the pieces of `text` between the occurrences of `sep`; an empty
// `sep` gives one piece per byte. A separator at the very end adds no empty
// last piece. With `quotes`, a separator inside a double-quoted stretch (an
// odd number of double quotes since the piece began) does not cut. Answers
// the number of pieces appended.
int splitA(const VunString& text, StringArray* out, const VunString& sep, bool quotes);

// A new list (the caller owns it) of the `n` fields of `text` numbered in
// `fields` (1-based), in that order: field f is text.field(f - 1, re,
// start), the empty string for a field that does not exist.
StringArray* fieldA(const VunString& text, const int* fields, int n, const VunRegex& re,
                    const VunString& start);
