// The write command: values, named objects and folders into binary object
// files (or a string variable), into text files in a text style, the
// command history into a text file, and a value to an object's Write
// method.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/vunmessages.h"
#include "values/callframe.h"
#include "shell/commands.h"
#include "shell/commandsupport.h"
#include "shell/interpreter.h"
#include "shell/lineeditor.h"
#include "shell/redirection.h"
#include "shell/vunbinio.h"
#include "shell/vunio.h"
#include "shell/vunsh.h"
#include "values/classinstancevalues.h"
#include "values/classvalues.h"
#include "values/foldervalue.h"
#include "values/stringvalues.h"
#include "values/vunobjects.h"
#include "values/wordvalues.h"
#include "arrays/sarrayvalues.h"
#include "arrays/tablevalues.h"
#include "base/misc.h"

using namespace cmd;

namespace {

constexpr int kStyleText = 2;
constexpr int kStyleHtml = 5;
constexpr int kStyleXml = 6;
constexpr int kStyleCsv = 7;
// The reserved word binary handed to a Write method.
constexpr int kBinaryWord = 459;

bool isString(const Value* v) { return v != nullptr && v->type() == VTString; }

const VunString& textOf(Value* v) { return static_cast<StringValue*>(v)->text(); }

// The first 50 characters of a file name, as the open messages show it.
VunString shownName(const VunString& fileName) {
    return VunString(fileName.cs(), fileName.length() < 50 ? fileName.length() : 50);
}

bool fileExists(const VunString& fileName) {
    struct stat st;
    return ::stat(fileName.cs(), &st) == 0;
}

// "can not open file '%s'. %s%s." for the error number `error`; null.
Value* openFailure(Interpreter* I, const VunString& fileName, int error) {
    I->vun_wrer("can not open file '%s'. %s%s.", shownName(fileName).cs(), std::strerror(error),
                error == EACCES ? " (file may be R/O)" : "");
    return nullptr;
}

// Asks `question` with the keys y and n; " yes\n" and true for y, else
// " no\n" and false.
bool confirmed(const VunString& question) {
    const VunString answer =
        readline(question.cs(), 0, VunString(""), "yn", false, nullptr, false, false, false);
    const bool yes = answer == "y";
    out(yes ? " yes\n" : " no\n");
    flushOut();
    return yes;
}

// The question before adding to or replacing an existing file, when
// `confirm` is on: "file '<name>' already exists. <what> (y/n)<after>".
// False after " no\n" and the `canceled` message.
bool mayWrite(Interpreter* I, const VunString& fileName, bool confirm, const char* what,
              const char* after, const char* canceled) {
    if (!confirm || !fileExists(fileName)) return true;
    VunString question("file '");
    question += fileName;
    question += "' already exists. ";
    question += what;
    question += " (y/n)";
    question += after;
    if (confirmed(question)) return true;
    I->vun_wrer("%s", canceled);
    return false;
}

// The name an object is known by: a variable's or named object's own name.
VunString ownName(Value* argument) {
    return argument != nullptr ? argument->obj_name(false) : VunString("");
}

// The one-letter type code of a value whose code (mod 256) is a letter
// between 'A' and 'z', else empty.
VunString typeLetter(Value* value) {
    const int code = value->type() % 256;
    if (code < 'A' || code > 'z') return VunString("");
    const char letter[2] = {static_cast<char>(code), '\0'};
    return VunString(letter);
}

// The write command compresses nothing: with the gzip option on, the file
// is written as it always is, and the user is told so rather than left with
// a plain file under a compressed name.
void warnNotCompressed(Interpreter* I, const VunString& fileName) {
    if (geoptlar("gzip", I)) I->warn("option 'gzip': file '%s' is not compressed\n", fileName.cs());
}

// ---- binary form ----

// The file name the binary form derives when neither `file` nor `output`
// gave one; `objects` loses a trailing file-name argument. Empty after
// "you should specify a name of a file\n".
VunString binaryFileName(Interpreter* I, std::vector<Value*>& objects, bool all,
                         Value* nameOption) {
    const size_t n = objects.size();
    VunString fileName;
    if (n >= 2 || (n == 1 && all)) {
        ArgValue last(objects.back(), I);
        if (isString(last.get())) {
            fileName = textOf(last.get());
            objects.pop_back();
        } else if (n >= 2) {
            I->vun_wrer("you should specify a name of a file\n");
            return VunString("");
        }
    }
    if (fileName.isEmpty() && n == 1 && objects.size() == 1) {
        Value* argument = objects[0];
        ArgValue value(argument, I);
        if (!isVariable(argument) && isString(value.get()))
            fileName = "def";
        else if (isString(nameOption) && !textOf(nameOption).isEmpty())
            fileName = textOf(nameOption);
        else
            fileName = ownName(argument);
        if (fileName.isEmpty() && value.get() != nullptr) fileName = typeLetter(value.get());
        if (fileName.isEmpty() && value.get() != nullptr) fileName = value->getDefFileName();
    }
    if (fileName.isEmpty()) I->vun_wrer("you should specify a name of a file\n");
    return fileName;
}

// The name object `i` of the binary form is stored under.
VunString binaryObjectName(Value* argument, Value* value, Value* nameOption, int i) {
    VunString name = ownName(argument);
    if (nameOption != nullptr && nameOption->type() == VTSarray) {
        const auto& names = static_cast<SarrayValue*>(nameOption)->storage();
        if (i < names.size) name = names.data[i];
    } else if (isString(nameOption) && !textOf(nameOption).isEmpty() && i == 0) {
        name = textOf(nameOption);
    }
    if (name.isEmpty() || name.isNull()) {
        const VunString def = value->getDefName();
        name = VunString("");
        if (def.length() > 0) name = VunString(def.cs(), 1);
        name.appendf(16, "%d", i + 1);
    }
    return name;
}

// Stores the bytes of the written file `fileName` in the string variable
// `outputName`.
void storeOutput(Interpreter* I, const VunString& fileName, const VunString& outputName) {
    VunString bytes = readFileS(fileName.cs());
    Value* text = new StringValue(bytes.isNull() ? VunString("") : bytes, kOrdinaryFlags);
    ValueRef held(text);
    I->objects->addUpdateVariableLocal(I, outputName.cs(), text, false, true, false);
}

// What one run of the binary form works with.
struct BinaryWrite {
    Interpreter* I;
    VunBinaryFile* file;
    VunString fileName;  // in messages: the output variable's name, else the file's
    bool append;
    bool recursive;
    // The lines that say an object went in: shown once the file holds them.
    std::vector<VunString> written;
};

// Writes one folder argument; false after a failure.
bool writeFolderArgument(BinaryWrite& w, Value* value, const VunString& name, bool only,
                         bool userAppend) {
    auto* folder = static_cast<FolderValue*>(value);
    if (allWriteInBinary(*w.file, folder->table, w.I, w.fileName.cs(), w.append, w.recursive,
                         name) == nullptr)
        return false;
    if (only) w.append = userAppend;
    const VunString type = value->Type(0);
    const char* format =
        w.recursive ? (w.append ? "ALL objects of %s '%s' are appended to '%s' recursively\n"
                                : "ALL objects of %s '%s' are written to file '%s' recursively\n")
                    : (w.append ? "ALL objects of %s '%s' are appended to '%s'\n"
                                : "ALL objects of %s '%s' are written to file '%s'\n");
    w.I->wrin(format, type.cs(), name.cs(), w.fileName.cs());
    return true;
}

// Writes the arguments one by one; false after a failure.
bool writeArguments(BinaryWrite& w, const std::vector<Value*>& objects, Value* nameOption) {
    const bool userAppend = w.append;
    for (size_t i = 0; i < objects.size(); ++i) {
        Value* argument = objects[i];
        ArgValue value(argument, w.I);
        if (!value.exists()) {
            w.I->vun_wrer("object '%s' not found\n", ownName(argument).cs());
            return false;
        }
        const VunString name =
            binaryObjectName(argument, value.get(), nameOption, static_cast<int>(i));
        if (value->type() == VTFolder) {
            if (!writeFolderArgument(w, value.get(), name, objects.size() == 1, userAppend))
                return false;
            continue;
        }
        const VunString type = value->Type(0);
        if (w.file->writeObject(argument, name.cs()) == 0) {
            w.I->vun_wrer(w.append ? "%s '%s' is not appended to file '%s'\n"
                                   : "%s '%s' is not written to file '%s'\n",
                          type.cs(), name.cs(), w.fileName.cs());
            return false;
        }
        w.written.push_back(VunString::printf(
            w.append ? "%s '%s' is appended to '%s'\n" : "%s '%s' is written to '%s'\n", type.cs(),
            name.cs(), w.fileName.cs()));
        w.append = true;
    }
    return true;
}

// Whether every argument names a value; false after "object '%s' not
// found\n" for the first that does not. The command checks them all before
// it writes anything.
bool argumentsExist(Interpreter* I, const std::vector<Value*>& objects) {
    for (Value* argument : objects) {
        ArgValue value(argument, I);
        if (value.exists()) continue;
        I->vun_wrer("object '%s' not found\n", ownName(argument).cs());
        return false;
    }
    return true;
}

// ---- text form ----

// What one run of the text form works with.
struct TextWrite {
    Value* object = nullptr;    // the argument, a variable as such
    ClassValue* cls = nullptr;  // the class whose defaults apply
    int style = kStyleText;
    VunString fileName;
};

// Matches the arguments of the text forms: a class first (class form) or
// the object first (plain form), then an optional style word and an
// optional file name. False when they fit neither.
bool matchTextArguments(int n, Value** arguments, Interpreter* I, TextWrite& w) {
    int k = 0;
    if (n > 0 && arguments[0]->type() == VTClass) {
        w.cls = static_cast<ClassValue*>(arguments[0]);
        k = 1;
    }
    if (k >= n) return false;
    w.object = arguments[k++];
    // After the object: optional arguments left out arrive as untyped
    // empty values and are passed over.
    std::vector<Value*> rest;
    for (; k < n; ++k)
        if (arguments[k]->type() != VTUnknown) rest.push_back(arguments[k]);
    size_t r = 0;
    bool styled = false;
    if (r < rest.size()) {
        ArgValue value(rest[r], I);
        const int word = styleWord(value.get(), stylePreference(I));
        if (word >= 0) {
            w.style = word;
            styled = true;
            ++r;
        }
    }
    if (!styled && w.cls == nullptr) return false;
    if (r < rest.size()) {
        ArgValue value(rest[r], I);
        if (!isString(value.get())) return false;
        w.fileName = textOf(value.get());
        ++r;
    }
    return r == rest.size();
}

// The extension of the text file of `value` in `style`.
VunString textExtension(Value* value, ClassValue* cls, int style) {
    if (style == kStyleXml) return VunString("xml");
    VunString ext = value->get_text_file_ext(style);
    if (ext.isEmpty() && cls != nullptr) ext = VunString(cls->shortName);
    return ext;
}

// The binary test before text is appended to an existing file: 1 when it
// is a text file, 0 after "can not append text to a binary file '%s'\n",
// -1 after "can not open file '%s'\n" (it cannot be opened or read).
int appendableText(Interpreter* I, const VunString& fileName) {
    const int fd = ::open(fileName.cs(), O_RDONLY | O_CLOEXEC);
    unsigned char head[4] = {};
    const ssize_t got = fd < 0 ? -1 : ::read(fd, head, sizeof head);
    if (fd >= 0) ::close(fd);
    if (got < 0) {
        I->vun_wrer("can not open file '%s'\n", shownName(fileName).cs());
        return -1;
    }
    if (isBinaryFileHead(head, got, true)) {
        I->vun_wrer("can not append text to a binary file '%s'\n", fileName.cs());
        return 0;
    }
    return 1;
}

// A stream that gathers what is written into a string: the destination of
// a text write to an object's Write method.
VunString* gathered = nullptr;

int gatherWrite(int, const void* bytes, int n) {
    *gathered += VunString(static_cast<const char*>(bytes), n);
    return n;
}

void gatherFlush(int) {}

// Hands the gathered `text` and the file name to the Write method of the
// instance `target`; false after its failure message.
bool writeToObject(Interpreter* I, Value* target, const VunString& text,
                   const VunString& fileName) {
    auto* instance = static_cast<ClassInstanceValue*>(target);
    ValueRef textValue(new StringValue(text));
    ValueRef nameValue(new StringValue(fileName));
    Value* result = instance->runMethod("Write", textValue.get(), nameValue.get());
    if (result == nullptr) {
        I->vun_wrer("'%s' returned some unknown error\n", target->Type(0).cs());
        return false;
    }
    result->release();
    return true;
}

// Writes `value` to a file in `style`. A table in the text style is written
// in the text form the text reader splits (its display, the CSV form with
// tabs, shares the style but would not read back).
bool writeValue(VunOut& out, Value* value, const VunString& name, const VunString& format,
                const VunString& delimiter, bool header, int style) {
    if (value->type() == VTTable && style == kStyleText)
        return static_cast<TableValue*>(value)->asTextFormToWrite(out, name.cs(), delimiter.cs(),
                                                                  header);
    return value->write(out, name.cs(), format.cs(), delimiter.cs(), header,
                        static_cast<RWStyle>(style));
}

// Writes `value` (a folder: its objects) in `style` to the file `fileName`
// or, with `toObject`, into `text`; false after a message. The file is
// closed when this returns.
bool writeTextOut(Interpreter* I, Value* value, int style, bool toObject, VunString& text,
                  const VunString& fileName, bool append, bool recursive, bool header,
                  const VunString& format, const VunString& delimiter,
                  const VunString& objectName) {
    // What goes to a file is read back: its reals keep every digit.
    const ExactRealsScope exactReals;
    const auto writeInto = [&](VunOut& stream) {
        if (value->type() == VTFolder) {
            bool flag = append;
            return folderWriteInText(stream, static_cast<FolderValue*>(value)->table, I,
                                     fileName.cs(), flag, recursive, format, delimiter, toObject,
                                     objectName) != nullptr;
        }
        if (style == 0) style = value->default_write_style();
        return writeValue(stream, value, objectName, format, delimiter, header, style);
    };
    if (toObject) {
        VunOut stream;
        gathered = &text;
        stream.fd = -1;
        stream.writeRoutine = gatherWrite;
        stream.flushRoutine = gatherFlush;
        return writeInto(stream) && stream.finish();
    }
    // The file takes the new text only when all of it was written: a value
    // that fails midway leaves the old file as it was.
    TextFileOut file(fileName, append, 0664);
    if (!file.isOpen()) return openFailure(I, fileName, file.openError()) != nullptr;
    return writeInto(file.stream()) && file.finish(I);
}

// Walks the objects of a folder table in order and hands each one that
// `writable(value, entry, dotted name)` accepts to `write` with its dotted
// name (`path` in front). A
// sub-folder is written through its objects, and only when the write is
// recursive; a failure inside it does not stop the objects after it. An
// object without a name, or one `write` fails on, ends the walk with no
// value.
template <class Writable, class Write>
Value* writeFolderObjects(VunObjects* objects, Interpreter* I, bool recursive,
                          const VunString& path, const Writable& writable, const Write& write) {
    if (objects != nullptr) objects->complete();
    for (int k = 0; objects != nullptr && k < objects->count; ++k) {
        VunObjectValue* entry = objects->atObj(k);
        if (entry == nullptr) continue;
        Value* value = entry->getValue(I);
        if (value == nullptr) continue;
        VunString name = path;
        if (!name.isEmpty()) name += ".";
        name += entry->name;
        if (value->type() == VTFolder) {
            if (recursive)
                writeFolderObjects(static_cast<FolderValue*>(value)->table, I, true, name, writable,
                                   write);
            continue;
        }
        if (!writable(value, entry, name)) continue;
        if (entry->name.isEmpty())
            return I->vun_wrer("can not write object without name\n"), nullptr;
        if (!write(value, name)) return nullptr;
    }
    return I->noValue;
}

// Whether `v` is an instance whose class has a Write method.
bool hasWriteMethod(Value* v) {
    return v != nullptr && v->isClassInstance() &&
           static_cast<ClassInstanceValue*>(v)->getMethod("Write") != nullptr;
}

}  // namespace

