// The script classes for files: "file", whose instances name a path and
// keep it open as a FileValue in the field `fobj`, with methods for reading,
// writing, positioning, listing, deleting and enciphering; and "FILE", a
// class of placeholder instances sharing a counted private record. Also the
// field reader `geinar` that built-in classes with instance fields use, and
// the path helpers for directories with a file mask.
//
// Map of the folder: README.md beside this file.
#pragma once

#include "base/vunstring.h"
#include "values/classinstancevalues.h"
#include "values/userclassvalues.h"

class Interpreter;
class SarrayValue;
class FileValue;

// ---- instance fields -------------------------------------------------------------

// Reads the field `name` of `instance` by the first letter of `letters`
// (i l d s w: an int, int, double or VunString stored through `out`; I D S L
// A M T c f p n: a value of that kind, F or _: any value, stored as a
// borrowed Value*). 1 when found and stored, or when the letter asks for
// nothing; 0 when the field is missing, only a temporary or of another type
// (`out` untouched). Prints nothing.
int geinar(Value* instance, const char* name, Interpreter* interpreter, const char* letters,
           void* out);

// ---- paths ------------------------------------------------------------------------

// File kind codes of the field `type`.
enum FileKind {
    kFileUnknown = 0,
    kFileRegular = 1,
    kFileDirectory = 2,
    kFileLink = 3,
    kFileCharDevice = 4,
    kFileFifo = 5,
    kFileStdin = 6,
    kFileStdout = 7,
    kFileStderr = 8,
};

// The kind of `path`: the standard stream names first, else by its status
// (links followed); 0 when it cannot be taken.
int getFileType(const VunString& path);
// True when a '*' or '?' comes before any '[', or a '[' is followed later
// by a ']'.
bool isMask(const VunString& text);
// Splits `path` into a directory and a file mask; true when it denotes a
// directory listing.
bool splitDirWithMask(const VunString& path, VunString& dir, VunString& mask);
// True when `path` is an existing directory, or a directory with a mask
// whose directory exists.
bool isDirWithMask(const VunString& path);

// ---- the class "file" ---------------------------------------------------------------

// The type code of the class "file" (0 until it is registered).
extern int vtFile;

class FileClassValue : public UserClassValue {
public:
    FileClassValue(const VunString& name, UserClassValue* parent, ClassValue** classTable,
                   int typeCode = 0, unsigned flags = kOrdinaryFlags);
    ~FileClassValue() override;

    // Iteration over the class: over its current instance.
    Value* getFirstItem(Interpreter* I) override;
    Value* getNextItem(Interpreter* I) override;
    Value* getCurrentItem(Interpreter* I) override;
    Value* makeInstance(Interpreter* I, int subtype, int style) override;
    // A class declared on this one is again a file class, so that its
    // instances are files; null when the class table is full.
    UserClassValue* make_new_subclass(const VunString& name, ClassValue** classTable) override;
    // The class's own constructor; a derived class without one opens its
    // file with the constructor it inherits.
    Value* getConstructor() override;
    // Runs `constructor`, or without one the inherited constructor.
    Value* initInstance(int n, Value** arguments, Interpreter* I, Value* constructor) override;
    // The class's name, as every built-in class shows; a derived class
    // shows its declaration, as every script class does.
    VunString asString(const char* format, const char* format2) override;

private:
    // The current instance's value; null after the message when none.
    Value* current(Interpreter* I);
};

class FileClassInstanceValue : public ClassInstanceValue {
public:
    explicit FileClassInstanceValue(UserClassValue* cls);
    FileClassInstanceValue(const FileClassInstanceValue& other);
    ~FileClassInstanceValue() override;

    Value* makeCopy() override;
    // Items: the names of a directory listing, else the lines of the file
    // from its read position.
    Value* getFirstItem(Interpreter* I) override;
    Value* getNextItem(Interpreter* I) override;
    Value* getCurrentItem(Interpreter* I) override;
    // True while `fobj` holds an open descriptor.
    Value* asLogicalValue(Interpreter* I) override;

