// What the shell command handlers share: argument reading, the pager for
// the length of a command and the system variables they consult. Private
// to shell/.
#pragma once

#include <sys/types.h>

#include <memory>

#include "base/replacingfile.h"
#include "base/vunstring.h"
#include "shell/vunio.h"
#include "values/values.h"

class ClassValue;
class Interpreter;
class IndexedVunObjects;
class PreferenceValue;
class VunObjectValue;

namespace cmd {

// Flag bit of a class: its values are read back from a text the edit
// command wrote; the text readers receive it as their class flag.
inline constexpr unsigned kFlagEditedClass = 0x40000;

// Type '%' or '&'.
bool isVariable(const Value* v);
// The value an argument stands for (a variable's content); may be null or
// the untyped empty value. Borrowed or new: `ArgValue` drops a new one.
class ArgValue {
public:
    ArgValue(Value* argument, Interpreter* I);
    ~ArgValue() { dropTemporary(value_, argument_); }
    ArgValue(const ArgValue&) = delete;
    ArgValue& operator=(const ArgValue&) = delete;

    Value* get() const { return value_; }
    Value* operator->() const { return value_; }
    // A value with a type code other than 0.
    bool exists() const { return value_ != nullptr && value_->type() != VTUnknown; }

private:
    Value* argument_;
    Value* value_;
};

// The value of the system variable at the dotted `path`, borrowed; null
// when it is not registered.
Value* systemValue(Interpreter* I, const char* path);
// The text of a string system variable; `fallback` when missing or not a
// string.
VunString systemText(Interpreter* I, const char* path, const char* fallback);
// The delimiter of the csv style: the `delimiter` option given in the
// command (a non-empty string), else the class default
// `table.options.csv_delimiter` when it is a string, else the option as it
// is. Borrowed.
Value* csvDelimiter(Interpreter* I, Value* option);
// `shell.more`: page the output.
bool pagerWanted(Interpreter* I);

// The pager for the length of one command, when `shell.more` is on.
class PagerScope {
public:
    explicit PagerScope(Interpreter* I);
    ~PagerScope();
    PagerScope(const PagerScope&) = delete;
    PagerScope& operator=(const PagerScope&) = delete;

private:
    bool on_;
};

// The style preference of the table class (`table.options.style`); null
// when it is not registered.
PreferenceValue* stylePreference(Interpreter* I);
// The style a value given as an argument selects: its choice when it is an
// instance of the style preference `styles`, else -1.
int styleWord(Value* v, PreferenceValue* styles);
// The class of the type code `type` in the shell's class table; null when
// the entry is free.
ClassValue* classOf(Interpreter* I, int type);
// The object table of the current folder (the interpreter's table when the
// shell has none).
IndexedVunObjects* currentTable(Interpreter* I);

// `text` quoted for the system shell: inside single quotes, each single
// quote written as '\''.
VunString shellQuoted(const VunString& text);

// A text file a command writes: without `append` a new file that replaces
// the one of that name only when whole (see `ReplacingFile`), with it the
// end of the file (created when missing; a failed write cuts it back to
// its old length). The stream's descriptor stays this object's.
class TextFileOut {
public:
    // `mode` is the mode of a file that does not exist yet.
    TextFileOut(const VunString& fileName, bool append, mode_t mode);
    ~TextFileOut();
    TextFileOut(const TextFileOut&) = delete;
    TextFileOut& operator=(const TextFileOut&) = delete;

    // Whether the file could be opened; `openError()` says why not.
    bool isOpen() const { return stream_.fd >= 0; }
    int openError() const { return openError_; }
    // Read and write: the appending form can read the file's first bytes.
    int fd() const { return stream_.fd; }
    VunOut& stream() { return stream_; }
    // Writes out what the stream holds and makes the file whole (replaced,
    // or appended and closed); false after "can not write to file '%s'.
    // %s.\n" with the file's name and the system's message when any write
    // failed. Once only; a file not finished is left as it was.
    [[nodiscard]] bool finish(Interpreter* I);

private:
    VunString fileName_;
    std::unique_ptr<ReplacingFile> replacement_;
    VunOut stream_;
    off_t oldSize_ = 0;
    int openError_ = 0;
};

// "can not write to file '%s'. %s.\n" with `fileName` and the system's text
// for `error`; null.
Value* writeFailure(Interpreter* I, const VunString& fileName, int error);

// Removes the files it was given when it goes, on every way out of a
// command.
class RemovedFiles {
public:
    RemovedFiles() = default;
    ~RemovedFiles();
    RemovedFiles(const RemovedFiles&) = delete;
    RemovedFiles& operator=(const RemovedFiles&) = delete;
    // Up to two names; an empty one is ignored.
    void add(const VunString& path);
    // Removes the files now.
    void removeAll();

private:
    VunString paths_[2];
    int count_ = 0;
};

// Reports `message` through the error writer; null, so that a handler
// reports and fails in one statement.
Value* refuse(Interpreter* I, const char* message);

// Whether the first bytes of a file mark one that text must not be appended
// to: a binary object file, an ELF file or an executable beginning with "MZ";
// with `withWord808600CC`, also a file beginning with that word. `head`
// holds the `count` bytes read (fewer than four for a short file).
bool isBinaryFileHead(const unsigned char* head, long count, bool withWord808600CC);

// Writes `text` to `vunout`.
void out(const VunString& text);
void out(const char* text);
// Passes what `vunout` holds to its flush routine.
void flushOut();

}  // namespace cmd