Value* allWriteInBinary(VunBinaryFile& file, VunObjects* objects, Interpreter* I,
                        const char* fileName, bool& append, bool recursive, VunString path) {
    // The user's values that have no binary form (class instances, script
    // classes, cluster trees ...) are passed by, and named in one warning
    // so that nobody takes the file for the whole workspace.
    VunString skipped;
    int skippedCount = 0;
    const auto writable = [&](Value* value, VunObjectValue* entry, const VunString& name) {
        if (value->isBinWritable()) return true;
        if (entry->hasFlag(kFlagUserDelete) && value->type() != VTUnknown && !name.isEmpty()) {
            if (skippedCount++ > 0) skipped += ", ";
            skipped += name;
            skipped += " (";
            skipped += value->Type(0);
            skipped += ")";
        }
        return false;
    };
    const auto write = [&](Value* value, const VunString& name) {
        const VunString type = value->Type(0);
        if (file.writeObject(value, name.cs()) == 0) {
            I->vun_wrer(append ? "%s '%s' is not appended to file '%s'\n"
                               : "%s '%s' is not written to file '%s'\n",
                        type.cs(), name.cs(), fileName);
            return false;
        }
        I->wrin(append ? "%s '%s' is appended to file '%s'\n" : "%s '%s' is written to file '%s'\n",
                type.cs(), name.cs(), fileName);
        append = true;
        return true;
    };
    Value* result = writeFolderObjects(objects, I, recursive, path, writable, write);
    if (skippedCount > 0)
        warn("%d %s no binary form and %s not written to file '%s': %s\n", skippedCount,
             skippedCount == 1 ? "object has" : "objects have", skippedCount == 1 ? "is" : "are",
             fileName, skipped.cs());
    return result;
}

