// The call frame every built-in handler shares: typed extraction of the
// arguments by a code string, the option words of the running call and the
// report of wrong arguments, so that equal faults read the same everywhere.
#pragma once

// The reports of wrong arguments (wrarer, wrcnver, wrmemer) belong to the
// frame too; they live in runningcall, which the value classes use alone.
#include "values/runningcall.h"

class Interpreter;
class Value;
class FolderValue;
class VunObjectValue;
class VunString;

// Matches the arguments from position `start` to `argc` - 1 of `arguments`
// against the letters of `codes` and stores the converted values through the
// output pointers that follow, one per letter ("?" takes none, "l" two):
//
//   "?"  anything, skipped               "@"  a variable as passed: Value**
//   "_"  any value: Value**               "N"  a value whose isArray is true
//   "i"  integer (low 32 bits) or real (truncated): int*
//   "z"  integer only: int*               "u"  integer or real not below 0: int*
//   "e"  64-bit integer, integer or real: long*
//        ("i", "u" and "e" refuse a NaN and a real whose truncation lies
//        beyond their range)
//   "r"  real or integer: double*         "Z"  real only: double*
//   "l"  logical: int* value, int* bits   "s"  string: VunString*
//   "w"  reserved word: int* number       other: a value of that type code: Value**
//
// An absent optional argument (the untyped empty value, type 0) stores
// nothing and its output keeps its value; "_" stores that value itself.
// Variables are read through their content and views (flag 0x80) through
// what they select. When a view resolves to a new value that a Value**
// letter hands out, that value replaces the view in `arguments` (whose
// entries each hold one reference), so the caller's release frees it.
//
// True when the arguments match: every argument from `start` walked and as
// many letters as arguments, or the codes ending in "?" (any number of
// further arguments, none extracted). A refused argument gives false, the
// outputs already stored staying stored. Without an argument array, true
// exactly when `argc` is 0.
bool gefuar(int start, Value** arguments, int argc, Interpreter* I, const char* codes, ...);

// The values the `argc` arguments stand for, read as gefuar reads them
// when nothing has to be resolved: each argument present (not the absent
// optional value), a value or a variable holding one, no view (flag 0x80)
// and no view's fresh result. True with `values[k]` the value argument k
// stands for (borrowed, `arguments` unchanged) when all are such; false
// otherwise, `values` partly written: the handler then reads its
// arguments by gefuar, which resolves the rest (without an argument array:
// false). A handler's short way for its common call, so that it skips the
// letter walk and its outputs.
bool plainArguments(Value** arguments, int argc, Interpreter* I, Value** values);
// The low 32 bits of the plain 32-bit integer the argument `passed` stands
// for, read as plainArguments reads it (what the "i" and "z" letters give
// for it); false for any other argument.
bool plainInteger(Value* passed, Interpreter* I, int& out);

// The current value of the option word `name` of the running call (no
// reference added); null when nothing runs or the running callable has no
// such option.
Value* geoptar(const char* name, Interpreter* I);
// The same by the option's 0-based position among the callable's options.
Value* geoptar(int index, Interpreter* I);
// True only when that option's value is a logical with a non-zero value.
bool geoptlar(const char* name, Interpreter* I);
bool geoptlar(int index, Interpreter* I);

// An option word read by a handler on every call, declared once where it
// is read (`static OptionWord exact{"exact"};`): the position the name had
// in the running callable's options is remembered and tried first, its name
// checked, so that a call costs no search while the options stay as they
// are. The answer is always that of geoptar(name).
struct OptionWord {
    const char* name;
    const void* options = nullptr;  // the options collection searched last
    int count = -1;                 // its size then
    int position = -1;              // the name's 0-based position then
    // The bytes of the name of the entry found there, when it is exactly
    // `name` (else null), and one more holder of them (made on the first
    // find, kept for the program's life as the word itself): held, they are
    // neither freed nor written in place (a write to a shared string makes
    // a copy), so an entry whose name has these very bytes is still named
    // `name`, which spares comparing the text on every call.
    const char* mark = nullptr;
    VunString* holder = nullptr;
};
Value* geoptar(OptionWord& word, Interpreter* I);
bool geoptlar(OptionWord& word, Interpreter* I);
// The option words of one call read together (the running callable and
// its options found once): `values[k]` is geoptar(words[k]).
void geoptars(OptionWord* words, int count, Value** values, Interpreter* I);
// Whether an option value is a logical with a non-zero value (the answer
// of geoptlar for it).
bool isOptionYes(const Value* v);

// Stores `v` as the global variable `name` of the folder "out", made or
// overwritten (the variable takes its own reference; a value of count 0
// is freed when the store fails): the place of the extra results of
// built-ins. False, after the object layer's message, when a non-variable
// holds the name, or without a root folder.
bool storeOutResult(const char* name, Value* v, Interpreter* I);

// The root folder of the global objects; null when none is installed.
FolderValue* rootFolder();

// The value of the system variable at `path` (e.g. "misc.xml_max_size"),
// looked up from the root folder now; null when there is no such variable
// (or no root folder).
Value* rootSetting(const char* path);

// The setting object at `path`: looked up in the objects of `I` (or of the
// running interpreter), from the root folder when the shell installed one;
// without an interpreter, in the root folder itself. Null when none.
VunObjectValue* settingObject(Interpreter* I, const char* path);

// True when an element-wise built-in may change the argument `content`
// in place: the argument as passed (`passed`) is no variable and nothing
// else holds `content` (count below 2). Otherwise it works on a copy, so
// that a variable's value never changes.
bool changeableInPlace(const Value* passed, const Value* content);

// The integer `text` spells in `base` (2 to 16): digits of
// "0123456789ABCDEF" (upper case), an optional leading "+" or "-"; the sum
// wraps in unsigned 32-bit arithmetic. `error` is set, and 0 given, for an
// empty text, a base outside 2..16, a digit not below the base, or any
// other character (a sign elsewhere than first included).
int Atoi(const char* text, int base, bool& error);

// The norm type of a norm word of "Norm": "range" (493) 1, "rmsd" (494)
// 2, "L1" (491) 3, "L2" (492) 4, any other word 0.
int normTypeByWord(int word);

struct KeyAttr;
// 1 when positions `a` and `b` differ in any of the first `count` keys, 0
// when they are equal in all (each key's array compares its own elements).
int keys_compare(const KeyAttr* keys, int count, int a, int b);