    // The open file of the field `fobj`; null when the field is missing.
    FileValue* file();
    // Replaces `fobj` by a new file value on `descriptor`.
    void setFile(int descriptor);
    void setName(const VunString& name);
    void setOk(bool ok);
    void setOpen(bool open);
    // Stores the kind; "stderr" keeps its code here while `type` shows 0.
    void setKind(int kind);
    int kind() const { return kind_; }

private:
    void setField(const char* name, Value* v);

    int kind_ = kFileUnknown;
    MemberSlotCache fobjSlot_;  // where the class keeps `fobj`: a hint only
    VunString itemText_;
    SarrayValue* listing_ = nullptr;  // owned
    int listingAt_ = 0;
    int itemKind_ = kFileUnknown;
};

// The kind code an instance holds.
int get_filetype(Value* instance);

// ---- the class "FILE" ----------------------------------------------------------------

struct FilePrivateData {
    FilePrivateData();
    ~FilePrivateData();
    FilePrivateData(const FilePrivateData&) = delete;
    FilePrivateData& operator=(const FilePrivateData&) = delete;

    // Shares this record: its count plus one.
    FilePrivateData* newCopy();
    // A new record on the same descriptor with its own buffer and a copy of
    // the name.
    FilePrivateData* newDeepCopy() const;
    // Drops one holder; deletes the record when it was the last.
    void release();

    VunString name;
    int descriptor = -1;
    char* buffer = nullptr;  // 8192 bytes, none for descriptor -1
    int filled = 0;
    int next = 0;
    int count = 1;
};

class NFileClassValue : public UserClassValue {
public:
    // With `withMembers` the methods file, Open, Close and the property
    // name are added.
    NFileClassValue(const VunString& name, UserClassValue* parent, ClassValue** classTable,
                    bool withMembers);
    Value* makeInstance(Interpreter* I, int subtype, int style) override;
    UserClassValue* make_new_subclass(const VunString& name, ClassValue** classTable) override;
    bool require_make_new_subclass() override;
    // The class's name, as every built-in class shows.
    VunString asString(const char* format, const char* format2) override;
};

class FileClassInstance : public ClassInstanceValue {
public:
    explicit FileClassInstance(UserClassValue* cls);
    ~FileClassInstance() override;
    // A new instance of the same class sharing the record.
    Value* makeCopy() override;
    int open(const char* path, int mode);
    int close();

    FilePrivateData* data;
};

// The class "FILE" (null until registered).
extern NFileClassValue* FileClass;

// ---- handlers ----------------------------------------------------------------------

Value* fFileExist(int n, Value** arguments, Interpreter* I);
Value* fFileTouch(int n, Value** arguments, Interpreter* I);
Value* fFile(int n, Value** arguments, Interpreter* I);
Value* fFileOpen(int n, Value** arguments, Interpreter* I);
Value* fFileClose(int n, Value** arguments, Interpreter* I);
Value* fFile_Delete(int n, Value** arguments, Interpreter* I);
Value* fFile_MTime(int n, Value** arguments, Interpreter* I);
Value* fFile_Type(int n, Value** arguments, Interpreter* I);
Value* f_File(int n, Value** arguments, Interpreter* I);
Value* fFile_ReadString(int n, Value** arguments, Interpreter* I);
Value* fFile_ReadBinary(int n, Value** arguments, Interpreter* I);
Value* fFile_Write(int n, Value** arguments, Interpreter* I);
Value* fFile_ReadObj(int n, Value** arguments, Interpreter* I);
Value* fFile_Seek(int n, Value** arguments, Interpreter* I);
Value* fFile_Pos(int n, Value** arguments, Interpreter* I);
Value* fFile_Length(int n, Value** arguments, Interpreter* I);
Value* fFile_Match(int n, Value** arguments, Interpreter* I);
Value* fFile_nMatch(int n, Value** arguments, Interpreter* I);
Value* fFile_sarray(int n, Value** arguments, Interpreter* I);
Value* fFile_Crypt(int n, Value** arguments, Interpreter* I);
// The global Crypt on a file instance (first argument, else the file
// class's current instance).
Value* fCryptFI(int n, Value** arguments, Interpreter* I);

Value* fNFile(int n, Value** arguments, Interpreter* I);
Value* fNFileOpen(int n, Value** arguments, Interpreter* I);
Value* fNFileClose(int n, Value** arguments, Interpreter* I);
Value* fNFileGetName(int n, Value** arguments, Interpreter* I);
