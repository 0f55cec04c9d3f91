// The show command family: values in a display style, the call stack, the
// version line, the history, a table's indexes, the objects of a binary
// object file, the subclasses of a class, the prompt help of a function and
// the current directory.
#include <memory>

#include "arrays/tablevalues.h"
#include "base/secretmask.h"
#include "shell/commands.h"
#include "shell/commandsupport.h"
#include "shell/interpreter.h"
#include "shell/redirection.h"
#include "shell/valueprinters.h"
#include "shell/vunbinio.h"
#include "shell/vunio.h"
#include "shell/vunsh.h"
#include "values/callframe.h"
#include "values/classinstancevalues.h"
#include "values/classvalues.h"
#include "values/foldervalue.h"
#include "values/functionvalues.h"
#include "values/preferencevalue.h"
#include "values/stringvalues.h"
#include "values/userclassvalues.h"
#include "values/vunobjects.h"
#include "values/wordvalues.h"

using namespace cmd;

namespace {

// A type code without a class gives an empty name, so the mismatch warning in showArgument still
// has a string to print.
VunString className(Interpreter* I, int type) {
    ClassValue* cls = classOf(I, type);
    return cls != nullptr ? cls->name : VunString("");
}

// What the general form works with besides its arguments.
struct ShowSettings {
    VunString format;  // explicit, else the last class format met
    bool explicitFormat = false;
    VunString delimiter;
    bool hasDelimiter = false;
    bool header = false;
    // Stays 2 when there is no style preference and no style word. The value 0 makes showArgument
    // take the default style of the value it shows.
    int style = 2;
    int expectedType = 0;  // 0: none
};

// The delimiter of step 6 of the general form.
void chooseDelimiter(Interpreter* I, ShowSettings& s) {
    constexpr int kCsvStyle = 7;
    // The style decides where the delimiter comes from, so cmdShow calls this only after its style
    // words are applied. Style 7 reads the system value, any other style the "delimiter" option.
    Value* v = s.style == kCsvStyle ? systemValue(I, "table.options.csv_delimiter")
                                    : geoptar("delimiter", I);
    s.hasDelimiter = v != nullptr && v->type() == VTString;
    if (s.hasDelimiter) s.delimiter = static_cast<StringValue*>(v)->text();
}

// What a writer writes, gathered to be masked before it is shown.
class GatheredOut : public VunOut {
public:
    int write(const void* bytes, int count) override {
        // The length is passed on because the bytes need not end in a NUL.
        text += VunString(static_cast<const char*>(bytes), count);
        // The full count is reported back, so a writer that checks it sees a complete write.
        return count;
    }
    int write(char c) override {
        text.append(c);
        return 1;
    }
    VunString text = VunString("");
};

// Shows one argument; false when its writer failed (the rest is skipped).
bool showArgument(Interpreter* I, Value* argument, PreferenceValue* styles, ShowSettings& s) {
    ArgValue value(argument, I);
    // cmdShow has already applied the style words in its first pass. Returning true skips the word
    // here and lets the loop go on to the next argument.
    if (styleWord(value.get(), styles) >= 0) return true;
    bool ok = true;
    if (value.exists()) {
        Value* v = value.get();
        // An explicit format holds for the whole call. Otherwise a class format found here stays
        // in `s`, so a later argument whose class has none is shown with it too.
        if (!s.explicitFormat) {
            const char* classFormat = getPtrToClassFormat(v, I);
            if (classFormat != nullptr) s.format = VunString(classFormat);
        }
        const VunString name = argument->obj_name(false);
        // A mismatch only warns; the value is still shown.
        if (s.expectedType != 0 && s.expectedType != v->type()) {
            I->warn("argument type mismatch ['%s' vs '%s']\n", className(I, s.expectedType).cs(),
                    className(I, v->type()).cs());
        }
        // A table takes the "names" and "format" string arrays as its
        // column names and field formats for this display only.
        TableValue* table = v->type() == VTTable ? static_cast<TableValue*>(v) : nullptr;
        if (table != nullptr) {
            Value* names = geoptar("names", I);
            Value* formats = geoptar("format", I);
            if (names != nullptr && names->type() == VTSarray) table->initNewColNames(names);
            if (formats != nullptr && formats->type() == VTSarray) table->initFieldFmt(formats);
        }
        // The default style is stored in the shared settings, so once it is nonzero the later
        // arguments of the same call use it as well.
        if (s.style == 0) s.style = static_cast<int>(v->default_style());
        const char* format = s.format.isEmpty() ? nullptr : s.format.cs();
        const char* delimiter = s.hasDelimiter ? s.delimiter.cs() : nullptr;
        if (dynamic_cast<ClassInstanceValue*>(v) != nullptr) {
            // An object shows the text of its fields, a password in one (a
            // file named by an address with its login) masked as print
            // masks it: the screen's form, while the field keeps its text.
            GatheredOut gathered;
            // The whole output is gathered before masking, so a secret that the writer emits in
            // several pieces is seen as one text.
            ok = v->write(gathered, name.cs(), format, delimiter, s.header,
                          static_cast<RWStyle>(s.style));
            const VunString text = maskSecrets(gathered.text);
            if (text.length() > 0) writeToStream(vunout, text.cs(), text.length());
        } else {
            ok = v->write(vunout, name.cs(), format, delimiter, s.header,
                          static_cast<RWStyle>(s.style));
        }
        // The names and formats were set on the table itself, not on a copy, so they are removed
        // here even when the write failed. Left in place, they would carry over into later
        // displays of the table.
        if (table != nullptr) {
            table->freeNewColNames();
            table->freeFieldFmt();
        }
    } else if (isVariable(argument)) {
        // `ok` stays true on this path, so an unknown word does not stop the arguments after it
        // from being shown.
        out("\n");
        I->vun_wrer("unknown word '%s'\n", static_cast<VunObjectValue*>(argument)->name.cs());
    }
    out("\n");
    return ok;
}

// The printable forms of `n` values joined by ",".
VunString argumentList(int n, Value** values) {
    VunString list("");
    // A null value leaves its place empty but keeps the comma, so later arguments stay in
    // position: 1, null, 3 gives "1,,3".
    for (int k = 0; k < n; ++k) {
        if (k > 0) list += ",";
        if (values[k] != nullptr) list += values[k]->asString(nullptr, nullptr);
    }
    return list;
}

}  // namespace

