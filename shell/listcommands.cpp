// list, help, history and print: the informational shell commands.
#include <cstdio>
#include <vector>

#include "base/vunbitset.h"
#include "shell/commands.h"
#include "shell/commandsupport.h"
#include "shell/interpreter.h"
#include "shell/lineeditor.h"
#include "shell/redirection.h"
#include "shell/vunhelp.h"
#include "shell/vunsh.h"
#include "values/callframe.h"
#include "values/classvalues.h"
#include "values/foldervalue.h"
#include "values/objectlisting.h"
#include "values/scaner.h"
#include "values/stringvalues.h"
#include "values/userclassvalues.h"
#include "values/vunobjects.h"

using namespace cmd;

namespace {

// Both the size of the filter's mask and the bound `addClass` checks, so the codes a listing can
// select run from 0 to 899. The two must stay equal, or `qSetBit` could be given a bit outside the
// mask.
constexpr int kTypeCodes = 900;
constexpr int kMaxNamedObjects = 900;

// The interpreter's own shell comes first, then the global one. The result may still be null, so
// callers test it before use.
VUNShell* shellOf(Interpreter* I) { return I->shell != nullptr ? I->shell : Current_Shell; }

// The filter of a listing: type codes, a name pattern, named objects.
struct ListFilter {
    VunBitSet mask{kTypeCodes, 1};
    bool classGiven = false;
    VunString pattern;
    std::vector<VunObjectValue*> named;

    // The first class clears the whole mask and later ones add to it: codes 5 and 9 leave just
    // bits 5 and 9 set. A code out of range still counts as given, so 900 alone leaves no bit set.
    void addClass(int code) {
        if (!classGiven) {
            mask.setAll(false);
            classGiven = true;
        }
        if (code >= 0 && code < kTypeCodes) mask.qSetBit(code);
    }
    // The cast is unchecked, so the caller must have tested `isVariable`. Past 900 names, further
    // ones are dropped without a message.
    void addNamed(Value* variable) {
        if (static_cast<int>(named.size()) < kMaxNamedObjects)
            named.push_back(static_cast<VunObjectValue*>(variable));
    }
    // An empty pattern or name list goes on as null, meaning that this part of the filter was not
    // given.
    void list(IndexedVunObjects& table) {
        ::list(table, mask, pattern.isEmpty() ? nullptr : pattern.cs(),
               named.empty() ? nullptr : named.data(), static_cast<int>(named.size()));
    }
};

// One argument of "list" into the filter; `resolveUnknown`: a variable
// without a value is tried as a class plural and otherwise warned about
// (else it joins the named objects whatever its value).
void addToFilter(Value* argument, ListFilter& filter, bool resolveUnknown, Interpreter* I) {
    // There is one pattern, so a later string or function replaces an earlier one, while classes
    // and named objects add up.
    switch (argument->type()) {
    case VTString: filter.pattern = static_cast<StringValue*>(argument)->text(); return;
    case VTFunction: filter.pattern = argument->obj_name(false); return;
    case VTClass: filter.addClass(static_cast<ClassValue*>(argument)->typeCode); return;
    default: break;
    }
    if (!isVariable(argument)) return;
    ArgValue value(argument, I);
    if (value.exists() || !resolveUnknown) {
        filter.addNamed(argument);
        return;
    }
    const VunString& name = static_cast<VunObjectValue*>(argument)->name;
    VUNShell* shell = shellOf(I);
    ClassValue* found = nullptr;
    if (shell != nullptr && isClassPlural(name, shell->classes, found) && found != nullptr) {
        filter.addClass(found->typeCode);
        return;
    }
    I->warn("unknown object '%s'\n", name.cs());
}

}  // namespace

Value* cmdList(int n, Value** arguments, Interpreter* I) {
    if (n > 0) {
        ArgValue first(arguments[0], I);
        if (first.exists() && first->type() == VTFolder) return cmdListFolder(n, arguments, I);
    }
    // The arguments are resolved before the output is redirected and the pager starts.
    ListFilter filter;
    for (int k = 0; k < n; ++k) addToFilter(arguments[k], filter, true, I);
    OutputRedirection redirect(geoptar("output", I), I);
    PagerScope pager(I);
    filter.list(*currentTable(I));
    // Flushed while the pager and the redirection are still in place; their scopes end at the
    // return, the pager's first.
    flushOut();
    return I->noValue;
}

