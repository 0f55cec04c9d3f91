// Output redirection of the printing commands and the option rules shared by
// the commands that write values to files: `tmp_buf` gathers what reaches
// `vunout` while a command's `output` option names a variable, and the
// write options derive a file name, extension, format, delimiter and header
// flag from the object and the options of the running command.
#pragma once

#include "base/vunstring.h"

class Interpreter;
class Value;

// The redirection buffer: the bytes that reached `vunout` since the last
// `setVunout` with a string. Process-wide.
extern VunString tmp_buf;

// With a string value `output`: `vunout` writes into `tmp_buf` from now on
// and the buffer is emptied. Anything else (null included) changes nothing.
void setVunout(Value* output);
// With a string value `output`: `vunout` writes to the console again and
// the gathered text becomes a new string stored in the variable named by
// `output` (a local of the running script function when there is one, else
// a global). Anything else changes nothing.
void resetVunout(Value* output, Interpreter* I);
// The write routine of `vunout` while a redirection is active: appends the
// `n` bytes to `tmp_buf` (greedy growth) and returns `n`; `fd` is ignored.
int stub_write_to_buffer(int fd, const void* bytes, int n);

// A redirection for the length of one printing command: `setVunout` when
// made, `resetVunout` when it goes out of scope. When it goes because an
// exception passes, only the console write routine is put back.
class OutputRedirection {
public:
    OutputRedirection(Value* output, Interpreter* I);
    ~OutputRedirection();
    OutputRedirection(const OutputRedirection&) = delete;
    OutputRedirection& operator=(const OutputRedirection&) = delete;

private:
    Value* output_;
    Interpreter* interpreter_;
    int uncaught_;
};

// A new, empty temporary file, created with mode 0600 in the temporary-files
// folder so that nobody can plant a file or link under its name first; the
// caller removes it. The null string when none could be made.
VunString getTmpFileName();

// The extension rule of the write forms: a name whose last '.', '/' or '\'
// is a '.' inside it keeps its extension; one ending in '.' loses that dot
// and gets none; any other name (the empty one too) gets "." and `ext`.
VunString withExtension(const VunString& fileName, const char* ext);

// Completes `fileName` from the options of the running command ("file",
// then "name", then the name of a global variable `object`, then the
// default name of its value), applies the extension rule when `ext` is not
// null, and fills each of `format`, `delimiter` and `header` that is not
// null from the options ("format" falling back to the class option
// "format" of the value's type). `object` is the argument as received.
void processWriteOptions(Interpreter* I, Value* object, VunString& fileName, const char* ext,
                         VunString* format, VunString* delimiter, bool* header);