// Works in two passes: the first applies the style words and counts the other arguments, the
// second shows them. A style word therefore also affects values to its left, and the last one
// wins.
Value* cmdShow(int n, Value** arguments, Interpreter* I) {
    ShowSettings s;
    s.header = geoptlar("header", I);
    Value* format = geoptar("format", I);
    // Only a string is taken as the general format. A string array under the same option is left
    // for showArgument, which uses it as a table's field formats.
    if (format != nullptr && format->type() == VTString) {
        s.format = static_cast<StringValue*>(format)->text();
        // An empty format string counts as none given, so class formats still apply.
        s.explicitFormat = !s.format.isEmpty();
    }
    // Locals are destroyed in reverse order, so the pager scope ends before the redirection does.
    OutputRedirection redirect(geoptar("output", I), I);
    PagerScope pager(I);

    PreferenceValue* styles = stylePreference(I);
    if (styles != nullptr) s.style = styles->current();
    int counted = 0;
    for (int k = 0; k < n; ++k) {
        ArgValue value(arguments[k], I);
        const int word = styleWord(value.get(), styles);
        if (word >= 0) {
            s.style = word;
        } else {
            ++counted;
        }
    }
    int first = 0;
    // A leading class is a type filter only when another value follows it. Style words are not
    // counted, so a class with just a style word is shown as a value itself.
    if (counted >= 2 && arguments[0]->type() == VTClass) {
        auto* cls = static_cast<ClassValue*>(arguments[0]);
        if (cls->typeCode == VTFunction) return cmdShowFunction(n, arguments, I);
        s.expectedType = cls->typeCode;
        first = 1;
    }
    chooseDelimiter(I, s);
    for (int k = first; k < n; ++k)
        if (!showArgument(I, arguments[k], styles, s)) break;
    flushOut();
    return I->noValue;
}

