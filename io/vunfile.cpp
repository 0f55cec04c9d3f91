// The script classes "file" and "FILE", the instance field reader and the
// directory-with-mask path helpers.
#include "io/vunfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <typeinfo>
#include <unistd.h>
#include <utime.h>
#include <utility>

#include "arrays/datevalues.h"
#include "arrays/sarrayvalues.h"
#include "base/ciphers.h"
#include "base/confine.h"
#include "base/date_misc.h"
#include "base/hooks.h"
#include "base/replacingfile.h"
#include "base/vundir.h"
#include "base/vunmessages.h"
#include "base/vunregex.h"
#include "io/filevalues.h"
#include "io/readdirectory.h"
#include "values/callframe.h"
#include "values/classtable.h"
#include "values/functionvalues.h"
#include "values/intvalues.h"
#include "values/nullvalues.h"
#include "values/preferencevalue.h"
#include "values/realvalues.h"
#include "values/regexpstringvalues.h"
#include "values/stringvalues.h"
#include "values/valuecontext.h"
#include "values/valuemakers.h"
#include "values/wordvalues.h"

// Implements two script classes and the path helpers they lean on. An instance of the first keeps
// its state in script fields (`fobj`, `name`, `ok`, `open`, `type`): the constructor and the open
// and close methods write them, and the other methods find the receiver, check its descriptor, do
// the work and record the outcome in `ok`. Directories, or a directory with a mask, take the same
// class but have no descriptor and are listed on demand. Instances of the second class hold a
// counted data block that their copies share. Enciphering reads through the first class and
// replaces the input file with the result.
int vtFile = 0;
NFileClassValue* FileClass = nullptr;

// ---- instance fields -------------------------------------------------------------

int geinar(Value* instance, const char* name, Interpreter*, const char* letters, void* out) {
    if (instance == nullptr || name == nullptr) return 0;
    // `at` hands back a counted reference, so each path from here has to give it back exactly
    // once.
    Value* v = instance->at(name);
    if (v == nullptr) return 0;
    // The lookup's reference goes at once: a value that dies with it was
    // only a temporary.
    if (v->refCount() <= 1) {
        v->release();
        return 0;
    }
    // From here `v` lives on the instance's own reference. A pointer passed out through `out` is
    // therefore borrowed: it stays valid while the field keeps that value.
    v->release();
    // Without letters the switch falls to its default, so the call only tells whether the field
    // exists and `out` may be null.
    const char letter = letters != nullptr ? letters[0] : '\0';
    const VType t = v->type();
    // On a type mismatch `out` is left as it was, so a caller can preset a default and ignore the
    // result.
    auto pointerIf = [&](VType wanted) {
        if (t != wanted) return 0;
        *static_cast<Value**>(out) = v;
        return 1;
    };
    switch (letter) {
    case 'i':
        if (t != VTInteger) return 0;
        // An integer field may be held by either of two classes with the same type code. Both end
        // up in an `int`, so `out` must point to one and not to a 64-bit variable.
        if (auto* wide = dynamic_cast<BigIntValue*>(v))
            *static_cast<int*>(out) = static_cast<int>(wide->value());
        else if (auto* narrow = dynamic_cast<IntValue*>(v))
            *static_cast<int*>(out) = narrow->value();
        else
            return 0;
        return 1;
    case 'l': {
        // Logicals share the class `IntValue` with integers, so the type code has to be tested as
        // well: the cast alone would let an integer 1 pass as a logical.
        auto* logical = dynamic_cast<IntValue*>(v);
        if (t != VTLogical || logical == nullptr) return 0;
        *static_cast<int*>(out) = logical->value();
        return 1;
    }
    case 'd': {
        auto* real = dynamic_cast<RealValue*>(v);
        if (t != VTReal || real == nullptr) return 0;
        *static_cast<double*>(out) = real->value();
        return 1;
    }
    case 's':
        if (t != VTString) return 0;
        *static_cast<VunString*>(out) = static_cast<StringValue*>(v)->text();
        return 1;
    case 'w': {
        auto* word = dynamic_cast<RWordValue*>(v);
        if (t != VTRword || word == nullptr) return 0;
        *static_cast<int*>(out) = word->id;
        return 1;
    }
    case 'I': return pointerIf(VTIarray);
    case 'D': return pointerIf(VTRarray);
    case 'S': return pointerIf(VTSarray);
    case 'L': return pointerIf(VTLarray);
    case 'A': return pointerIf(VTArray);
    case 'M': return pointerIf(VTMatrix);
    case 'T': return pointerIf(VTTable);
    case 'c': return pointerIf(VTCollection);
    case 'f': return pointerIf(VTFunction);
    case 'p': return pointerIf(VTPreference);
    case 'n': return pointerIf(VTNull);
    // These two letters take a value of whatever type, which leaves the type check to the caller.
    case 'F':
    case '_': *static_cast<Value**>(out) = v; return 1;
    // An unlisted letter succeeds for an existing field without writing `out`.
    default: return 1;
    }
}

// ---- paths ------------------------------------------------------------------------

int getFileType(const VunString& path) {
    // The three stream names are compared before the disk is asked, so a disk file called `stdin`
    // is reached only by another spelling, such as `./stdin`.
    if (path == "stdin") return kFileStdin;
    if (path == "stdout") return kFileStdout;
    if (path == "stderr") return kFileStderr;
    if (path.isNull()) return kFileUnknown;
    struct stat info {};
    // `stat` follows links, so a link gives the type of its target and a dangling one gives
    // unknown. A missing path is unknown too, which the constructor takes as a possible mask or a
    // file still to be created.
    if (stat(path.cs(), &info) != 0) return kFileUnknown;
    if (S_ISREG(info.st_mode)) return kFileRegular;
    if (S_ISDIR(info.st_mode)) return kFileDirectory;
    if (S_ISCHR(info.st_mode)) return kFileCharDevice;
    if (S_ISFIFO(info.st_mode)) return kFileFifo;
    // Sockets and block devices end here, together with whatever else has no code of its own.
    return kFileUnknown;
}

bool isMask(const VunString& text) {
    if (text.isNull()) return false;
    const char* s = text.cs();
    // A `*` or `?` counts only before the first `[`; from there on a closing `]` decides. So
    // `a*[b` is a mask by its star, `a[bc]` by its brackets, and `a[b*` is not one.
    const char* open = std::strchr(s, '[');
    for (const char* p = s; *p != '\0' && (open == nullptr || p < open); ++p)
        if (*p == '*' || *p == '?') return true;
    return open != nullptr && std::strchr(open + 1, ']') != nullptr;
}

