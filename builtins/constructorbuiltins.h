// The constructors of the scalar and object classes: the handlers run when
// a class object such as integer, char, preference or class is called.
// Each takes the call frame's argument count, argument array and
// interpreter and gives a new value, or null after its message.
#pragma once

class Interpreter;
class Value;

// globalvariable(), localvariable(), range(), unknown(), null(), rword():
// a new empty object of the class (an unnamed variable holding nothing, a
// local variable with no frame or slot, the range 1:1, an untyped value, a
// null carrying no type, a reserved word with empty text and number 0).
// The arguments are ignored.
Value* fGlobalVariable(int n, Value** arguments, Interpreter* I);
Value* fLocalVariable(int n, Value** arguments, Interpreter* I);
Value* fRange(int n, Value** arguments, Interpreter* I);
Value* fValue(int n, Value** arguments, Interpreter* I);
Value* fNull(int n, Value** arguments, Interpreter* I);
Value* fRWord(int n, Value** arguments, Interpreter* I);

// char(): the character 0; char(i): the character of the integer's low
// 8 bits.
Value* fChar(int n, Value** arguments, Interpreter* I);
// link(x): a new link to its one argument. folder(x): the folder form of
// its one argument's content. Any other count is wrong arguments.
Value* fLink(int n, Value** arguments, Interpreter* I);
Value* fFolder(int n, Value** arguments, Interpreter* I);

// integer(), long(), real(): zero of the class; with one argument its
// conversion to the class.
Value* fInteger(int n, Value** arguments, Interpreter* I);
Value* fBigInteger(int n, Value** arguments, Interpreter* I);
Value* fReal(int n, Value** arguments, Interpreter* I);
// string(): the empty text; string(x) of an integer or a real, its text in
// its class's "format"; of any other value, its text value.
Value* fString_(int n, Value** arguments, Interpreter* I);
// integer(text, base): the trimmed text read in the base (digits
// "0123456789ABCDEF"); a text that does not read gives a null integer and
// an information line, not an error.
Value* fInteger_s_i(int n, Value** arguments, Interpreter* I);

// class(name): the class object of that name ("unknown class" when there
// is none); class() or class(''): a new anonymous script class.
Value* fClass(int n, Value** arguments, Interpreter* I);

// blob(x) and Blob(x): a string with the bytes of x (a string's own bytes,
// else its text form); a value without a text form gives a null blob.
Value* fBlob(int n, Value** arguments, Interpreter* I);

// preference(): no choices; preference(p): a copy of the preference.
Value* fPreference(int n, Value** arguments, Interpreter* I);
// preference(p, i): the chosen value i (1-based) of the preference.
Value* fPreference_pi(int n, Value** arguments, Interpreter* I);
// preference('a|b|c', i): the choices split at "|", choice i current.
Value* fPreference_si(int n, Value** arguments, Interpreter* I);
// preference('a', 'b', ..., i): one choice per text, choice i current.
Value* fPreference_ss(int n, Value** arguments, Interpreter* I);