Value* cmdShow_stk(int, Value**, Interpreter* I) {
    OutputRedirection redirect(geoptar("output", I), I);
    VunStack<Value*>* calls = I->callStack;
    VunStack<Value*>* locals = I->localStack;
    // Starts at the end of the local stack and moves down as the calls are walked from newest to
    // oldest.
    int position = locals->count;
    for (int k = calls->count - 1, number = 1; k >= 0; --k, ++number) {
        Value* callable = calls->items[k];
        VunString list;
        // Any other callable prints an empty list and leaves `position` where it is.
        if (callable->isUser() && callable->type() == VTFunction) {
            auto* f = static_cast<UserFunctionValue*>(callable);
            const int params = f->paramCount();
            // Going up the stack, a call's slots are its captured values, its parameters, then its
            // locals. With 10 slots, 2 parameters, 3 locals and 1 captured value, the arguments
            // start at 10 - 5 = 5, and the caller's slots end at 5 - 1 = 4.
            position -= params + static_cast<int>(f->locals.size());
            // Every argument is shown, however many there are.
            if (position >= 0) list = argumentList(params, locals->items + position);
            position -= f->captured != nullptr ? static_cast<int>(f->captured->size()) : 0;
        }
        VunString line("");
        line.appendf(64, "#%d ", number);
        line += func_name(callable);
        line += " (";
        line += list;
        line += ")\n";
        out(line);
    }
    return I->noValue;
}

Value* cmdShow_ver(int, Value**, Interpreter* I) {
    out(versionLine());
    return I->noValue;
}

Value* cmdShowHistory(int n, Value** arguments, Interpreter* I) {
    // The first argument is dropped before cmdHistory gets the rest: n = 3 passes 2 values from
    // arguments + 1. With n = 0 the count stays 0 instead of becoming -1.
    return cmdHistory(n > 0 ? n - 1 : 0, n > 0 ? arguments + 1 : arguments, I);
}

Value* cmdShow_ind(int n, Value** arguments, Interpreter* I) {
    Value* v = n == 2 && arguments[1] != nullptr ? arguments[1]->getValue(I) : nullptr;
    if (v == nullptr || v->type() != VTTable) return refuse(I, "wrong arguments in 'show index'\n");
    auto* table = static_cast<TableValue*>(v);
    VunString names("");
    for (int c = 1; c <= table->numCols(); ++c) {
        // get_index counts columns from 0 while colName counts them from 1, hence the c - 1.
        if (table->get_index(c - 1) == nullptr) continue;
        names += table->colName(c);
        names += " ";
    }
    names += "\n";
    out(names);
    return I->noValue;
}

Value* cmdListObjects(int n, Value** arguments, Interpreter* I) {
    VunString file;
    int word = 0;
    // The arguments are tried as a lone string first, then as a string with a word; `word` stays 0
    // in the first form.
    if (!gefuar(1, arguments, n, I, "s", &file) && !gefuar(1, arguments, n, I, "sw", &file, &word))
        return wrarer("");
    VunBinaryFile binary(file.cs(), 0, I);
    if (binary.descriptor < 0) return nullptr;
    ValueRef listing(binary.list(nullptr));
    if (!listing) return nullptr;
    PagerScope pager(I);
    constexpr int kMuteWord = 410;
    // The listing is built even when this word is given, so a file that cannot be listed still
    // returns null; only the printing is left out.
    if (word != kMuteWord) listing->show("", nullptr, nullptr, false);
    out("\n");
    flushOut();
    return I->noValue;
}