bool splitDirWithMask(const VunString& path, VunString& dir, VunString& mask) {
    // Both results are cleared before `path` is read, so neither may be the same object as `path`.
    // A false return leaves both empty.
    dir = "";
    mask = "";
    if (path.isNull() || path.isEmpty()) return false;
    mask = VunDir::fileNameWExt(path);
    if (mask.isNull()) mask = "";
    const int length = path.length();
    const int maskLength = mask.length();
    // A trailing slash means the whole directory: `src/` gives `src` and `*`. The root `/` is kept
    // whole, because cutting its only character would leave an empty name.
    if (maskLength == 0) {
        dir = length == 1 ? path : path.at(0, length - 1);
        mask = "*";
        return true;
    }
    // There is no slash at all: `*.c` is looked up in `.`, while a plain `src` is itself taken as
    // the directory, with mask `*`. Whether it exists is for the caller to test.
    if (maskLength == length) {
        if (isMask(mask)) {
            dir = ".";
        } else {
            dir = path;
            mask = "*";
        }
        return true;
    }
    if (maskLength == length - 1 && path.cs()[0] == '/') {
        if (isMask(mask)) {
            dir = "/";
        } else {
            dir = path;
            mask = "*";
        }
        return true;
    }
    // A deeper path without a mask, such as `a/b`, is not split. Callers that accept plain
    // directories have to handle this false themselves, as `isDirWithMask` and `listingName` do.
    if (!isMask(mask)) {
        mask = "";
        return false;
    }
    dir = path.at(0, length - maskLength - 1);
    return true;
}