Value* cmdWriteBinary(int n, Value** arguments, Interpreter* I) {
    Value* output = geoptar("output", I);
    if (output != nullptr && !isString(output)) return wrarer("");
    Value* fileOption = geoptar("file", I);
    Value* nameOption = geoptar("name", I);
    bool append = geoptlar("append", I);
    const bool confirm = geoptlar("confirm", I);
    const bool recursive = geoptlar("recursive", I);
    const bool all = geoptlar("all", I);
    if (nameOption != nullptr && !isString(nameOption) && nameOption->type() != VTSarray &&
        nameOption->type() != VTUnknown)
        return refuse(I, "wrong optinal argument 'name'\n");
    if (fileOption != nullptr && !isString(fileOption))
        return refuse(I, "wrong optinal argument 'file'\n");
    const VunString outputName = output != nullptr ? textOf(output) : VunString("");
    VunString fileName = fileOption != nullptr ? textOf(fileOption) : VunString("");

    // The bytes for an output variable go through a private temporary file
    // that no path of the command leaves behind.
    RemovedFiles removed;
    if (!outputName.isEmpty()) {
        fileName = getTmpFileName();
        if (fileName.isEmpty()) return openFailure(I, VunString("tmp"), errno);
        removed.add(fileName);
    }
    std::vector<Value*> objects(arguments, arguments + (n > 0 ? n : 0));
    if (fileName.isEmpty()) {
        fileName = binaryFileName(I, objects, all, nameOption);
        if (fileName.isEmpty()) return nullptr;
    }
    if (outputName.isEmpty()) fileName = withExtension(fileName, "vxb");
    if (!all && !argumentsExist(I, objects)) return nullptr;

    // A temporary file exists already and is simply filled.
    const bool asked = outputName.isEmpty();
    if (asked && append &&
        !mayWrite(I, fileName, confirm, "Append?", " ", "appending was canceled by user...\n"))
        return I->noValue;
    if (asked && !append &&
        !mayWrite(I, fileName, confirm, "Overwrite?", " ", "overwrite was canceled by user...\n"))
        return I->noValue;

    // The temporary file of an output variable is new and empty: it is
    // always made afresh, whatever `append` says for the messages.
    const bool update = append && outputName.isEmpty();
    VunBinaryFile file(fileName.cs(), update ? kBinaryUpdate : kBinaryRewrite, I);
    if (file.descriptor < 0) return openFailure(I, fileName, file.openError);
    BinaryWrite w{I, &file, outputName.isEmpty() ? fileName : outputName, append, recursive, {}};
    bool written;
    if (all)
        written = allWriteInBinary(file, I->objects, I, w.fileName.cs(), w.append, true,
                                   VunString("")) != nullptr;
    else
        written = writeArguments(w, objects, nameOption);
    // A command that fails writes nothing: the file stays as it was.
    if (!written) file.abandon();
    const bool flushed = file.flush();
    if (!written || !flushed) return nullptr;
    warnNotCompressed(I, w.fileName);
    for (const VunString& line : w.written) I->wrin("%s", line.cs());
    if (!outputName.isEmpty()) storeOutput(I, fileName, outputName);
    return I->noValue;
}

