// Handlers of the shell commands. Each has the handler shape (argument
// count, argument array, interpreter) and returns the interpreter's
// `noValue` on success, null after a message on failure.
#pragma once

#include "base/vunstring.h"

class Interpreter;
class Value;
class VUNShell;
class UserClassValue;
class VunObjects;
class VunBinaryFile;
class VunOut;

// quit [message [, returnValue]]: ends the running code and the session;
// the message goes to standard error, the return value becomes the exit
// code. The interpreter's no-value.
Value* cmdQuit(int n, Value** arguments, Interpreter* I);
// unix text: runs the text ("$" expanded) through the system shell; its
// exit status goes to the variable out.exitCode.
Value* cmdUnix(int n, Value** arguments, Interpreter* I);
// clear: runs "clear" through the system shell.
Value* cmdClear(int n, Value** arguments, Interpreter* I);
// edit value: writes the value as text into a private temporary file,
// runs `shell.editor` on it and reads it back as "read" does with the
// value's class; the file is removed afterwards.
Value* cmdEdit(int n, Value** arguments, Interpreter* I);
// web table: writes the table as an html or xml page into a private
// temporary file and opens it with `shell.browser`; the file is removed
// afterwards.
Value* cmdViewInBrowser(int n, Value** arguments, Interpreter* I);
// pause [message] [seconds]: prints the message, switches the stepping
// debugger on "start debugger" and off on "stop debugger", then sleeps or
// waits for a key.
Value* cmdPause(int n, Value** arguments, Interpreter* I);
// test logical | test diff x y (reals, real arrays, matrices) with the
// tolerance 1e-6.
Value* cmdTest(int n, Value** arguments, Interpreter* I);

// ---- the show family ----
Value* cmdShow(int n, Value** arguments, Interpreter* I);
Value* cmdShow_stk(int n, Value** arguments, Interpreter* I);
Value* cmdShow_ver(int n, Value** arguments, Interpreter* I);
Value* cmdShowHistory(int n, Value** arguments, Interpreter* I);
Value* cmdShow_ind(int n, Value** arguments, Interpreter* I);
Value* cmdShowClass(int n, Value** arguments, Interpreter* I);
Value* cmdShowFunction(int n, Value** arguments, Interpreter* I);
Value* cmdShowDir(int n, Value** arguments, Interpreter* I);
// "show object" / "list object" file ["mute"]: the directory of a binary
// object file.
Value* cmdListObjects(int n, Value** arguments, Interpreter* I);
// The subclasses of the class named `parent` among the objects of `table`
// and its folders, one line each, indented by `indent`; "  Children: "
// before the first one of the whole listing (`shown` then becomes true).
void showChilds(VunObjects* table, const VunString& parent, const VunString& prefix, bool& shown,
                const VunString& indent, Interpreter* I);

// ---- read ----
// read [class] [style] [file]: a value of the class (the table class when
// only a style word and a file are given) from a text file or from the
// option `input`, stored under the option `name` or a name from the file.
Value* cmdReadText(int n, Value** arguments, Interpreter* I);
// read file [object [name]]: the objects of a binary object file (the
// bytes of a string with `input`); with `all` on, cmdReadTextAll.
Value* cmdReadBinary(int n, Value** arguments, Interpreter* I);
// read file all=yes: every object of a text object file, each beginning
// with its "#>" header line.
Value* cmdReadTextAll(int n, Value** arguments, Interpreter* I);

// ---- list, help, history, print ----
Value* cmdList(int n, Value** arguments, Interpreter* I);
Value* cmdListFolder(int n, Value** arguments, Interpreter* I);
Value* cmdListClassTree(int n, Value** arguments, Interpreter* I);
Value* cmdHelp(int n, Value** arguments, Interpreter* I);
Value* cmdHistory(int n, Value** arguments, Interpreter* I);
Value* cmdPrint(int n, Value** arguments, Interpreter* I);
// Prints the script classes of the shell's global table whose parent is
// `parent` (null: the classes without one), each as indent blanks, the
// name, " id=" and its type code, followed by its own subclasses two
// blanks further in.
void list_classes(VUNShell* shell, UserClassValue* parent, int indent);

