// Completion hints of the line editor: what Tab inserts, lists or explains
// for the text before the cursor. Names of the current folder's objects
// (a function gets an empty argument list), member names after a '.', file
// names inside a string (the text since the opening quote is a path), and
// the argument hint of the function or command whose argument list is open.
#pragma once

#include "base/vunstring.h"

class TCollection;
class Value;
class VunObjectValue;
class IndexedVunObjects;

// The completion at cursor `pos` of `line`: "$" when nothing fits (the
// editor beeps); empty when a list or a hint was printed on `vunout` on
// new lines (the editor draws the prompt and the line again); otherwise the
// text to insert at the cursor. `back` is 2 after an inserted "( )" (the
// cursor then goes back onto the blank), else 0. One `filter` over the
// current table per call.
VunString showHint(VunString* line, int pos, int& back);

// File-name completion in the current directory: the entries matching
// `typed` followed by `pattern`. One entry: the rest of its name after
// `typed` and a closing double quote, or "/" for a directory ("$" when
// nothing is left); several: they are printed as a sorted list and the
// result is empty; none, or a directory that cannot be listed: "$".
VunString showHintDir(const char* typed, const char* pattern);

// The longest common prefix of the names of the named objects in
// `objects`; empty for an empty collection.
VunString commonPart(TCollection* objects);

// The object a looked-up name means: null stays null, a variable gives its
// value, a plural entry the object it stands for, anything else itself.
Value* getObj(Value* v);

// The table of the shell's current folder (the one the prompt shows); null
// without a shell.
IndexedVunObjects* currentObjectTable();
// The object `name` of that table itself (enclosing folders not searched);
// null when absent.
VunObjectValue* atCurrentObj(const char* name);
