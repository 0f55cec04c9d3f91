// Shared pieces of the shell command handlers.
#include "shell/commandsupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/confine.h"
#include "shell/interpreter.h"
#include "shell/vunbinio.h"
#include "shell/vunio.h"
#include "shell/vunsh.h"
#include "values/classvalues.h"
#include "values/foldervalue.h"
#include "values/intvalues.h"
#include "values/preferencevalue.h"
#include "values/stringvalues.h"
#include "values/vunobjects.h"

namespace cmd {

bool isVariable(const Value* v) {
    return v != nullptr && (v->type() == VTLocalVariable || v->type() == VTGlobalVariable);
}

// A null argument yields a null value instead of a call, so the value has to be tested before it
// is used, as cmdEdit does.
ArgValue::ArgValue(Value* argument, Interpreter* I)
    : argument_(argument), value_(argument != nullptr ? argument->getValue(I) : nullptr) {}

// The object table is asked first, and only a miss goes on to the member lookup. The callers here
// treat a null result as an option that is not set.
Value* systemValue(Interpreter* I, const char* path) {
    VunObjectValue* variable = I->objects->existObject(path, true);
    if (variable != nullptr) return variable->getValue(I);
    // Options of classes ("table.options.style") are members, not folders.
    return I->objects->atVar(path);
}

// A non-empty string option wins, then the class default if it is a string, even an empty one.
// Otherwise the option comes back as it was given, so the result can be null or no string.
Value* csvDelimiter(Interpreter* I, Value* option) {
    if (option != nullptr && option->type() == VTString &&
        !static_cast<StringValue*>(option)->text().isEmpty())
        return option;
    Value* classDefault = systemValue(I, "table.options.csv_delimiter");
    return classDefault != nullptr && classDefault->type() == VTString ? classDefault : option;
}

// The fallback replaces a missing or non-string value only. An empty string is returned as it is,
// so an empty "shell.editor" does not turn into "vi" in cmdEdit.
VunString systemText(Interpreter* I, const char* path, const char* fallback) {
    Value* v = systemValue(I, path);
    if (v == nullptr || v->type() != VTString) return VunString(fallback);
    return static_cast<StringValue*>(v)->text();
}

bool pagerWanted(Interpreter* I) {
    Value* v = systemValue(I, "shell.more");
    if (v == nullptr) return false;
    if (v->type() != VTInteger && v->type() != VTLogical) return false;
    return integerOperand(v) != 0;
}

// The setting is read once and kept in on_, so the destructor stops the pager exactly when it was
// started here, even if "shell.more" changes in between.
PagerScope::PagerScope(Interpreter* I) : on_(pagerWanted(I)) {
    if (on_) vunout.startMore();
}

PagerScope::~PagerScope() {
    if (on_) vunout.stopMore();
}

PreferenceValue* stylePreference(Interpreter* I) {
    // A preference's chosen values (one choice, a set of choices) share its
    // type code; only the preference itself names the styles.
    return dynamic_cast<PreferenceValue*>(systemValue(I, "table.options.style"));
}

// The preference is compared by identity, because a choice number means something only within its
// own preference: choice 2 of another one gives -1, not style 2.
int styleWord(Value* v, PreferenceValue* styles) {
    if (v == nullptr || styles == nullptr || !v->isPreferenceInstance()) return -1;
    auto* instance = static_cast<PreferenceInstanceValue*>(v);
    return instance->preference() == styles ? instance->choice() : -1;
}

// The type code serves as an index into the class table, so isTableCode must accept it before the
// lookup.
ClassValue* classOf(Interpreter* I, int type) {
    VUNShell* shell = I->shell != nullptr ? I->shell : Current_Shell;
    if (shell == nullptr || shell->classes == nullptr || !ClassValue::isTableCode(type))
        return nullptr;
    return shell->classes[type];
}

IndexedVunObjects* currentTable(Interpreter* I) {
    VUNShell* shell = I->shell != nullptr ? I->shell : Current_Shell;
    if (shell != nullptr && shell->currentFolder != nullptr) return shell->currentFolder->table;
    return I->objects;
}

// Within single quotes the shell takes every character literally except the quote itself. Each
// quote therefore closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
// Empty text becomes '', which is still one argument.
VunString shellQuoted(const VunString& text) {
    VunString quoted("'");
    for (int i = 0; i < text.length(); ++i) {
        if (text[i] == '\'') {
            quoted += "'\\''";
        } else {
            quoted.append(text[i]);
        }
    }
    quoted += "'";
    return quoted;
}

TextFileOut::TextFileOut(const VunString& fileName, bool append, mode_t mode)
    : fileName_(fileName) {
    stream_.fd = -1;
    if (!append) {
        // The descriptor belongs to the ReplacingFile; the stream only borrows it and must not
        // close it.
        replacement_ = std::make_unique<ReplacingFile>(fileName.cs(), mode);
        stream_.fd = replacement_->fd();
        openError_ = replacement_->error();
        return;
    }
    stream_.fd = openToWrite(fileName.cs(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, mode);
    if (stream_.fd < 0) {
        openError_ = errno;
        return;
    }
    struct stat info;
    // The size before appending is what finish cuts back to after a failed write: 100 old bytes
    // plus 40 new ones become 100 again. For anything but a regular file it is -1, which turns the
    // cut off.
    oldSize_ = ::fstat(stream_.fd, &info) == 0 && S_ISREG(info.st_mode) ? info.st_size : -1;
    stream_.ownsFd = true;
}

TextFileOut::~TextFileOut() {
    // Held bytes of an unfinished file are dropped, not written.
    stream_.bufCount = 0;
    if (replacement_ != nullptr) stream_.fd = -1;
}

// Ends the output once: both paths leave the descriptor at -1, so a second call reports EBADF, as
// does a file that never opened.
bool TextFileOut::finish(Interpreter* I) {
    if (stream_.fd < 0) {
        writeFailure(I, fileName_, EBADF);
        return false;
    }
    int error = stream_.finish() ? 0 : stream_.writeError;
    if (replacement_ != nullptr) {
        // The write error must reach the replacement before commit, whose result decides between
        // success and the message.
        if (error != 0) replacement_->fail(error);
        stream_.fd = -1;
        if (replacement_->commit()) return true;
        writeFailure(I, fileName_, replacement_->error());
        return false;
    }
    const int fd = stream_.fd;
    stream_.fd = -1;
    // The descriptor is taken from the stream because the cut below needs it open and the result
    // of close has to be checked.
    stream_.ownsFd = false;
    // What was appended goes again, so the file keeps its old contents.
    if (error != 0 && oldSize_ >= 0) {
        [[maybe_unused]] const int cut = ::ftruncate(fd, oldSize_);
    }
    // Close can report a late write error, so it counts as a failure, but it does not displace an
    // earlier error.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0) return true;
    writeFailure(I, fileName_, error);
    return false;
}

Value* writeFailure(Interpreter* I, const VunString& fileName, int error) {
    I->vun_wrer("can not write to file '%s'. %s.\n", fileName.cs(), std::strerror(error));
    return nullptr;
}

RemovedFiles::~RemovedFiles() { removeAll(); }

// An empty path is skipped, so a caller may add a temporary name before checking it. There is room
// for two paths, as cmdViewInBrowser needs; a further one is not kept and so not removed.
void RemovedFiles::add(const VunString& path) {
    if (!path.isEmpty() && count_ < 2) paths_[count_++] = path;
}

void RemovedFiles::removeAll() {
    for (int i = 0; i < count_; ++i) ::unlink(paths_[i].cs());
    // Resetting the count keeps the destructor from unlinking the same names again after an
    // explicit call.
    count_ = 0;
}

Value* refuse(Interpreter* I, const char* message) {
    // The message is passed as data, so a percent sign in it is not read as a conversion.
    I->vun_wrer("%s", message);
    return nullptr;
}

// Bytes past `count` stay zero, so a short head is compared as if padded. The word is built with
// the first byte lowest, whatever the machine's byte order: 4D 5A 90 00 gives 0x00905A4D.
bool isBinaryFileHead(const unsigned char* head, long count, bool withWord808600CC) {
    unsigned char b[4] = {};
    for (long i = 0; i < 4 && i < count; ++i) b[i] = head[i];
    const uint32_t word =
        uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    const bool elf = b[0] == 0x7F && b[1] == 'E' && b[2] == 'L' && b[3] == 'F';
    return elf || word == kBinaryFileMagic || word == 0x00905A4D || word == 0x00505A4D ||
           (withWord808600CC && word == 0x808600CC);
}

void out(const VunString& text) {
    if (text.length() > 0) vunout.write(text.cs(), text.length());
}

void out(const char* text) { vunout.write(text, static_cast<int>(std::strlen(text))); }

void flushOut() { vunout.flushRoutine(vunout.fd); }

}  // namespace cmd
