// The file handlers without script names and the path description.
#include "builtins/filehandlers.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "base/hooks.h"
#include "base/vunmessages.h"
#include "values/callframe.h"
#include "values/classinstancevalues.h"
#include "values/classvalues.h"
#include "values/foldervalue.h"
#include "values/stringvalues.h"
#include "values/valuecontext.h"
#include "values/valuemakers.h"
#include "values/vunobjects.h"

namespace {

constexpr const char* kFileClass = "file";
constexpr const char* kTemporaryFile = "tmp.f";

// The file class, found by its name; null when there is none.
ClassValue* fileClass() {
    FolderValue* root = rootFolder();
    VunObjectValue* object = root != nullptr ? root->getObj(kFileClass) : nullptr;
    return object != nullptr && object->type() == VTClass ? static_cast<ClassValue*>(object)
                                                          : nullptr;
}

// The file variable of the call: the variable argument at `at` when there
// is one, else the current object of the file class; null when neither.
Value* fileVariable(int n, Value** arguments, int at, Interpreter* I) {
    if (at < n && arguments[at] != nullptr &&
        (arguments[at]->type() == VTLocalVariable || arguments[at]->type() == VTGlobalVariable))
        return arguments[at];
    ClassValue* cls = fileClass();
    return cls != nullptr ? cls->getCurrent(I) : nullptr;
}

// Whether `v` is a value of the file class.
bool isFile(Value* v) {
    ClassValue* cls = fileClass();
    return v != nullptr && cls != nullptr && v->type() == static_cast<VType>(cls->typeCode);
}

char permission(const struct stat& info, mode_t owner, mode_t group, mode_t others, char c) {
    mode_t bit = others;
    if (info.st_uid == geteuid()) {
        bit = owner;
    } else if (info.st_gid == getegid()) {
        bit = group;
    }
    return (info.st_mode & bit) != 0 ? c : '-';
}

char kindOf(mode_t mode) {
    if (S_ISREG(mode)) return 'f';
    if (S_ISDIR(mode)) return 'd';
    if (S_ISFIFO(mode)) return 'p';
    if (S_ISBLK(mode)) return 'b';
    if (S_ISCHR(mode)) return 'c';
    return '?';
}

}  // namespace

Value* fClose(int n, Value** arguments, Interpreter* I) {
    Value* variable = nullptr;
    if (n > 0 && !gefuar(0, arguments, n, I, "@", &variable)) return wrarer("");
    if (variable == nullptr) variable = fileVariable(n, arguments, n, I);
    Value* file = variable != nullptr ? variable->getValue(I) : nullptr;
    if (!isFile(file)) return wrarer("");
    Value* nothing = untypedEmpty(I);
    variable->setValue(nothing, I);
    return nothing;
}

Value* fRead(int n, Value** arguments, Interpreter* I) {
    VunString name;
    Value* variable = nullptr;
    if (!gefuar(0, arguments, n, I, "s", &name) &&
        !gefuar(0, arguments, n, I, "s@", &name, &variable))
        return wrarer("");
    if (variable == nullptr) variable = fileVariable(n, arguments, 1, I);
    Value* file = variable != nullptr ? variable->getValue(I) : nullptr;
    if (file == nullptr || !isFile(file)) {
        vun_wrer("there is no open files\n");
        return nullptr;
    }
    if (!file->isClassInstance()) return nullptr;
    // The method gets the text; the file variable was only the handler's.
    Value* read = static_cast<ClassInstanceValue*>(file)->runMethod("Read", 1, arguments);
    if (read == nullptr) return nullptr;
    // The method's reference goes; the handler's result carries none.
    read->setRefCount(read->refCount() - 1);
    return read;
}

Value* fOpen(int n, Value** arguments, Interpreter* I) {
    VunString name;
    Value* variable = nullptr;
    if (!gefuar(0, arguments, n, I, "s", &name) &&
        !gefuar(0, arguments, n, I, "s@", &name, &variable))
        return wrarer("");
    ClassValue* cls = fileClass();
    if (cls == nullptr) return nullptr;
    if (variable == nullptr) {
        FolderValue* root = rootFolder();
        if (root == nullptr) return nullptr;
        variable =
            root->table->addUpdateVariable(I, kTemporaryFile, untypedEmpty(I), false, false, true);
        if (variable == nullptr) return nullptr;
    }
    Value* first[] = {arguments[0]};
    ValueRef file = ValueRef::adopt(cls->run(1, first, I));
    if (!file || !isFile(file.get())) return nullptr;
    if (!variable->setValue(file.get(), I)) return nullptr;
    // A file value without a logical form of its own was opened all the same.
    Value* opened = file->asLogicalValue(I);
    return opened != nullptr ? opened : sharedLogical(true);
}

Value* fFile_(int n, Value** arguments, Interpreter* I) {
    VunString path;
    if (!gefuar(0, arguments, n, I, "s", &path)) {
        vun_wrer("Bad arguments in function 'File()'\n");
        return nullptr;
    }
    struct stat info {};
    if (path.isNull() || stat(path.cs(), &info) != 0) return makeStringValue("- - - - 0");
    char text[64];
    // The whole size: a file beyond 2 GB would wrap in an int.
    std::snprintf(text, sizeof text, "%c %c %c %c %lld", kindOf(info.st_mode),
                  permission(info, S_IRUSR, S_IRGRP, S_IROTH, 'r'),
                  permission(info, S_IWUSR, S_IWGRP, S_IWOTH, 'w'),
                  permission(info, S_IXUSR, S_IXGRP, S_IXOTH, 'x'),
                  static_cast<long long>(info.st_size));
    return makeStringValue(text);
}
