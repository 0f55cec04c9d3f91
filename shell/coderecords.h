// The records of compiled-code files: the bounded reader `CodeImage` every
// record is read through, and the strings, local variables, script
// functions, script classes and aliases that a file carries for its
// instructions, with the collectors that choose them. Numbers are
// little-endian; a string is a 32-bit byte count and the bytes.
//
// The image comes from a file, so the readers trust nothing: every count,
// length, nesting depth and type code is checked against the bytes left,
// and damage throws EReadCode, which the file reader turns into
// "error reading code\n".
#pragma once

#include <climits>
#include <cstdint>
#include <vector>

#include "base/vtype.h"
#include "base/vunstring.h"
#include "values/values.h"

class AliasValue;
class FolderValue;
class Interpreter;
class LocalVariableValue;
class OBinStream;
class TCollection;
class UserClassValue;
class UserFunctionValue;
class VunCode;
class VunObjectValue;

// Stored instruction index meaning "none"; never relocated.
inline constexpr int32_t kCodeNoIndex = 0x7fffffff;
// The one version character files are written with and read in.
inline constexpr char kCodeVersion = '7';
// Type codes a record may carry: 0 to 899.
inline constexpr int kCodeTypeCount = 900;
// Most records one record may nest (functions in functions, parents).
inline constexpr int kCodeMaxDepth = 64;

// One compiled-code image being read: the bytes with a cursor, the image's
// version character, the folder its objects go to, the interpreter, and
// the base added to every stored instruction index.
class CodeImage {
public:
    CodeImage(const char* data, int size, char version, FolderValue* folder, Interpreter* I,
              int base);

    int pos() const { return pos_; }
    int size() const { return size_; }
    int left() const { return size_ - pos_; }
    // The bytes at the cursor.
    const char* here() const { return data_ + pos_; }
    void skip(int n);

    int8_t s8();
    uint16_t u16();
    int16_t s16();
    int32_t s32();
    // A string: 32-bit count, then the bytes.
    VunString string();
    // A 16-bit (32-bit) count of records of at least `recordBytes` bytes
    // each, checked against the bytes left.
    int count16(int recordBytes);
    int count32(int recordBytes);
    // A type code, checked to lie in 0 .. 899.
    VType typeCode(int stored);
    // A stored instruction index plus the base; kCodeNoIndex stays. A sum
    // beyond the int range, or one that would read as kCodeNoIndex, is
    // damage.
    int relocate(int32_t stored) const {
        if (stored == kCodeNoIndex) return stored;
        const long long at = static_cast<long long>(stored) + base;
        if (at < INT_MIN || at >= kCodeNoIndex) damaged();
        return static_cast<int>(at);
    }
    int32_t index() { return relocate(s32()); }

    // Counts one more level of nested records; too deep is damage.
    void enter();
    void leave() { --depth_; }

    // Throws EReadCode.
    [[noreturn]] static void damaged();

    char version;
    FolderValue* folder;
    Interpreter* interp;
    int base;
    // This image's source names: their first position in the interpreter's
    // code-file sources and their number.
    int sourceFirst = 0;
    int sourceCount = 0;
    // Every function and class the image gave a body to, held until the
    // read ends: a failed read takes away the bodies it gave.
    std::vector<ValueRef> touched;

private:
    const char* data_;
    int size_;
    int pos_ = 0;
    int depth_ = 0;
};

// Holds one nesting level of `image` for as long as it lives.
class CodeDepth {
public:
    explicit CodeDepth(CodeImage& image) : image_(image) { image_.enter(); }
    ~CodeDepth() { image_.leave(); }
    CodeDepth(const CodeDepth&) = delete;
    CodeDepth& operator=(const CodeDepth&) = delete;

private:
    CodeImage& image_;
};

// ---- strings and local variables ----

// Appends the string of the `n` bytes at `chars`; n + 4.
int writeString(const char* chars, int n, OBinStream& out);
int writeString(const VunString& text, OBinStream& out);
// Reads a string into `text`; its byte count.
int readStringBuf(CodeImage& in, VunString& text);
// Appends the record of `variable` (14 + name length bytes); a null
// variable is written as a nameless one in slot 0.
int writeLocalVariable(LocalVariableValue* variable, OBinStream& out);
// A new local variable from its record.
ValueRef readLocalVariable(CodeImage& in);

// ---- functions ----

// Appends the record of `f` and its nested functions; the bytes written.
// `recordName`, when given, is stored in place of the function's own name
// (the dotted name of a function that lives in a folder).
int write_user_function(UserFunctionValue* f, OBinStream& out,
                        const VunString* recordName = nullptr);
// A new function from its record, its nested functions attached; null
// after a message when an external function's library cannot be opened.
ValueRef read_user_function(CodeImage& in);

// ---- classes ----

// Appends the record of `cls`, preceded inside it by the records of its
// parents not yet marked in `written` (900 marks by type code), and marks
// every class it writes. The bytes written, or 0 after "error writing vun
// compiled code\n" for a class field without a binary form.
int write_user_class(UserClassValue* cls, OBinStream& out, bool* written);
// A class from its record (new, or an existing script class of that name
// the record was merged into: `existed` set); `parentName` receives the
// record's parent name. Null after a message.
ValueRef read_user_class(CodeImage& in, VunString& parentName, bool& existed);
// True when every class after position `k` of `classes` is marked.
bool is_last_class(TCollection* classes, int k, bool* written);

// ---- aliases ----

int write_alias(AliasValue* alias, OBinStream& out);
ValueRef read_alias(CodeImage& in);

// ---- instruction records ----

class Source;
class Sources;
// The position of `source` in `sources`; 0 when it is not there.
int source_num(Source* source, Sources* sources);
// The number of `c` in `text`.
int numchr(const char* text, char c);
// Prints "unresolved name '%s'\n" with the stored path; 0.
int no_name_error(const VunString& name);
// Resolves a stored '&' path: the first part in the image's folder, a
// script class's member by the second, then nested functions by name (an
// empty part reads the function record that follows in `in`); for a
// variable the last part is a local of the function reached or of an
// enclosing one, whose function `owner` receives. Null when not found.
Value* split_func(const VunString& path, UserFunctionValue*& owner, CodeImage& in, bool isVariable);

// ---- collectors for the object table's filter walk; each returns true ----

// Appends the module.
bool add_vun_module(const char* const& name, VunObjectValue*& object, void* filter);
// Appends a script function, or the script function a global variable
// holds.
bool add_user_function(const char* const& name, VunObjectValue*& object, void* filter);
// Appends a script class made by a script (system flag clear).
bool add_user_class(const char* const& name, VunObjectValue*& object, void* filter);

// True for a script function (type 'f', `isUser`).
bool isScriptFunction(Value* v);
// True for a class defined by a script (type 'x', `isUser`).
bool isScriptClass(Value* v);