// ---- formatted output ----
// The formatting is `precPrintf`'s (io/vunprint.h): the format is the first
// argument (fprintf: the second), the conversions take the ones after it.
// printf format, ...: the text to `vunout`, which is flushed, and into the
// global string `s_out`. The no-value, also after the engine's message.
Value* cmdPrintf(int n, Value** arguments, Interpreter* I);
// sprintf format, ... [append]: the text into `s_out` (the running script
// function's local of that name when it has one, else the global), after
// its old text when `append` is on and it holds a string. Null after the
// engine's message.
Value* cmdsPrintf(int n, Value** arguments, Interpreter* I);
// fprintf file, format, ... [append] [file]: the text into the file named
// by the option `file`, else by the first argument. The text is formatted
// before the file is touched, so a failure leaves it as it was. A new file
// gets mode 0600; without `append` the file is emptied; appending to a file
// that begins with an executable or object-file signature is refused. The
// no-value, or null after a message.
Value* cmdfPrintf(int n, Value** arguments, Interpreter* I);

// ---- folder, object and database commands ----
Value* cmdSetDir(int n, Value** arguments, Interpreter* I);
Value* cmdMkdir(int n, Value** arguments, Interpreter* I);
Value* cmdRename(int n, Value** arguments, Interpreter* I);
Value* cmdConnect(int n, Value** arguments, Interpreter* I);
Value* cmdDisconnect(int n, Value** arguments, Interpreter* I);
Value* cmdMakeIndex(int n, Value** arguments, Interpreter* I);
Value* cmdDelete_ind(int n, Value** arguments, Interpreter* I);
// "make link", "disable", "enable", "register": accept their words and do
// nothing.
Value* cmdMakeLink(int n, Value** arguments, Interpreter* I);
// "make link" with two SQL table fields: appends the relation between them
// (left table and field, right table and field, no name) to the
// interpreter's relations; fails after "too many relations\n" at 100.
Value* cmdMakeLink_db(int n, Value** arguments, Interpreter* I);
Value* cmdDisable(int n, Value** arguments, Interpreter* I);
Value* cmdEnable(int n, Value** arguments, Interpreter* I);
Value* cmdRegister(int n, Value** arguments, Interpreter* I);
// Not registered: "not implemented\n" and failure.
Value* cmdCd(int n, Value** arguments, Interpreter* I);
// Not registered: succeeds for the class "table" only.
Value* cmdGroup(int n, Value** arguments, Interpreter* I);

// ---- write ----
// write value, ... [file] (binary form): the values, named objects and
// folders into a binary object file (extension vxb), or with `output` into
// a string variable holding the file's bytes.
Value* cmdWriteBinary(int n, Value** arguments, Interpreter* I);
// Writes the objects of `objects` into `file` under their names, each after
// `path` and a full stop when `path` is not empty; sub-folders with
// `recursive`. `fileName` is for the messages; `append` chooses "written"
// or "appended" and is set after the first object. The no-value, or null
// after a failure.
Value* allWriteInBinary(VunBinaryFile& file, VunObjects* objects, Interpreter* I,
                        const char* fileName, bool& append, bool recursive, VunString path);
// write history|session [count] [file]: the history lines before the
// command into a text file ("_seslog" by default).
Value* cmdWriteHistory(int n, Value** arguments, Interpreter* I);
// value [file] to the Write method of the object in `output`, with the
// file name and the word binary. Reached by no command.
Value* cmdWriteToServerBinary(int n, Value** arguments, Interpreter* I);
// write [class] object style [file] (text forms): the value, or a folder's
// objects, as text in the style into a text file, or with an object with a
// Write method in `output` into a text handed to that method.
Value* cmdWriteText(int n, Value** arguments, Interpreter* I);
Value* cmdWriteShowText(int n, Value** arguments, Interpreter* I);
// Writes the text-writable objects of `objects` in the text style to
// `out`, names as in allWriteInBinary; `toObject` reports every object as
// written. The no-value, or null after a failure.
Value* folderWriteInText(VunOut& out, VunObjects* objects, Interpreter* I, const char* fileName,
                         bool& append, bool recursive, VunString format, VunString delimiter,
                         bool toObject, VunString path);