namespace {

bool isDirectory(const VunString& path) {
    struct stat info {};
    return !path.isNull() && stat(path.cs(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

bool isDirWithMask(const VunString& path) {
    // The whole path is tried first because the split refuses a plain `a/b`. For a masked path
    // only the directory has to exist; the mask need not match an entry.
    if (isDirectory(path)) return true;
    VunString dir;
    VunString mask;
    return splitDirWithMask(path, dir, mask) && isDirectory(dir);
}

namespace {

// `setKind` uses the file kind as the position in this list, so the order of the words must follow
// the numeric order of the kFile codes.
constexpr const char* kTypeChoices = "unknown|f|d|l|c|p|stdin|stdout";
// Limits how many bytes of a file name the message of a failed open shows.
constexpr int kNameInMessage = 50;
// Bytes read per round of enciphering. A read that returns fewer is taken as the last one.
constexpr int kCryptChunk = 10240;

bool errorsOn() {
    const VunHooks& hooks = vunHooks();
    // With no hook installed errors are reported.
    return hooks.switchOn == nullptr || hooks.switchOn(ShellSwitch::Error);
}

Value* methodObject(Interpreter* I) {
    const VunHooks& hooks = vunHooks();
    Value* object =
        hooks.methodObject != nullptr ? static_cast<Value*>(hooks.methodObject(I)) : nullptr;
    // The hook may name an object that stands for a value, so `getValue` is applied before callers
    // look at the type. Null means that no method object is at hand.
    return object != nullptr ? object->getValue(I) : nullptr;
}

// A class made for a subclass, or null (and nothing kept) when the class
// table had no free code for it.
template <class Class>
UserClassValue* registeredOrNull(Class* cls) {
    if (cls->registered()) return cls;
    dropTemporary(cls);
    return nullptr;
}

FileClassInstanceValue* asFileInstance(Value* v) {
    // Instances of script subclasses pass as well, since `makeInstance` gives them the same C++
    // class. Instances of the class `FILE` carry the flag but fail the cast.
    return v != nullptr && v->hasFlag(kFlagClassInstance) ? dynamic_cast<FileClassInstanceValue*>(v)
                                                          : nullptr;
}

// The receiving instance with its file's error reporting set from
// `shell.error`; null after "wrong instance of a file".
FileClassInstanceValue* receiver(Interpreter* I) {
    // Called at the start of nearly every method. On null the message is already out, so callers
    // return an empty value without adding one.
    FileClassInstanceValue* self = asFileInstance(methodObject(I));
    if (self == nullptr) {
        vun_wrer("wrong instance of a file");
        return nullptr;
    }
    // Set anew on each call, because the switch may have changed since the last one while the file
    // value lives on.
    if (FileValue* file = self->file()) file->setReportErrors(errorsOn());
    return self;
}

VunString nameOf(FileClassInstanceValue* self) {
    VunString name;
    // A field that is missing, null or not a string gives an empty text, so callers can use `cs()`
    // and `isEmpty()` without a null test.
    if (!geinar(self, "name", nullptr, "s", &name) || name.isNull()) name = "";
    return name;
}

// The choice (0 rw, 1 r, 2 w) a mode argument or the class default gives.
int modeChoice(Value* mode, FileClassInstanceValue* self) {
    // An argument wins over the class. If it is absent, or is neither kind of preference, the
    // option word `mode` of the instance's class is asked, and failing that the choice is 1,
    // read-only.
    if (mode != nullptr) {
        if (auto* chosen = dynamic_cast<PreferenceInstanceValue*>(mode)) return chosen->choice();
        if (auto* preference = dynamic_cast<PreferenceValue*>(mode)) return preference->current();
    }
    char word[] = "mode";
    Value* fallback =
        self != nullptr && self->userClass != nullptr ? self->userClass->getOptWord(word) : nullptr;
    if (auto* preference = dynamic_cast<PreferenceValue*>(fallback)) return preference->current();
    if (auto* chosen = dynamic_cast<PreferenceInstanceValue*>(fallback)) return chosen->choice();
    return 1;
}

// Opens `name` by the mode and the option words of the running call; the
// descriptor, or -1 after the message.
int openByOptions(const VunString& name, int mode, Interpreter* I) {
    // Anything but 0 and 2 opens for reading.
    int flags = mode == 0 ? O_RDWR : mode == 2 ? O_WRONLY : O_RDONLY;
    // `new` overrides the mode: even with choice 1 the file is opened for reading and writing. It
    // is also the only option that creates a file, and when both words are given `delete` is not
    // looked at.
    if (geoptlar("new", I)) {
        flags = O_RDWR | O_CREAT | O_TRUNC;
    } else if (geoptlar("delete", I)) {
        // Refused before the system is asked, so the existing content is not touched.
        if (mode == 1) {
            WRER("can not truncate read-only file\n");
            return -1;
        }
        flags |= O_TRUNC;
    }
    // Independent of the two options above: `new` with `append` empties the file and then makes
    // each write go to its end.
    if (geoptlar("append", I)) flags |= O_APPEND;
    // A confined process writes only inside its folder.
    const bool allowed = (flags & (O_WRONLY | O_RDWR)) == 0 || writeAllowed(name.cs());
    // Setting the error by hand lets a refusal take the same message path below as an `open` that
    // the system turned down.
    if (!allowed) errno = EACCES;
    // The path goes straight to the system: no shell reads it.
    const int fd = allowed ? open(name.cs(), flags | O_CLOEXEC, 0664) : -1;
    if (fd == -1) {
        // Copied first, because the calls that build the message may themselves change `errno`.
        const int error = errno;
        vun_wrer("can not open file '%.*s'. %s%s.", kNameInMessage, name.cs(), std::strerror(error),
                 error == EACCES ? " (file may be R/O)" : "");
    }
    return fd;
}

// The value flag that makes the prompt skip showing a result once.
Value* unshown(FileClassInstanceValue* self) {
    self->setFlag(kShowOnceMark);
    return self;
}

// Reads return this when nothing could be read, so a script can tell the end of the data from an
// empty line, which comes back as an ordinary string.
Value* nullString() { return new NULLValue(VTString); }

// Directory and mask of a directory instance's name.
void listingName(const VunString& name, VunString& dir, VunString& mask) {
    // A plain nested path such as `a/b` is refused by the split, so here it becomes the directory
    // itself with mask `*`.
    if (!splitDirWithMask(name, dir, mask)) {
        dir = name;
        mask = "*";
    }
}

}  // namespace

// ---- FileClassInstanceValue ----------------------------------------------------------

FileClassInstanceValue::FileClassInstanceValue(UserClassValue* cls)
    : ClassInstanceValue(cls, kOrdinaryFlags) {}

// The listing is deliberately not taken over: each destructor deletes its own, and a shared
// pointer would be deleted twice. An iteration under way in the original does not continue in the
// copy.
FileClassInstanceValue::FileClassInstanceValue(const FileClassInstanceValue& other)
    : ClassInstanceValue(other), kind_(other.kind_) {}

FileClassInstanceValue::~FileClassInstanceValue() { delete listing_; }

Value* FileClassInstanceValue::makeCopy() { return new FileClassInstanceValue(*this); }

// Returns a borrowed pointer, or null when the field is missing or holds something other than a
// file value. `setFile` replaces the field's value, so fetch the pointer again after it.
FileValue* FileClassInstanceValue::file() {
    // The field's position is remembered: a line loop reads the file at
    // every line. The value is the one the read by name gives.
    Value* v = cachedField("fobj", fobjSlot_);
    if (v == nullptr) return nullptr;
    // The read's reference goes at once: a value that dies with it was
    // only a temporary (as for `geinar`).
    const bool temporary = v->refCount() <= 1;
    v->release();
    // FileValue has no subclasses (it is final): its type id alone tells.
    return !temporary && typeid(*v) == typeid(FileValue) ? static_cast<FileValue*>(v) : nullptr;
}

void FileClassInstanceValue::setField(const char* name, Value* v) {
    // Positions count from 1, so a value below 1 means there is no such field. The new value has
    // no owner then and is dropped here rather than leaked.
    const int position = name2index(name, 0);
    if (position < 1) {
        dropTemporary(v);
        return;
    }
    // Keeps a freshly made value alive until the collection has taken its own reference.
    ValueRef hold(v);
    collection_set_at(position, v);
}

void FileClassInstanceValue::setFile(int descriptor) {
    // A descriptor of -1 makes a file value with nothing open. The field `open` is not touched
    // here, so callers set it alongside.
    setField("fobj", new FileValue(descriptor));
}
void FileClassInstanceValue::setName(const VunString& name) {
    setField("name", new StringValue(name));
}
void FileClassInstanceValue::setOk(bool ok) { setField("ok", sharedLogical(ok)); }
void FileClassInstanceValue::setOpen(bool open) { setField("open", sharedLogical(open)); }

void FileClassInstanceValue::setKind(int kind) {
    // The methods work from this member, not from the field `type`, so a script that writes to the
    // field does not change how the instance is treated.
    kind_ = kind;
    // Standard error has no choice of its own in the field's list.
    const int shown = kind == kFileStderr ? 0 : kind;
    setField("type", new PreferenceValue(kTypeChoices, shown, kOrdinaryFlags, nullptr));
}

int get_filetype(Value* instance) {
    auto* file = asFileInstance(instance);
    return file != nullptr ? file->kind() : kFileUnknown;
}

Value* FileClassInstanceValue::asLogicalValue(Interpreter*) {
    FileValue* f = file();
    // Asks the file value itself instead of the field `open`, so the answer follows the descriptor
    // even if a script has assigned to the field.
    return sharedLogical(f != nullptr && f->Opened());
}

Value* FileClassInstanceValue::getFirstItem(Interpreter* I) {
    // The kind is fixed for the whole loop: if the instance changes its kind meanwhile, the next
    // step still reads from the source the loop began with.
    itemKind_ = kind_;
    if (itemKind_ == kFileDirectory) {
        // A new loop reads the directory again, so entries added since the last loop appear. The
        // pointer is cleared before the read, which keeps the destructor from seeing a deleted
        // listing.
        delete listing_;
        listing_ = nullptr;
        listingAt_ = 0;
        VunString dir;
        VunString mask;
        listingName(nameOf(this), dir, mask);
        listing_ = ReadDirectory(dir, mask, I);
        if (listing_ != nullptr) listing_->addRef();
    }
    // A file is not rewound: the loop begins at the current position, so lines read earlier are
    // not repeated.
    return getNextItem(I);
}

Value* FileClassInstanceValue::getNextItem(Interpreter* I) {
    if (itemKind_ == kFileDirectory) {
        // `listingAt_` is the position last handed out, with 0 meaning none yet. For three entries
        // the calls give 1, 2 and 3, and the fourth returns null without moving on.
        if (listing_ == nullptr || listingAt_ >= listing_->size(0, 0)) return nullptr;
        ++listingAt_;
        return listing_->at(listingAt_, I);
    }
    FileValue* f = file();
    if (f == nullptr) return nullptr;
    static const VunString lineEnd("\n");
    // The line is read into a string of its own size, shared by the item.
    VunString line;
    // The end of the file and a failed read both end the loop. The remembered text is emptied so
    // that `getCurrentItem` does not repeat the last line afterwards.
    if (f->Read(lineEnd, line) < 0) {
        itemText_ = "";
        return nullptr;
    }
    itemText_ = std::move(line);
    // From the interpreter's pool of strings: one value per line.
    Value* item = newFastString(I, itemText_);
    // The reference belongs to the caller, who has to release each item.
    item->addRef();
    return item;
}

Value* FileClassInstanceValue::getCurrentItem(Interpreter* I) {
    // Nothing is read here. A directory has no current entry before the first step, while a file
    // gives the remembered line as a new string.
    if (itemKind_ == kFileDirectory) {
        if (listing_ == nullptr || listingAt_ < 1) return nullptr;
        return listing_->at(listingAt_, I);
    }
    Value* item = new StringValue(itemText_);
    item->addRef();
    return item;
}

// ---- FileClassValue ------------------------------------------------------------------

FileClassValue::FileClassValue(const VunString& name, UserClassValue* parent,
                               ClassValue** classTable, int typeCode, unsigned flags)
    : UserClassValue(name, parent, classTable, typeCode, flags) {
    // Only the root class is recorded; subclasses pass a parent and leave the code alone. `this->`
    // is needed because the parameter hides the member, and the code in the member is the one
    // wanted.
    if (parent == nullptr) vtFile = this->typeCode;
}

FileClassValue::~FileClassValue() {
    // The destruction of a subclass does not match and changes nothing. Zero tells `fCryptFI` that
    // there is no file class to ask.
    if (vtFile == typeCode) vtFile = 0;
}

Value* FileClassValue::makeInstance(Interpreter*, int, int) {
    return new FileClassInstanceValue(this);
}

UserClassValue* FileClassValue::make_new_subclass(const VunString& name, ClassValue** classTable) {
    return registeredOrNull(new FileClassValue(name, this, classTable));
}

Value* FileClassValue::getConstructor() {
    // A subclass without a constructor of its own climbs to its parent, level by level, and so
    // normally reaches the one of the root class.
    Value* own = UserClassValue::getConstructor();
    return own != nullptr || parent == nullptr ? own : parent->getConstructor();
}

Value* FileClassValue::initInstance(int n, Value** arguments, Interpreter* I, Value* constructor) {
    // The inherited constructor is passed explicitly, so an instance of a subclass also gets its
    // fields filled in.
    return UserClassValue::initInstance(n, arguments, I,
                                        constructor != nullptr ? constructor : getConstructor());
}

VunString FileClassValue::asString(const char* format, const char* format2) {
    return parent == nullptr ? name : UserClassValue::asString(format, format2);
}

Value* FileClassValue::current(Interpreter* I) {
    // Iterating over the class means iterating over its current instance. Each step asks again, so
    // making another file current in the middle of a loop moves the loop to that file.
    VunObjectValue* object = getCurrent(I);
    Value* v = object != nullptr ? object->getValue(I) : nullptr;
    if (v == nullptr) vun_wrer("there is no open files\n");
    return v;
}

Value* FileClassValue::getFirstItem(Interpreter* I) {
    Value* v = current(I);
    return v != nullptr ? v->getFirstItem(I) : nullptr;
}

Value* FileClassValue::getNextItem(Interpreter* I) {
    Value* v = current(I);
    return v != nullptr ? v->getNextItem(I) : nullptr;
}

Value* FileClassValue::getCurrentItem(Interpreter* I) {
    Value* v = current(I);
    return v != nullptr ? v->getCurrentItem(I) : nullptr;
}

// ---- the class methods ---------------------------------------------------------------

Value* fFileExist(int n, Value** arguments, Interpreter* I) {
    VunString name;
    if (!gefuar(0, arguments, n, I, "s", &name)) return wrarer("");
    return sharedLogical(!name.isNull() && VunDir::fileExists(name.cs()));
}

Value* fFileTouch(int n, Value** arguments, Interpreter* I) {
    VunString name;
    Value* date = nullptr;
    // The form without a date is tried first; `date` then stays null and the current time is used
    // below.
    if (!gefuar(0, arguments, n, I, "s", &name) && !gefuar(0, arguments, n, I, "sd", &name, &date))
        return wrarer("");
    // An absent file is an error and is not created.
    if (name.isNull() || !VunDir::fileExists(name.cs())) {
        vun_wrer("file '%s' not found\n", name.isNull() ? "" : name.cs());
        return nullptr;
    }
    if (!writeAllowed(name.cs())) {
        vun_wrer("can not touch file '%s'. %s.", name.cs(), std::strerror(EACCES));
        return nullptr;
    }
    int result = 0;
    if (auto* when = dynamic_cast<DateValue*>(date)) {
        struct utimbuf times {};
        // Access and modification time both get the given date.
        times.actime = times.modtime = convertDateTime_toTIME(when->date());
        result = utime(name.cs(), &times);
    } else {
        // A null pointer makes `utime` set both times to now.
        result = utime(name.cs(), nullptr);
    }
    if (result != 0) {
        vun_wrer("file '%s' not found\n", name.cs());
        return nullptr;
    }
    return untypedEmpty(I);
}

// ---- construction, opening, closing ---------------------------------------------------

Value* fFile(int n, Value** arguments, Interpreter* I) {
    // Every path that has an instance fills `fobj`, `name`, `ok` and `open`, so later methods find
    // these fields set even after a failure.
    FileClassInstanceValue* self = receiver(I);
    if (self == nullptr) return untypedEmpty(I);
    VunString name;
    Value* mode = nullptr;
    const bool fits = n > 0 && gefuar(0, arguments, n, I, "sp", &name, &mode);
    // Without a usable name the instance becomes a closed, unnamed file with `ok` off, ready for a
    // later open that gives a name.
    if (!fits || name.isNull() || name.isEmpty()) {
        self->setFile(-1);
        self->setName("");
        self->setOk(false);
        self->setOpen(false);
        // The usage error is kept for a call that really passed something. An argument of unknown
        // type counts as omitted.
        if (n > 0 && arguments != nullptr && arguments[0] != nullptr &&
            arguments[0]->type() != VTUnknown)
            return wrarer("");
        return untypedEmpty(I);
    }
    int kind = getFileType(name);
    if (kind == kFileDirectory || (kind == kFileUnknown && isDirWithMask(name))) {
        // A directory is valid without being open: `ok` is on, `open` is off, and nothing is read
        // until it is iterated, counted or turned into an array.
        self->setFile(-1);
        self->setName(name);
        self->setOk(true);
        self->setOpen(false);
        self->setKind(kFileDirectory);
        return self;
    }
    int fd = -1;
    // The streams take the descriptors the process already has, so neither the mode nor the option
    // words apply to them.
    if (kind == kFileStdin)
        fd = 0;
    else if (kind == kFileStdout)
        fd = 1;
    else if (kind == kFileStderr)
        fd = 2;
    else
        fd = openByOptions(name, modeChoice(mode, self), I);
    // Asked again after the open, because the option `new` may just have created the file. If the
    // open failed, the kind usually stays unknown.
    if (kind == kFileUnknown) kind = getFileType(name);
    self->setKind(kind);
    self->setFile(fd);
    self->setName(name);
    self->setOk(fd != -1);
    self->setOpen(fd != -1);
    return self;
}

Value* fFileOpen(int n, Value** arguments, Interpreter* I) {
    FileClassInstanceValue* self = receiver(I);
    if (self == nullptr) return untypedEmpty(I);
    // The name stored in the instance serves when the call gives only a mode.
    VunString name = nameOf(self);
    Value* mode = nullptr;
    VunString given;
    if (gefuar(0, arguments, n, I, "sp", &given, &mode)) {
        // A null name in the call keeps the stored one.
        if (!given.isNull()) name = given;
    } else if (!gefuar(0, arguments, n, I, "p", &mode) || name.isEmpty()) {
        return wrarer("");
    }
    if (name.isEmpty()) return wrarer("");
    FileValue* f = self->file();
    // Opening again would overwrite the field and lose the descriptor in use. Only `ok` is turned
    // off here, as the file does remain open.
    if (f != nullptr && f->Opened()) {
        self->setOk(false);
        vun_wrer("file '%s' is open. Close it before.", name.cs());
        return sharedLogical(false);
    }
    const int fd = openByOptions(name, modeChoice(mode, self), I);
    // The fields are written after a failure too: `fobj` then holds -1, and the instance carries
    // the name that could not be opened.
    self->setFile(fd);
    self->setName(name);
    self->setOk(fd != -1);
    self->setOpen(fd != -1);
    return sharedLogical(fd != -1);
}

Value* fFileClose(int n, Value** arguments, Interpreter* I) {
    FileClassInstanceValue* self = receiver(I);
    if (self == nullptr) return untypedEmpty(I);
    if (!gefuar(0, arguments, n, I, "")) return wrarer("");
    FileValue* f = self->file();
    if (f == nullptr || !f->Opened()) {
        vun_wrer("file '%s' is not open.", nameOf(self).cs());
        return sharedLogical(false);
    }
    const bool closed = f->Close() == 0;
    // After a failed close the file value and `open` stay as they were; only `ok` tells of the
    // failure.
    if (closed) {
        self->setFile(-1);
        self->setOpen(false);
    }
    self->setOk(closed);
    return sharedLogical(closed);
}

Value* fFile_Delete(int n, Value** arguments, Interpreter* I) {
    FileClassInstanceValue* self = receiver(I);
    if (self == nullptr) return untypedEmpty(I);
    if (!gefuar(0, arguments, n, I, "")) return wrarer("");
    FileValue* f = self->file();
    if (f != nullptr && f->Opened()) {
        // The file is closed before it is removed, and a close that fails stops the deletion.
        if (f->Close() != 0) {
            self->setOk(false);
            return sharedLogical(false);
        }
        self->setFile(-1);
        self->setOpen(false);
    }
    const VunString name = nameOf(self);
    if (name.isEmpty()) {
        vun_wrer("can not delete file. File name is empty.");
        self->setOk(false);
        return sharedLogical(false);
    }
    const bool allowed = writeAllowed(name.cs());
    if (!allowed) errno = EACCES;
    // `std::remove` also removes an empty directory, so this can work for directory instances.
    // When writing is not allowed, it is not called at all.
    if (!allowed || std::remove(name.cs()) != 0) {
        vun_wrer("can not delete file '%s'. %s.", name.cs(), std::strerror(errno));
        self->setOk(false);
        return sharedLogical(false);
    }
    self->setOk(true);
    return sharedLogical(true);
}

Value* f_File(int n, Value** arguments, Interpreter* I) {
    // Takes the instance from the first argument, else from the running method. It does not go
    // through `receiver`, so a wrong object gives null without a message.
    FileClassInstanceValue* self = n > 0 && arguments != nullptr && arguments[0] != nullptr
                                       ? asFileInstance(arguments[0]->getValue(I))
                                       : nullptr;
    if (self == nullptr) self = asFileInstance(methodObject(I));
    if (self == nullptr) return nullptr;
    if (FileValue* f = self->file()) f->Close();
    return untypedEmpty(I);
}

Value* fFile_Type(int n, Value** arguments, Interpreter* I) {
    FileClassInstanceValue* self = receiver(I);
    if (self == nullptr) return untypedEmpty(I);
    if (!gefuar(0, arguments, n, I, "")) return wrarer("");
    // Indexed by kind, so the order has to match the kFile codes up to `kFileFifo`. The stream
    // kinds lie outside the table and give a string without text.
    static const char* const names[] = {"unknown", "regular",    "directory",
                                        "link",    "chardevice", "pipe"};
    const int kind = self->kind();
    if (kind >= 0 && kind <= kFileFifo) return new StringValue(names[kind]);
    return new StringValue(VunString());
}

Value* fFile_MTime(int n, Value** arguments, Interpreter* I) {
    FileClassInstanceValue* self = receiver(I);
    if (self == nullptr) return untypedEmpty(I);
    if (!gefuar(0, arguments, n, I, "")) return wrarer("");
    FileValue* f = self->file();
    if (f == nullptr || f->WrongDescriptor("Time")) {
        self->setOk(false);
        return untypedEmpty(I);
    }
    return f->FileDate();
}

// ---- reading and writing ---------------------------------------------------------------

namespace {

// The receiver's open file, or null after the descriptor check (`ok` off).
FileValue* checkedFile(FileClassInstanceValue* self, const char* label) {
    // On success `ok` is left alone: the caller sets it once the operation itself has finished.
    FileValue* f = self->file();
    if (f == nullptr) {
        vun_wrer("%s: bad file descriptor", label);
        self->setOk(false);
        return nullptr;
    }
    if (f->WrongDescriptor(label)) {
        self->setOk(false);
        return nullptr;
    }
    return f;
}

// The file of another instance of the receiver's class, checked.
FileValue* otherFile(FileClassInstanceValue* self, Value* argument,
                     FileClassInstanceValue*& other) {
    // Callers must look at `other` before the result. Null in `other` means the argument is no
    // file instance at all; a null result with `other` set means an instance of another class, or
    // one without a file value.
    other = asFileInstance(argument);
    if (other == nullptr || other->type() != self->type()) return nullptr;
    FileValue* f = other->file();
    if (f != nullptr) f->setReportErrors(errorsOn());
    return f;
}

// An empty text with room for the rest of the file, `atMost` bytes at the
// most: a large count on a small file reserves no more than the file holds.
VunString roomForRest(FileValue* f, int64_t atMost) {
    // Only the allocation depends on this. In a file of 200 bytes at position 150, a request for
    // 1000 reserves 50 and a request for 20 reserves 20.
    const int64_t left = f->Length() - f->Position();
    const int64_t room = atMost < left ? atMost : left;
    // Covers a file already at its end, one whose length can't be had, and a rest too long for an
    // `int`. The read then starts from an ordinary empty text.
    if (room <= 0 || room >= 0x7fffffff) return VunString("");
    return VunString::reserved(static_cast<int>(room));
}

}  // namespace

Value* fFile_ReadString(int n, Value** arguments, Interpreter* I) {
    FileClassInstanceValue* self = receiver(I);
    if (self == nullptr) return untypedEmpty(I);
    FileValue* f = checkedFile(self, "Read");
    if (f == nullptr) return untypedEmpty(I);
    VunString separator;
    if (!gefuar(0, arguments, n, I, "s", &separator) && !gefuar(0, arguments, n, I, ""))
        return wrarer("");
    // The form without arguments leaves the separator null, which stands for reading one line.
    if (separator.isNull()) separator = "\n";
    VunString text("");
    // A separator of a single NUL byte can take in all that is left, so room is made for the rest
    // in one go instead of growing the text repeatedly.
    if (separator.length() == 1 && separator.cs()[0] == '\0') text = roomForRest(f, INT64_MAX);
    if (f->Read(separator, text) < 0) {
        self->setOk(false);
        return nullString();
    }
    self->setOk(true);
    return new StringValue(text);
}

Value* fFile_ReadBinary(int n, Value** arguments, Interpreter* I) {
    FileClassInstanceValue* self = receiver(I);
    if (self == nullptr) return untypedEmpty(I);
    FileValue* f = checkedFile(self, "Read");
    if (f == nullptr) return untypedEmpty(I);
    long size = 0;
    if (!gefuar(0, arguments, n, I, "e", &size)) return wrarer("");
    // A negative count asks for the size of the whole file. Reading still starts at the current
    // position, so after earlier reads only the rest can come back.
    if (size < 0) size = VunDir::fileSize(f->descriptor());
    VunString text("");
    if (size > 0) text = roomForRest(f, size);
    // A count of zero gives the null string with `ok` off and no read, which is also what a
    // negative count on an empty file leads to.
    if (size <= 0 || f->Read(text, size) < 0) {
        self->setOk(false);
        return nullString();
    }
    self->setOk(true);
    return new StringValue(text);
}

Value* fFile_Write(int n, Value** arguments, Interpreter* I) {
    FileClassInstanceValue* self = receiver(I);
    if (self == nullptr) return untypedEmpty(I);
    FileValue* f = checkedFile(self, "Write");
    if (f == nullptr) return unshown(self);
    // Two forms share this method: a file instance has its content copied into the receiver, and a
    // string is written as it is.
    Value* object = nullptr;
    if (!gefuar(0, arguments, n, I, "_", &object) || object == nullptr) return wrarer("");
    FileClassInstanceValue* other = nullptr;
    // The branch hangs on `other`, not on `source`: a file instance that has no usable file must
    // end as a failed write and not fall through to the string case.
    if (FileValue* source = otherFile(self, object, other); other != nullptr) {
        if (source == nullptr || source->WrongDescriptor("Write")) {
            self->setOk(false);
            return untypedEmpty(I);
        }
        self->setOk(f->Write(source) >= 0);
        return unshown(self);
    }
    if (object->type() != VTString) return wrarer("");
    const VunString& text = static_cast<StringValue*>(object)->text();
    const int64_t length = text.isNull() ? 0 : text.length();
    // The length is passed along, so bytes after a NUL are written too. A short write turns `ok`
    // off, and a null text counts as zero bytes to write.
    self->setOk(f->Write(text.isNull() ? "" : text.cs(), length) == length);
    return unshown(self);
}

Value* fFile_ReadObj(int n, Value** arguments, Interpreter* I) {
    FileClassInstanceValue* self = receiver(I);
    if (self == nullptr) return untypedEmpty(I);
    FileValue* f = checkedFile(self, ">");
    if (f == nullptr) return unshown(self);
    Value* object = nullptr;
    if (!gefuar(0, arguments, n, I, "_", &object) || object == nullptr) return wrarer("");
    FileClassInstanceValue* other = nullptr;
    // The mirror of the write method: here the receiver is the source and the argument is the file
    // written to.
    FileValue* target = otherFile(self, object, other);
    if (other == nullptr) return wrarer("");
    if (target == nullptr || target->WrongDescriptor(">")) {
        self->setOk(false);
        return untypedEmpty(I);
    }
    self->setOk(target->Write(f) >= 0);
    return unshown(self);
}

Value* fFile_Seek(int n, Value** arguments, Interpreter* I) {
    FileClassInstanceValue* self = receiver(I);
    if (self == nullptr) return untypedEmpty(I);
    const bool end = geoptlar("end", I);
    const bool line = geoptlar("line", I);
    long position = 0;
    // Tells a missing position from an explicit 0, which matters for the option `line` below.
    bool given = false;
    if (n > 0 && arguments != nullptr && arguments[0] != nullptr &&
        arguments[0]->type() != VTUnknown) {
        if (!gefuar(0, arguments, n, I, "e", &position)) return wrarer("");
        given = true;
    }
    // The two options contradict each other, so together they are a usage error.
    if (end && line) return wrarer("");
    FileValue* f = checkedFile(self, "Seek");
    if (f == nullptr) return untypedEmpty(I);
    int64_t at = -1;
    // Without a number, `end` seeks with offset 0 to the end, `line` goes to the start of the
    // file, and a call without options goes to the start as well.
    if (end)
        at = f->Seek(position, FileValue::kFromEnd);
    else if (line)
        at = given ? f->Seek(position, FileValue::kToLine) : f->Seek(0, FileValue::kFromStart);
    else
        at = f->Seek(position, FileValue::kFromStart);
    if (at < 0) {
        self->setOk(false);
        return untypedEmpty(I);
    }
    self->setOk(true);
    return new BigIntValue(at);
}

Value* fFile_Pos(int n, Value** arguments, Interpreter* I) {
    FileClassInstanceValue* self = receiver(I);
    if (self == nullptr) return untypedEmpty(I);
    if (!gefuar(0, arguments, n, I, "")) return wrarer("");
    FileValue* f = checkedFile(self, "Position");
    if (f == nullptr) return untypedEmpty(I);
    const int64_t at = f->Position();
    // Position 0 is a valid answer, so failure is recognised by -1 alone.
    self->setOk(at != -1);
    return at == -1 ? untypedEmpty(I) : new BigIntValue(at);
}

Value* fFile_Length(int n, Value** arguments, Interpreter* I) {
    FileClassInstanceValue* self = receiver(I);
    if (self == nullptr) return untypedEmpty(I);
    if (!gefuar(0, arguments, n, I, "")) return wrarer("");
    // For a directory the length is the number of entries that match its mask. No descriptor is
    // involved, so this has to come before the descriptor check.
    if (self->kind() == kFileDirectory) {
        const VunString name = nameOf(self);
        if (name.isEmpty()) {
            vun_wrer("empty name of directory");
            self->setOk(false);
            return untypedEmpty(I);
        }
        VunString dir;
        VunString mask;
        listingName(name, dir, mask);
        // Reads the directory separately from the listing of a running loop, which is not
        // disturbed. The holder frees the array on return, and a null listing counts as 0.
        ValueRef listing(ReadDirectory(dir, mask, I));
        self->setOk(true);
        return new IntValue(listing ? listing->size(0, 0) : 0);
    }
    FileValue* f = checkedFile(self, "Length");
    if (f == nullptr) return untypedEmpty(I);
    const int64_t size = f->Length();
    self->setOk(size != -1);
    return size == -1 ? untypedEmpty(I) : new BigIntValue(size);
}

namespace {

Value* matchLines(int n, Value** arguments, Interpreter* I, bool wanted) {
    FileClassInstanceValue* self = receiver(I);
    if (self == nullptr) return untypedEmpty(I);
    Value* pattern = nullptr;
    if (!gefuar(0, arguments, n, I, "_", &pattern) || pattern == nullptr ||
        (pattern->type() != VTString))
        return wrarer("");
    // `re` may refer to what `temp` holds, so `temp` has to stay in scope until the last match.
    SharedRegex temp;
    const VunRegex* re = getPattern(pattern, temp, false);
    if (re == nullptr) return nullptr;
    auto* lines = new SarrayValue(0, "");
    FileValue* f = self->file();
    if (f == nullptr) return lines;
    // Starts at the current position and reads to the end, so a second call finds nothing unless
    // the file is repositioned.
    for (;;) {
        VunString line("");
        if (f->Read(VunString("\n"), line) < 0) break;
        int from = 0, length = 0, start = 0, matched = 0, error = 0;
        const bool hit = re->match(line.cs(), from, length, start, matched, error, line.length());
        // One comparison serves both methods: with lines `ab` and `cd` and the pattern `a`,
        // matching returns `ab` and the negated form returns `cd`.
        if (hit == wanted) lines->appendItem(line);
    }
    return lines;
}

}  // namespace

Value* fFile_Match(int n, Value** arguments, Interpreter* I) {
    return matchLines(n, arguments, I, true);
}

Value* fFile_nMatch(int n, Value** arguments, Interpreter* I) {
    return matchLines(n, arguments, I, false);
}

Value* fFile_sarray(int n, Value** arguments, Interpreter* I) {
    FileClassInstanceValue* self = receiver(I);
    if (self == nullptr) return untypedEmpty(I);
    if (!gefuar(0, arguments, n, I, "")) return wrarer("");
    const VunString name = nameOf(self);
    // Goes by the remembered kind: a directory needs no open file, a regular file does, and
    // streams, devices and pipes are turned down.
    switch (self->kind()) {
    case kFileDirectory: {
        VunString dir;
        VunString mask;
        listingName(name, dir, mask);
        self->setOk(true);
        return ReadDirectory(dir, mask, I);
    }
    case kFileRegular: {
        FileValue* f = self->file();
        if (f == nullptr || !f->Opened()) {
            vun_wrer("can not read '%s'", name.cs());
            self->setOk(false);
            return untypedEmpty(I);
        }
        // The remaining lines, read through the file value so that bytes it
        // already buffered are not lost.
        auto* lines = new SarrayValue(0, "");
        for (;;) {
            VunString line("");
            if (f->Read(VunString("\n"), line) < 0) break;
            lines->appendItem(line);
        }
        self->setOk(true);
        return lines;
    }
    case kFileUnknown:
        vun_wrer("type of file '%s' is unknown", name.cs());
        self->setOk(false);
        return untypedEmpty(I);
    default:
        WRER("not implemented\n");
        self->setOk(false);
        return untypedEmpty(I);
    }
}

// ---- FILE ----------------------------------------------------------------------------

FilePrivateData::FilePrivateData() = default;

FilePrivateData::~FilePrivateData() { delete[] buffer; }

FilePrivateData* FilePrivateData::newCopy() {
    // The same block is returned with one more holder, so a change made through one copy is seen
    // by the others.
    ++count;
    return this;
}

FilePrivateData* FilePrivateData::newDeepCopy() const {
    auto* copy = new FilePrivateData();
    copy->name = name;
    // The descriptor number is copied, not duplicated, so both blocks refer to the same open file.
    // The new buffer gets its own memory, but the bytes in the old one are not carried over.
    copy->descriptor = descriptor;
    if (descriptor != -1) copy->buffer = new char[8192];
    return copy;
}

void FilePrivateData::release() {
    // The last holder deletes the block, so a caller must not use its pointer after this call.
    if (count <= 1) {
        delete this;
        return;
    }
    --count;
}

FileClassInstance::FileClassInstance(UserClassValue* cls)
    : ClassInstanceValue(cls, kOrdinaryFlags), data(new FilePrivateData()) {}

FileClassInstance::~FileClassInstance() { data->release(); }

Value* FileClassInstance::makeCopy() {
    auto* copy = new FileClassInstance(userClass);
    // The constructor has already given the copy a block of its own. It has to be released before
    // the pointer is replaced, or it would leak.
    copy->data->release();
    copy->data = data->newCopy();
    return copy;
}

int FileClassInstance::open(const char*, int) { return 1; }
int FileClassInstance::close() { return 1; }

namespace {

void addNFileMethod(UserClassValue* cls, const char* name, BuiltinHandler handler,
                    const char* templateText, ClassValue** classTable) {
    cls->addMethod(BuildFunctionValue::withLiteralTemplate("", handler, templateText, classTable),
                   name, 0, false, false);
}

FileClassInstance* nfileReceiver(Interpreter* I) {
    // Unlike `receiver`, this prints nothing when the object is of the wrong class.
    Value* v = methodObject(I);
    return v != nullptr && v->hasFlag(kFlagClassInstance) ? dynamic_cast<FileClassInstance*>(v)
                                                          : nullptr;
}

}  // namespace

NFileClassValue::NFileClassValue(const VunString& name, UserClassValue* parent,
                                 ClassValue** classTable, bool withMembers)
    : UserClassValue(name, parent, classTable, 0, kOrdinaryFlags) {
    // Subclasses are made with `withMembers` off, so the members below are added only to a class
    // created with it on.
    if (!withMembers) return;
    auto* file = new BuildFunctionValue("", fNFile, "", classTable, nullptr);
    file->addTemplateWhenUsed(fNFile, "s_name [p_mode]", classTable, nullptr, false, true);
    addMethod(file, "file", 0, false, false);
    addNFileMethod(this, "Open", fNFileOpen, "s_name [p_mode]", classTable);
    addNFileMethod(this, "Close", fNFileClose, "", classTable);
    addProperty(fNFileGetName, nullptr, "name", false);
}

Value* NFileClassValue::makeInstance(Interpreter*, int, int) { return new FileClassInstance(this); }

UserClassValue* NFileClassValue::make_new_subclass(const VunString& name, ClassValue** classTable) {
    return registeredOrNull(new NFileClassValue(name, this, classTable, false));
}

bool NFileClassValue::require_make_new_subclass() { return true; }

VunString NFileClassValue::asString(const char*, const char*) { return name; }

Value* fNFile(int, Value**, Interpreter* I) { return nfileReceiver(I); }

Value* fNFileOpen(int, Value**, Interpreter* I) { return untypedEmpty(I); }

Value* fNFileClose(int, Value**, Interpreter* I) { return untypedEmpty(I); }

Value* fNFileGetName(int, Value**, Interpreter* I) {
    FileClassInstance* self = nfileReceiver(I);
    // Without a receiver the result is a string value with no text, not a null pointer.
    return new StringValue(self != nullptr ? self->data->name : VunString());
}

// ---- enciphering ----------------------------------------------------------------------

namespace {

// The permissions a new file gets: 0664 less the process umask.
mode_t newFileMode() {
    // The mask can be read only by setting it, so it is set to 0 and put back at once. With a
    // umask of 022 the result is 0664 less 022, that is 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0664 & ~mask;
}

// A non-empty string argument at `at`; false when there is none.
bool passwordAt(int n, Value** arguments, int at, Interpreter* I, VunString& password) {
    // On a false return `password` is unchanged, so the caller can go on to another position.
    if (at >= n || arguments == nullptr || arguments[at] == nullptr) return false;
    Value* v = arguments[at]->getValue(I);
    if (v == nullptr || v->type() != VTString) return false;
    const VunString& text = static_cast<StringValue*>(v)->text();
    if (text.isNull() || text.isEmpty()) return false;
    password = text;
    return true;
}

}  // namespace

Value* fFile_Crypt(int n, Value** arguments, Interpreter* I) {
    FileClassInstanceValue* self = receiver(I);
    if (self == nullptr) return untypedEmpty(I);
    FileValue* f = checkedFile(self, "Crypt");
    if (f == nullptr) return untypedEmpty(I);
    // The steps below derive the output name from the input name and remove the input, neither of
    // which makes sense for a stream.
    if (self->kind() == kFileStdin) {
        vun_wrer("can not crypt stdin.");
        self->setOk(false);
        return untypedEmpty(I);
    }
    VunString password;
    // Called as a method, the password is argument 0. `fCryptFI` passes its arguments on
    // unchanged, with the file possibly at 0 and the password then at 1. If neither place has one,
    // the default is used.
    if (!passwordAt(n, arguments, 0, I, password) && !passwordAt(n, arguments, 1, I, password))
        password = defaultCryptPassword();
    const VunString name = nameOf(self);
    // The name alone sets the direction: `a.txt` becomes `a.txt.e`, and `a.txt.e` becomes `a.txt`.
    // The length test keeps a file called just `.e` from getting an empty output name. The
    // processing below is the same either way.
    const bool decipher = name.length() > 2 && name.endsWith(2, ".e");
    VunString output = decipher ? name.at(0, name.length() - 2) : name + ".e";
    // The output is written to a new file beside it and renamed over the
    // output name only when complete: an existing output, or a link at its
    // name, is never written through.
    // The input is removed afterwards: in a confined process both names
    // must be writable.
    if (!writeAllowed(output.cs()) || !writeAllowed(name.cs())) {
        vun_wrer("can not create file '%s'", output.cs());
        return sharedLogical(false);
    }
    ReplacingFile out(output.cs(), newFileMode(), false);
    if (out.fd() < 0) {
        vun_wrer("can not create file '%s'", output.cs());
        return sharedLogical(false);
    }
    unsigned char marks[256];
    unsigned char pairing[94];
    int running = 0;
    int step = 0;
    // Fills both tables and the two counters from the password once, before the loop. The same
    // variables then go into each chunk, so they must not be set up again in between.
    if (!crit(marks, pairing, password.cs(), running, step)) {
        self->setOk(false);
        return sharedLogical(false);
    }
    // The whole file is processed, whatever was read from it before.
    if (f->Seek(0, FileValue::kFromStart) < 0) {
        self->setOk(false);
        return sharedLogical(false);
    }
    for (;;) {
        VunString chunk = VunString::reserved(kCryptChunk);
        // A negative read can mean the end or a failure, and the count of reported errors tells
        // them apart. A failure must not pass for the end, since a truncated output would then
        // replace the input.
        const unsigned long errorsBefore = vunErrorsReported();
        const int64_t got = f->Read(chunk, kCryptChunk);
        if (got < 0) {
            if (vunErrorsReported() != errorsBefore) {
                self->setOk(false);
                return sharedLogical(false);
            }
            break;
        }
        crbf(chunk.chars(), chunk.length(), running, step, marks, pairing);
        if (!out.write(chunk.cs(), static_cast<size_t>(chunk.length()))) {
            vun_wrer("can not write to file '%s'. %s.", output.cs(), std::strerror(out.error()));
            self->setOk(false);
            return sharedLogical(false);
        }
        // A file of 25000 bytes comes as 10240, 10240 and 4520, and the short third chunk ends the
        // loop. At exactly 20480 bytes, one more read is needed to find the end.
        if (got < kCryptChunk) break;
    }
    // This must succeed before the input is removed: until then the input is the only complete
    // copy.
    if (!out.commit()) {
        vun_wrer("can not write to file '%s'. %s.", output.cs(), std::strerror(out.error()));
        self->setOk(false);
        return sharedLogical(false);
    }
    const bool closed = f->Close() == 0;
    if (closed) {
        self->setFile(-1);
        self->setOpen(false);
    }
    self->setOk(closed);
    // If the removal fails the finished output stays in place beside the input, and the call still
    // reports false.
    if (std::remove(name.cs()) != 0) {
        vun_wrer("can not delete file '%s'. %s.", name.cs(), std::strerror(errno));
        self->setOk(false);
        return sharedLogical(false);
    }
    wrin("file `%s' %scrypted to `%s'. To %scrypt: Crypt(file('%s'), password )\n", name.cs(),
         decipher ? "de" : "en", output.cs(), decipher ? "en" : "de", output.cs());
    self->setOk(true);
    return sharedLogical(true);
}

Value* fCryptFI(int n, Value** arguments, Interpreter* I) {
    FileClassInstanceValue* target = nullptr;
    if (n > 0 && arguments != nullptr && arguments[0] != nullptr)
        target = asFileInstance(arguments[0]->getValue(I));
    // Without a file as first argument the current instance of the file class is used, provided
    // that class exists.
    if (target == nullptr) {
        auto* fileClass =
            vtFile != 0 ? static_cast<ClassValue*>(const_cast<void*>(classAt(I, vtFile))) : nullptr;
        VunObjectValue* current = fileClass != nullptr ? fileClass->getCurrent(I) : nullptr;
        target = current != nullptr ? asFileInstance(current->getValue(I)) : nullptr;
    }
    if (target == nullptr) return wrarer("");
    // The arguments go on as they came, a leading file included; the method looks for the password
    // at both places.
    Value* result = target->runMethod("Crypt", n, arguments);
    if (result == nullptr) return nullptr;
    // Takes back the reference that came with the result, without destroying it. A plain release
    // could delete a value nobody else holds, and it is still to be returned.
    result->setRefCount(result->refCount() - 1);
    return result;
}