Value* cmdWriteHistory(int n, Value** arguments, Interpreter* I) {
    const bool append = geoptlar("append", I);
    Value* fileOption = geoptar("file", I);
    int count = -1;
    VunString fileName;
    const bool fits = n <= 1 || gefuar(1, arguments, n, I, "i", &count) ||
                      gefuar(1, arguments, n, I, "is", &count, &fileName) ||
                      gefuar(1, arguments, n, I, "si", &fileName, &count) ||
                      gefuar(1, arguments, n, I, "s", &fileName);
    if (!fits) return refuse(I, "wrong arguments in 'write session /write history/'\n");
    const int lines = HList != nullptr ? HList->count : 0;
    int first = count >= 0 ? lines - count - 1 : 0;
    if (first < 0) first = 0;
    if (fileName.isEmpty() && isString(fileOption)) fileName = textOf(fileOption);
    if (fileName.isEmpty()) fileName = "_seslog";
    TextFileOut file(fileName, append, 0600);
    if (!file.isOpen()) {
        I->vun_wrer("can not open file '%s'\n", shownName(fileName).cs());
        return nullptr;
    }
    int written = 0;
    VunOut& stream = file.stream();
    // The last line is the command itself.
    for (int k = first; k < lines - 1; ++k, ++written) {
        const VunString& line = HList->line(k);
        stream.write(" ", 1);
        stream.write(line.cs(), line.length());
        stream.write("\n", 1);
    }
    if (!file.finish(I)) return nullptr;
    I->wrin("%d history lines written to file %s\n", written, fileName.cs());
    return I->noValue;
}

