// The read command: a value of a class from a text file in a text style,
// the objects of a binary object file, and every object of a text object
// file whose objects begin with "#>" header lines.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "arrays/sarrayvalues.h"
#include "arrays/tablevalues.h"
#include "base/vundir.h"
#include "net/ftpurl.h"
#include "net/httpclient.h"
#include "shell/commands.h"
#include "shell/commandsupport.h"
#include "shell/interpreter.h"
#include "shell/lineeditor.h"
#include "shell/redirection.h"
#include "shell/vunbinio.h"
#include "shell/vunio.h"
#include "values/callframe.h"
#include "values/classvalues.h"
#include "values/preferencevalue.h"
#include "values/stringvalues.h"
#include "values/vunobjects.h"

using namespace cmd;

namespace {

constexpr int kXmlStyle = 6;
constexpr int kCsvStyle = 7;
constexpr int kExcelStyle = 8;
// Longest part of a file name shown in "file '%s' not found\n".
constexpr int kShownNameLength = 50;

bool isString(const Value* v) { return v != nullptr && v->type() == VTString; }

const VunString& textOf(Value* v) { return static_cast<StringValue*>(v)->text(); }

// The " Info> TYPE 'NAME' (size) is loaded" note. The size text scans the
// whole of a string value, so it is made only when the note is shown.
void noteLoaded(Interpreter* I, const VunString& type, const VunString& name, Value* value) {
    if (!I->isSwitchOn(ShellSwitch::Info)) return;
    I->wrin("%s '%s' %s is loaded\n", type.cs(), name.cs(), value->objInfo().cs());
}

// Writes `text` into a new private temporary file whose name goes to
// `name` (also when writing fails, so that the caller removes it); false
// when the file could not be made or written.
bool writeTempFile(const VunString& text, VunString& name) {
    name = getTmpFileName();
    if (name.isEmpty()) return false;
    const int fd = ::open(name.cs(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const char* bytes = text.cs();
    long left = text.length();
    bool ok = true;
    while (ok && left > 0) {
        const ssize_t written = ::write(fd, bytes, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR) continue;
        ok = written > 0;
        if (ok) {
            bytes += written;
            left -= written;
        }
    }
    return ::close(fd) == 0 && ok;
}

// Fetches the address `file` ("ftp://" or "http://") into a new temporary
// file and reports where it went; the file's name, or the null string when
// `file` is no address or the fetch failed (the fetch said why).
VunString fetchAddress(const VunString& file, Interpreter* I) {
    const bool ftp = urlIsURL(file.cs());
    if (!ftp && !file.startsWith(7, "http://")) return VunString();
    const VunString tmp = getTmpFileName();
    if (tmp.isEmpty()) return VunString();
    const bool fetched = ftp ? urlGetFile(file.cs(), tmp.cs()) : httpGetFile(file, tmp.cs());
    if (!fetched) {
        ::unlink(tmp.cs());
        return VunString();
    }
    I->wrin("URL '%s' saved to file '%s'\n", urlWithoutPassword(file).cs(), tmp.cs());
    return tmp;
}

// The file name as messages show it: no password of an address, and at
// most the first 50 characters.
VunString shownFileName(const VunString& file) {
    const VunString named = VunDir::isUrl(file) ? urlWithoutPassword(file) : file;
    return VunString(named.cs(),
                     named.length() < kShownNameLength ? named.length() : kShownNameLength);
}

// Whether `file` names a pipe.
bool isNamedPipe(const VunString& file) {
    struct stat info;
    return ::stat(file.cs(), &info) == 0 && S_ISFIFO(info.st_mode);
}

// Reports why the input `in` on `file` gives no value: it names no regular
// file or pipe, or a line passed the line-length cap. False when neither.
bool inputRefused(VunIn& in, const VunString& file, Interpreter* I) {
    if (in.notAFile) {
        I->vun_wrer("file '%s' is not a regular file\n", shownFileName(file).cs());
        return true;
    }
    if (in.lineTooLong) {
        I->vun_wrer("file '%s' has a line longer than %d bytes (VUN_MAX_LINE)\n",
                    shownFileName(file).cs(), in.maxLine);
        return true;
    }
    return false;
}

// What the arguments of the text form give.
struct TextReadArguments {
    ClassValue* cls = nullptr;
    int style = 0;
    VunString file;
    bool hasFile = false;
};

// Sorts the arguments of the text form out: a class first and then a style
// word, a file name or both in either order (missing optional arguments
// arrive as values of type 0), or a style word and a file name with the
// table class. False when they fit neither form.
bool textReadArguments(int n, Value** arguments, Interpreter* I, TextReadArguments& a) {
    PreferenceValue* styles = stylePreference(I);
    if (styles != nullptr) a.style = styles->current();
    int k = 0;
    if (n > 0) {
        ArgValue first(arguments[0], I);
        if (first.exists() && first->type() == VTClass) {
            a.cls = static_cast<ClassValue*>(first.get());
            k = 1;
        }
    }
    const bool classForm = k == 1;
    bool hasStyle = false;
    for (; k < n; ++k) {
        ArgValue v(arguments[k], I);
        if (!v.exists()) continue;
        const int word = styleWord(v.get(), styles);
        if (word >= 0 && !hasStyle) {
            a.style = word;
            hasStyle = true;
        } else if (isString(v.get()) && !a.hasFile) {
            a.file = textOf(v.get());
            a.hasFile = true;
        } else {
            return false;
        }
    }
    if (classForm) return true;
    a.cls = classOf(I, VTTable);
    return hasStyle && a.hasFile && a.cls != nullptr;
}

// The file a value of `cls` is read from when no name was given: its
// one-letter type code (when it is a letter between 'A' and 'z') and, for a
// table, the extension of the style, for anything else "." and the class's
// short name.
VunString defaultFileName(Value* value, ClassValue* cls, int style) {
    VunString name("");
    const int letter = value->type() % 256;
    if (letter >= 'A' && letter <= 'z') name.append(static_cast<char>(letter));
    if (value->type() == VTTable) {
        static const char* const kExtensions[] = {".col", ".col", ".dat", ".htm",
                                                  ".xml", ".csv", ".xls"};
        if (style >= 2 && style <= 8) {
            name += kExtensions[style - 2];
        } else {
            name += ".";
            name += cls->shortName;
        }
        return name;
    }
    name += ".";
    name += cls->shortName;
    return name;
}

// The name a value read from `file` gets when neither the option nor the
// text gave one.
VunString nameFromFile(Value* value, const VunString& file, bool temporary) {
    if (temporary || file == value->getDefFileName()) return value->getDefName();
    VunString bare = VunDir::fileNameSplit(file);
    if (bare.isEmpty() || (bare[0] >= '0' && bare[0] <= '9')) return value->getDefName();
    return bare;
}

// Every '.' of `name` made '_': a name read from a file never reaches into
// a folder.
VunString withoutDots(const VunString& name) {
    VunString plain("");
    for (int i = 0; i < name.length(); ++i) plain.append(name[i] == '.' ? '_' : name[i]);
    return plain;
}

// Stores `value` in the variable `name` of the current folder (a local of
// the running script function first). An empty name names no variable:
// nothing is stored. False when nothing was stored.
bool storeVariable(Value* value, const VunString& name, Interpreter* I) {
    return !name.isEmpty() && currentTable(I)->addUpdateVariableLocal(I, name.cs(), value, false,
                                                                      true, false) != nullptr;
}

// Stores a class value read in the xml style under `name` in the current
// folder: inserted when the name is free, assigned when it names a
// variable. False after "name '%s' is busy\n" (`busy` set) or when the
// variable refused the value.
bool storeClassValue(Value* value, const VunString& name, Interpreter* I, bool& busy) {
    VunObjects* table = currentTable(I);
    VunObjectValue* present = table->atObj(name.cs(), false);
    if (present == nullptr) {
        auto* object = static_cast<VunObjectValue*>(value);
        object->name = name;
        table->Insert(object);
        return true;
    }
    if (isVariable(present)) return present->setValue(value, I);
    I->vun_wrer("name '%s' is busy\n", name.cs());
    busy = true;
    return false;
}

}  // namespace

Value* cmdReadText(int n, Value** arguments, Interpreter* I) {
    const bool header = geoptlar("header", I);
    const bool unzip = geoptlar("unzip", I);
    TextReadArguments a;
    if (!textReadArguments(n, arguments, I, a)) return wrarer("");

    Value* input = geoptar("input", I);
    Value* delimiterOption = geoptar("delimiter", I);
    if (a.style == kCsvStyle) delimiterOption = csvDelimiter(I, delimiterOption);
    bool regexp = false;
    VunString delimiter;
    if (isString(delimiterOption)) {
        regexp = static_cast<StringValue*>(delimiterOption)->isRegexp();
        delimiter = textOf(delimiterOption);
        if (delimiter.isEmpty()) delimiter = systemText(I, "delimiter", " \t");
    }

    Value* made = a.cls->makeInstance(I, 0, a.style);
    if (made == nullptr) {
        I->vun_wrer("can not find default constructor for '%s'\n", a.cls->name.cs());
        return nullptr;
    }
    ValueRef value(made);

    // A temporary file goes on every way out.
    RemovedFiles removed;
    bool temporary = false;
    VunString file = a.file;
    if (!a.hasFile) {
        if (isString(input)) {
            VunString tmp;
            temporary = true;
            const bool written = writeTempFile(textOf(input), tmp);
            removed.add(tmp);
            if (!written) return refuse(I, "IO error\n");
            file = tmp;
        } else if (made->type() == VTString) {
            file = made->getDefFileName();
        } else {
            file = defaultFileName(made, a.cls, a.style);
        }
    } else if (const VunString fetched = fetchAddress(file, I); !fetched.isNull()) {
        // A failed fetch leaves the address to be tried as a file name.
        file = fetched;
        temporary = true;
        removed.add(fetched);
    }

    Value* nameOption = geoptar("name", I);
    if (!isString(nameOption)) return refuse(I, "wrong optional argument 'name'\n");
    VunString name = textOf(nameOption).isNull() ? VunString("") : textOf(nameOption);

    // A table takes the column types of the `types` option for this read.
    TableValue* table = made->type() == VTTable ? static_cast<TableValue*>(made) : nullptr;
    if (table != nullptr) {
        VunString refused;
        if (!table->initColTypes(geoptar("types", I), refused)) {
            I->vun_wrer("'%s' in 'types' names no column class; the accepted words are %s\n",
                        refused.cs(), kColumnClassNames);
            return nullptr;
        }
    }
    struct ColumnTypesRelease {
        TableValue* table;
        ~ColumnTypesRelease() {
            if (table != nullptr) table->freeColTypes();
        }
    } typesRelease{table};

    bool read = false;
    if (table != nullptr && a.style == kExcelStyle) {
        // A spreadsheet is binary: its reader loads the file itself.
        read = table->fromExcel(name.cs(), file.cs());
    } else if (a.style == kXmlStyle && isNamedPipe(file)) {
        // A document is read whole: a pipe would hold the read until some
        // writer came, as XmlDocument refuses it at once, so does this.
        I->vun_wrer("XML file '%s' is not a regular file\n", shownFileName(file).cs());
        return nullptr;
    } else {
        VunIn in(file.cs(), 0, unzip);
        // A file that failed to decompress (the decoder said why) is not
        // handed to the reader.
        if (in.unzipFailed) return refuse(I, "can not read object\n");
        if (inputRefused(in, file, I)) return nullptr;
        if (in.fd < 0) {
            // An address whose fetch failed shows no password.
            I->vun_wrer("file '%s' not found\n", shownFileName(file).cs());
            return nullptr;
        }
        const bool classFlag = (a.cls->flags() & kFlagEditedClass) != 0;
        const char* delimiterText = delimiter.isNull() ? nullptr : delimiter.cs();
        const RWStyle style = static_cast<RWStyle>(a.style);
        read = regexp ? made->fromTextReg(I, in, name, delimiterText, classFlag, style, header)
                      : made->fromText(I, in, name, delimiterText, classFlag, style, header);
        // What was read before an overlong line is not the file's value.
        if (inputRefused(in, file, I)) read = false;
    }
    if (name.isEmpty()) name = nameFromFile(made, file, temporary);
    removed.removeAll();
    if (!read) return refuse(I, "can not read object\n");

    if (made->type() == VTFunction) return I->noValue;  // it registered itself
    bool stored = false;
    if (made->type() == VTClass) {
        if (a.style != kXmlStyle) return I->noValue;
        bool busy = false;
        stored = storeClassValue(made, name, I, busy);
        if (busy) return I->noValue;
    } else {
        name = withoutDots(name);
        stored = storeVariable(made, name, I);
    }
    const VunString type = made->Type(0);
    if (stored || made->isUser()) {
        noteLoaded(I, type, name, made);
    } else {
        I->vun_wrer("%s '%s' is not loaded\n", type.cs(), name.cs());
    }
    return I->noValue;
}

// ---- binary object files and text object files ----

namespace {

constexpr int kTextStyle = 2;

bool isStringArray(const Value* v) { return v != nullptr && v->type() == VTSarray; }

// Element `i` of a string array; empty outside it.
VunString elementOf(Value* array, int i) {
    auto* texts = static_cast<SarrayValue*>(array);
    if (i < 0 || i >= texts->size(0, 0) || texts->text(i).isNull()) return VunString("");
    return texts->text(i);
}

// Whether to store a value read under a name the current folder holds
// already.
enum class Confirmation { Store, Skip };

// Asks before `value` replaces the object `name` of the current folder
// while `asking` is on: an empty answer or "y" stores, "n" skips, "a" (with
// `offerAll`) stores and stops the questions, anything else is the new
// `name`.
Confirmation confirmStore(Value* value, VunString& name, bool offerAll, bool& asking,
                          Interpreter* I) {
    if (!asking || currentTable(I)->existObject(name.cs(), false) == nullptr)
        return Confirmation::Store;
    const VunString type = value->Type(0);
    VunString question(" Warning: ");
    question += type;
    question += " '";
    question += name;
    question += offerAll ? "' already exists. Overload? (y/n/a/new_name) "
                         : "' already exists. Overload? (y/n/new_name) ";
    const VunString answer =
        readline(question.cs(), 0, VunString(""), "", false, nullptr, false, true, false);
    if (answer.isEmpty() || answer == "y") return Confirmation::Store;
    if (answer == "n") {
        I->wrin("loading of %s '%s' canseled by user\n", type.cs(), name.cs());
        return Confirmation::Skip;
    }
    if (offerAll && answer == "a") {
        asking = false;
        return Confirmation::Store;
    }
    name = answer;
    return Confirmation::Store;
}

// Stores an object read from a binary object file under `name`: a function
// (filed under `stored` while it was read) is renamed, any other value
// becomes a variable. Reports the loaded line, or the error line when
// storing failed unless `alwaysLoaded`. False when storing failed.
bool storeObject(Value* value, const VunString& stored, const VunString& name, bool alwaysLoaded,
                 Interpreter* I) {
    bool ok = false;
    if (value->type() == VTFunction) {
        ok = name == stored || currentTable(I)->rename(stored.cs(), name.cs(), I);
    } else {
        ok = storeVariable(value, name, I);
    }
    const VunString type = value->Type(0);
    if (ok || alwaysLoaded) {
        noteLoaded(I, type, name, value);
    } else {
        I->vun_wrer("%s '%s' is not loaded\n", type.cs(), name.cs());
    }
    return ok;
}

// A string option of the binary form, or the string of argument `k` when
// the option is empty; false after "wrong optinal argument '<option>'\n"
// when the option is neither a string nor a string array or that argument
// is not a string. A string-array option stays in `option`.
bool nameOption(const char* word, int k, int n, Value** arguments, Interpreter* I, Value*& option,
                VunString& text) {
    option = geoptar(word, I);
    const bool fits = isString(option) || isStringArray(option);
    if (fits && isString(option)) text = textOf(option).isNull() ? VunString("") : textOf(option);
    if (fits && isString(option) && text.isEmpty() && k < n) {
        ArgValue argument(arguments[k], I);
        if (isString(argument.get())) {
            text = textOf(argument.get());
            return true;
        }
    } else if (fits) {
        return true;
    }
    I->vun_wrer("wrong optinal argument '%s'\n", word);
    return false;
}

// The file the binary form reads: a temporary copy of the `input` text (or
// of the string variable it names), else the first argument. False after a
// message.
bool binaryFileName(int n, Value** arguments, Interpreter* I, RemovedFiles& removed,
                    VunString& file) {
    Value* input = geoptar("input", I);
    if (isString(input) && !textOf(input).isEmpty()) {
        VunString content = textOf(input);
        Value* variable = currentTable(I)->getVariable(content.cs(), I);
        Value* held = variable != nullptr ? variable->getValue(I) : nullptr;
        if (isString(held)) content = textOf(held);
        const bool written = writeTempFile(content, file);
        removed.add(file);
        if (!written) {
            I->vun_wrer("IO error\n");
            return false;
        }
        return true;
    }
    if (n == 0) {
        wrarer("");
        return false;
    }
    ArgValue first(arguments[0], I);
    if (isString(first.get())) {
        file = textOf(first.get());
        return true;
    }
    if (first.exists()) {
        I->vun_wrer("file name expected\n");
    } else {
        wrarer("");
    }
    return false;
}

}  // namespace

Value* cmdReadBinary(int n, Value** arguments, Interpreter* I) {
    if (geoptlar("all", I)) return cmdReadTextAll(n, arguments, I);
    bool asking = geoptlar("confirm", I);
    RemovedFiles removed;
    VunString file;
    if (!binaryFileName(n, arguments, I, removed, file)) return nullptr;
    Value* objects = nullptr;
    VunString objectName;
    if (!nameOption("object", 1, n, arguments, I, objects, objectName)) return nullptr;
    Value* names = nullptr;
    VunString newName;
    if (!nameOption("name", 2, n, arguments, I, names, newName)) return nullptr;

    VunBinaryFile bin(file.cs(), kBinaryReadOnly, I);
    if (bin.descriptor < 0) return nullptr;

    if (isStringArray(objects)) {
        const int count = objects->size(0, 0);
        for (int j = 0; j < count; ++j) {
            const VunString stored = elementOf(objects, j);
            ValueRef value(bin.readObject(stored.cs()));
            if (value.get() == nullptr) return refuse(I, "error reading object\n");
            VunString name = stored;
            if (isStringArray(names) && !elementOf(names, j).isEmpty()) name = elementOf(names, j);
            if (confirmStore(value.get(), name, true, asking, I) == Confirmation::Skip) continue;
            storeObject(value.get(), stored, name, false, I);
        }
        return I->noValue;
    }
    if (!objectName.isEmpty()) {
        ValueRef value(bin.readObject(objectName.cs()));
        if (value.get() == nullptr) return refuse(I, "while reading object\n");
        VunString name = !newName.isEmpty() ? newName : objectName;
        if (confirmStore(value.get(), name, false, asking, I) == Confirmation::Skip)
            return I->noValue;
        storeObject(value.get(), objectName, name, true, I);
        return I->noValue;
    }
    for (int i = 0; i < bin.directory.count; ++i) {
        const VunString stored(bin.directory.entry(i).name);
        ValueRef value(bin.readObject(stored.cs()));
        if (value.get() == nullptr) return refuse(I, "while reading object\n");
        VunString name = stored;
        if (isStringArray(names) && !elementOf(names, i).isEmpty()) name = elementOf(names, i);
        if (!newName.isEmpty()) {
            // One name names one object.
            if (i > 0) return refuse(I, "wrong 'name' parameter\n");
            name = newName;
        }
        if (confirmStore(value.get(), name, true, asking, I) == Confirmation::Skip) continue;
        storeObject(value.get(), stored, name, false, I);
    }
    return I->noValue;
}

Value* cmdReadTextAll(int n, Value** arguments, Interpreter* I) {
    RemovedFiles removed;
    VunString file;
    ArgValue first(n > 0 ? arguments[0] : nullptr, I);
    Value* input = geoptar("input", I);
    if (isString(first.get())) {
        file = textOf(first.get());
    } else if (isString(input) && !textOf(input).isEmpty()) {
        const bool written = writeTempFile(textOf(input), file);
        removed.add(file);
        if (!written) return refuse(I, "IO error\n");
    } else {
        return refuse(I, "wrong file name\n");
    }
    Value* delimiterOption = geoptar("delimiter", I);
    VunString delimiter = isString(delimiterOption) ? textOf(delimiterOption) : VunString("");
    if (delimiter.isEmpty()) delimiter = systemText(I, "delimiter", " \t");
    bool asking = geoptlar("confirm", I);

    VunIn in(file.cs(), 0, true);
    if (inputRefused(in, file, I) || in.fd < 0) return refuse(I, "can not read object\n");
    for (;;) {
        VunString line;
        if (in.readString(line, true, false, false)) {
            // A line that is not a header: an empty one ends the objects.
            if (line.isEmpty()) return I->noValue;
            return refuse(I, "wrong VUN text file format\n");
        }
        if (inputRefused(in, file, I)) return refuse(I, "can not read object\n");
        if (line.length() < 3 || line[0] != '#' || line[1] != '>') return I->noValue;
        ClassValue* cls = classOf(I, static_cast<unsigned char>(line[2]));
        if (cls == nullptr) {
            VunString whole;
            in.readString(whole, false, false, false);
            I->vun_wrer("unknown object type '%s'\n", whole.cs());
            return nullptr;
        }
        Value* made = cls->makeInstance(I, 0, 0);
        if (made == nullptr) return refuse(I, "can not read object\n");
        ValueRef value(made);
        VunString name("");
        if (!made->fromText(I, in, name, delimiter.cs(), true, static_cast<RWStyle>(kTextStyle),
                            true) ||
            inputRefused(in, file, I))
            return refuse(I, "can not read object\n");
        if (name.isEmpty()) name = made->getDefName();
        if (confirmStore(made, name, true, asking, I) == Confirmation::Skip) continue;
        const bool stored = storeVariable(made, name, I);
        const VunString type = made->Type(0);
        if (stored || made->isUser()) {
            I->wrin("%s '%s' is loaded\n", type.cs(), name.cs());
        } else {
            I->vun_wrer("%s '%s' is not loaded\n", type.cs(), name.cs());
        }
    }
}