namespace {

// The class named by the second argument: a string looked up in the
// global table, else a class object itself; null when neither.
ClassValue* classArgument(Value* argument, Interpreter* I) {
    ArgValue value(argument, I);
    Value* v = value.get();
    if (v != nullptr && v->type() == VTString) {
        const VunString& name = static_cast<StringValue*>(v)->text();
        v = I->objects->existObject(name.cs(), true);
        // An entry that is not a class itself is read for its value, so the name of a variable
        // holding a class works too.
        if (v != nullptr && v->type() != VTClass) v = v->getValue(I);
    }
    if (v == nullptr && argument->type() == VTClass) v = argument;
    return v != nullptr && v->type() == VTClass ? static_cast<ClassValue*>(v) : nullptr;
}

}  // namespace

Value* cmdShowClass(int n, Value** arguments, Interpreter* I) {
    const bool all = geoptlar("all", I);
    if (n < 2) return refuse(I, "class name missed\n");
    ClassValue* cls = classArgument(arguments[1], I);
    if (cls == nullptr) return wrarer("");
    OutputRedirection redirect(geoptar("output", I), I);
    PagerScope pager(I);
    cls->showing(true);
    if (all) {
        // One flag is shared by the whole recursion, so the "Children:" heading appears once,
        // before the first subclass, and not at all when there is none.
        bool shown = false;
        showChilds(I->objects, cls->name, "", shown, "    ", I);
    }
    flushOut();
    return I->noValue;
}

void showChilds(VunObjects* table, const VunString& parent, const VunString& prefix, bool& shown,
                const VunString& indent, Interpreter* I) {
    table->complete();
    for (int k = 0; k < table->count; ++k) {
        VunObjectValue* object = table->atObj(k);
        if (object == nullptr) continue;
        Value* v = object->getValue(I);
        if (v == nullptr) continue;
        if (v->type() == VTFolder) {
            auto* folder = static_cast<FolderValue*>(v);
            const VunString inner = prefix.isEmpty() ? folder->name : prefix + "." + folder->name;
            // The indent is passed unchanged because a folder only lengthens the prefix: "a" with
            // folder "b" gives "a.b".
            showChilds(folder->table, parent, inner, shown, indent, I);
            continue;
        }
        if (v->type() != VTClass || !v->isUser()) continue;
        auto* cls = static_cast<UserClassValue*>(v);
        // Parents are matched by their bare name, without any folder prefix.
        if (cls->parent == nullptr || cls->parent->name != parent) continue;
        if (!shown) {
            out("  Children: \n");
            shown = true;
        }
        VunString line = indent + prefix;
        if (!prefix.isEmpty()) line += ".";
        line += cls->name;
        line += "\n";
        out(line);
        // The search for the next generation starts again from the global table with an empty
        // prefix, since a subclass may sit in a different folder from its parent. Two more spaces
        // of indent show the depth.
        showChilds(I->objects, cls->name, "", shown, indent + "  ", I);
    }
}

Value* cmdShowFunction(int n, Value** arguments, Interpreter* I) {
    if (n < 2) return refuse(I, "function name missed\n");
    ArgValue value(arguments[1], I);
    Value* v = value.get();
    if (v != nullptr && v->type() == VTString) {
        // The entry found is used as it is, without reading a value through it, so the type check
        // below refuses a name whose entry is not itself a function.
        v = I->objects->existObject(static_cast<StringValue*>(v)->text().cs(), true);
        if (v == nullptr) return wrarer("");
    }
    if (v == nullptr || v->type() != VTFunction) return wrarer("");
    out(v->HintString());
    out("\n");
    flushOut();
    return I->noValue;
}

Value* cmdShowDir(int, Value**, Interpreter* I) {
    // The interpreter's own shell comes first, then the current one; with neither, just an empty
    // line is printed.
    VUNShell* shell = I->shell != nullptr ? I->shell : Current_Shell;
    out(shell != nullptr ? shell->currentDir : VunString(""));
    out("\n");
    flushOut();
    return I->noValue;
}