Value* cmdWriteToServerBinary(int n, Value** arguments, Interpreter* I) {
    VunString fileName;
    Value* object = nullptr;
    if (!gefuar(0, arguments, n, I, "_", &object) &&
        !gefuar(0, arguments, n, I, "_s", &object, &fileName))
        return refuse(I, "wrong arguments in 'write'\n");
    ArgValue value(arguments[0], I);
    if (!value.exists()) return refuse(I, "object not found\n");
    Value* output = geoptar("output", I);
    if (!hasWriteMethod(output)) return refuse(I, "'output' have no Write method\n");
    processWriteOptions(I, arguments[0], fileName, "bin", nullptr, nullptr, nullptr);
    ValueRef nameValue(new StringValue(fileName));
    ValueRef word(new RWordValue(VunString("binary"), kBinaryWord));
    Value* methodArguments[3] = {arguments[0], nameValue.get(), word.get()};
    auto* instance = static_cast<ClassInstanceValue*>(output);
    Value* result = instance->runMethod("Write", 3, methodArguments);
    const VunString className = output->Type(0);
    if (result == nullptr) {
        I->vun_wrer("'%s' returned some unknown error\n", className.cs());
        return I->noValue;
    }
    result->release();
    I->wrin("object '%s' is written to '%s' as binary\n", fileName.cs(), className.cs());
    return I->noValue;
}