Value* cmdListFolder(int n, Value** arguments, Interpreter* I) {
    ArgValue first(n > 0 ? arguments[0] : nullptr, I);
    if (!first.exists() || first->type() != VTFolder) return wrarer("");
    auto* folder = static_cast<FolderValue*>(first.get());
    // A folder kept out of listings ends the command with no output and no error.
    if (!folder->inList) return I->noValue;
    ListFilter filter;
    // Argument 0 is the folder itself, so the filter starts at 1.
    for (int k = 1; k < n; ++k) addToFilter(arguments[k], filter, false, I);
    PagerScope pager(I);
    filter.list(*folder->table);
    flushOut();
    return I->noValue;
}

// Depth first, with one scan of the whole table for each class printed; a null parent selects the
// roots. A root stands at column 0, its child at 2, a grandchild at 4. A class whose parent is not
// reached is not printed either.
void list_classes(VUNShell* shell, UserClassValue* parent, int indent) {
    if (shell == nullptr || shell->objects == nullptr) return;
    IndexedVunObjects* table = shell->objects;
    for (int k = 0; k < table->count; ++k) {
        VunObjectValue* object = table->atObj(k);
        if (object == nullptr || object->type() != VTClass || !object->isUser()) continue;
        auto* cls = static_cast<UserClassValue*>(object);
        if (cls->parent != parent) continue;
        VunString line(indent, ' ');
        line += cls->name;
        line.appendf(32, " id=%d\n", cls->typeCode);
        out(line);
        list_classes(shell, cls, indent + 2);
    }
}

Value* cmdListClassTree(int, Value**, Interpreter* I) {
    OutputRedirection redirect(geoptar("output", I), I);
    list_classes(shellOf(I), nullptr, 0);
    flushOut();
    return I->noValue;
}

Value* cmdHelp(int n, Value** arguments, Interpreter* I) {
    VunString topic("");
    if (n > 0) {
        ArgValue value(arguments[0], I);
        if (value.exists() && value->type() == VTString)
            topic = static_cast<StringValue*>(value.get())->text();
    }
    const char* text = topic.cs();
    while (*text == ' ') ++text;
    // The rest of the statement is the topic, its trailing blanks aside;
    // one written as a string literal is the literal's text, as for any
    // string argument.
    const VunString written = VunString(text).trimmed();
    // Declared out here because `text` may point into it until `vunHelp` has run.
    VunString quoted;
    int end = 0;
    // A literal counts only when nothing but blanks follows it: "abc" gives abc, while "a" b stays
    // as written, quotes included.
    if ((written.readCString(end, &quoted) || written.readSingleQuoteString(end, &quoted)) &&
        VunString(written.cs() + end).trimmed().isEmpty())
        text = quoted.cs();
    else
        text = written.cs();
    VUNShell* shell = shellOf(I);
    vunHelp(text, manualCandidates(shell != nullptr ? shell->homeDir : VunString("")));
    return I->noValue;
}

Value* cmdHistory(int n, Value** arguments, Interpreter* I) {
    const bool numbered = geoptlar("number", I);
    const int count = HList != nullptr ? HList->count : 0;
    int start = 0;
    int last = 0;
    if (n == 1 && gefuar(0, arguments, n, I, "z", &last)) {
        start = count - last > 0 ? count - last : 0;
    } else if (n != 0) {
        return refuse(I, "wrong arguments in 'history'\n");
    }
    // Without a history list `count` is 0, so `HList` is not read here.
    for (int k = start; k < count; ++k) {
        VunString line("");
        // The number is the line's place in the whole history, counted from 1, even when only the
        // last lines are shown.
        if (numbered) {
            line.appendf(32, "%5d: ", k + 1);
        } else {
            line = " ";
        }
        line += HList->line(k);
        line += "\n";
        out(line);
    }
    flushOut();
    return I->noValue;
}

Value* cmdPrint(int n, Value** arguments, Interpreter* I) {
    PagerScope pager(I);
    for (int k = 0; k < n; ++k) {
        ArgValue value(arguments[k], I);
        // Each value is followed by a blank, the last one too. An argument with no value that is
        // no variable is passed over silently; with no arguments only the line end is printed.
        if (value.exists()) {
            value->print();
            out(" ");
        } else if (isVariable(arguments[k])) {
            I->vun_wrer("unknown word '%s'\n",
                        static_cast<VunObjectValue*>(arguments[k])->name.cs());
        }
    }
    out("\n");
    flushOut();
    return I->noValue;
}
