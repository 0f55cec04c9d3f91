// Handlers of the library that no script name reaches: closing, reading and
// opening through the file class (found by its name "file"), and the
// description of a path.
#pragma once

class Interpreter;
class Value;

// "@": the file variable given, else the current object of the file class;
// its value becomes the untyped empty value (releasing the file), which is
// returned. A value that is not a file is wrong arguments.
Value* fClose(int n, Value** arguments, Interpreter* I);
// "s" or "s@": runs the method "Read" of the file variable's value (or of
// the current file object) with the text; without a file "there is no open
// files" and null.
Value* fRead(int n, Value** arguments, Interpreter* I);
// "s" or "s@": calls the file class with the first argument and stores the
// new file in the variable given, else in the global variable "tmp.f"; the
// file's logical form, or null when the class gives no file.
Value* fOpen(int n, Value** arguments, Interpreter* I);
// "s": the path described as "kind r w x size": kind f, d, p, b, c or ?;
// r, w, x or "-" for the permission class that applies to the calling user;
// the size in bytes. "- - - - 0" for a path that cannot be examined.
Value* fFile_(int n, Value** arguments, Interpreter* I);