Value* folderWriteInText(VunOut& out, VunObjects* objects, Interpreter* I, const char* fileName,
                         bool& append, bool recursive, VunString format, VunString delimiter,
                         bool toObject, VunString path) {
    const auto writable = [](Value* value, VunObjectValue*, const VunString&) {
        return value->isTextWritable();
    };
    const auto write = [&](Value* value, const VunString& name) {
        if (!writeValue(out, value, name, format, delimiter, true, kStyleText)) return false;
        const VunString type = value->Type(0);
        I->wrin(append && !toObject ? "%s '%s' is appended to file '%s'\n"
                                    : "%s '%s' is written to file '%s'\n",
                type.cs(), name.cs(), fileName);
        append = true;
        return true;
    };
    return writeFolderObjects(objects, I, recursive, path, writable, write);
}

Value* cmdWriteText(int n, Value** arguments, Interpreter* I) {
    return cmdWriteShowText(n, arguments, I);
}

Value* cmdWriteShowText(int n, Value** arguments, Interpreter* I) {
    const bool append = geoptlar("append", I);
    const bool confirm = geoptlar("confirm", I);
    const bool recursive = geoptlar("recursive", I);
    bool header = geoptlar("header", I);
    Value* nameOption = geoptar("name", I);
    Value* delimiterOption = geoptar("delimiter", I);
    Value* fileOption = geoptar("file", I);
    Value* formatOption = geoptar("format", I);
    Value* output = geoptar("output", I);
    const bool toObject = output != nullptr && !isString(output);
    if (toObject && !hasWriteMethod(output)) return refuse(I, "'output' have no Write method\n");

    TextWrite w;
    if (!matchTextArguments(n, arguments, I, w)) return wrarer("");
    if (w.style == kStyleCsv) delimiterOption = csvDelimiter(I, delimiterOption);
    VunString delimiter = isString(delimiterOption) ? textOf(delimiterOption) : VunString("");
    ArgValue value(w.object, I);
    VunString objectName = ownName(w.object);
    if (isString(nameOption) && !textOf(nameOption).isEmpty()) objectName = textOf(nameOption);
    const VunString displayName = objectName;
    if (!value.exists()) return refuse(I, "object not found\n");
    if (objectName.isEmpty()) objectName = value->getDefName();
    if (w.cls == nullptr) w.cls = classOf(I, value->type());

    VunString format = isString(formatOption) ? textOf(formatOption) : VunString("");
    // A real applies its class's format itself, telling a format the user
    // set from the default, which gives way to the exact text in a file.
    if (format.isEmpty() && value->type() != VTReal) {
        const char* classFormat = getPtrToClassFormat(value.get(), I);
        if (classFormat != nullptr) format = VunString(classFormat);
    }
    VunString fileName = w.fileName;
    if (fileName.isEmpty() && isString(fileOption)) fileName = textOf(fileOption);
    if (fileName.isEmpty()) fileName = objectName;
    if (fileName.isEmpty()) fileName = typeLetter(value.get());
    if (fileName.isEmpty()) fileName = value->getDefFileName();
    fileName = withExtension(fileName, textExtension(value.get(), w.cls, w.style).cs());

    if (append) {
        if (!mayWrite(I, fileName, confirm, "Append?", " ", "append was canceled by user...\n"))
            return I->noValue;
        if (fileExists(fileName) && appendableText(I, fileName) <= 0) return nullptr;
    } else if (!mayWrite(I, fileName, confirm, "Overwrite?", "",
                         "overwrite was canceled by user...\n")) {
        return I->noValue;
    }

    // A table takes its output names and field formats for this write only;
    // its HTML form writes its header row with either the header or the
    // only option.
    TableValue* table = value->type() == VTTable ? static_cast<TableValue*>(value.get()) : nullptr;
    struct TableListsRelease {
        TableValue* table;
        ~TableListsRelease() {
            if (table == nullptr) return;
            table->freeNewColNames();
            table->freeFieldFmt();
        }
    } listsRelease{table};
    if (table != nullptr) {
        if (w.style == kStyleHtml) header = header || geoptlar("only", I);
        table->initNewColNames(geoptar("names", I));
        table->initFieldFmt(formatOption);
    }

    VunString text("");
    if (!writeTextOut(I, value.get(), w.style, toObject, text, fileName, append, recursive, header,
                      format, delimiter, objectName))
        return nullptr;
    if (toObject && !writeToObject(I, output, text, fileName)) return nullptr;
    warnNotCompressed(I, fileName);
    const VunString type = value->Type(0);
    if (value->type() == VTFolder) {
        const char* format2 =
            recursive ? (append ? "ALL objects of %s '%s' are appended to file '%s' recursively\n"
                                : "ALL objects of %s '%s' are written to file '%s' recursively\n")
                      : (append ? "ALL objects of %s '%s' are appended to file '%s'\n"
                                : "ALL objects of %s '%s' are written to file '%s'\n");
        I->wrin(format2, type.cs(), objectName.cs(), fileName.cs());
    } else {
        I->wrin(append ? "%s '%s' is appended to file '%s'\n" : "%s '%s' is written to file '%s'\n",
                type.cs(), displayName.cs(), fileName.cs());
    }
    return I->noValue;
}
