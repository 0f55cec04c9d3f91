// Completion hints: names of objects, members and files for the text before
// the cursor, and the argument hints of functions and commands.
#include "shell/completion.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "arrays/sarrayvalues.h"
#include "base/collect.h"
#include "base/vunbitset.h"
#include "base/vundir.h"
#include "io/readdirectory.h"
#include "language/liteparser.h"
#include "shell/interpreter.h"
#include "shell/lineeditor.h"
#include "shell/vunio.h"
#include "shell/vunsh.h"
#include "values/classvalues.h"
#include "values/foldervalue.h"
#include "values/objectlisting.h"
#include "values/vunobjects.h"
#include "values/wordvalues.h"

namespace {

constexpr char kNothing[] = "$";

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isLetterOrDigit(char c) { return isLetter(c) || (c >= '0' && c <= '9'); }
// The characters of a completed word.
bool isWordChar(char c) { return isLetterOrDigit(c) || c == '_'; }
// The characters of the expression before a '.' or a double quote.
bool isPathChar(char c) { return isWordChar(c) || c == '.' || c == '[' || c == ']'; }

// The start of the run of characters passing `test` that ends at `end`.
int runStart(const char* text, int end, bool (*test)(char)) {
    while (end > 0 && test(text[end - 1])) --end;
    return end;
}

void consoleWrite(const VunString& text) {
    if (!text.isEmpty()) vunout.write(text.cs(), text.length());
}

// A hint on lines of its own.
void printHint(Value* v) { consoleWrite(VunString("\n") + v->HintString() + "\n"); }

// A list: each name followed by a blank, on a line of its own.
template <typename NameAt>
void printList(int n, NameAt nameAt) {
    VunString list("\n");
    for (int i = 0; i < n; ++i) {
        list += nameAt(i);
        list += " ";
    }
    list += "\n";
    consoleWrite(list);
}

// The rest of `name` after its first `typed` characters; "$" when nothing
// is left.
VunString restAfter(const VunString& name, int typed) {
    if (name.length() <= typed) return VunString(kNothing);
    return name.mid(typed);
}

// Every type code but 0, for the name completion's walk.
VunBitSet& anyTypeMask() {
    static VunBitSet mask = [] {
        VunBitSet all(Interpreter::kClassSlots, 1);
        all.qClearBit(0);
        return all;
    }();
    return mask;
}

// Tab after '(' or a blank at `at`: the hint of the function named before
// it, or of the member of that name of the object before a '.'.
VunString hintBefore(const char* text, int at) {
    const int fStart = runStart(text, at, isLetterOrDigit);
    const VunString f(text + fStart, at - fStart);
    if (Value* function = getObj(atCurrentObj(f.cs()))) {
        printHint(function);
        return VunString("");
    }
    if (fStart == 0 || text[fStart - 1] != '.') return VunString(kNothing);
    const int dot = fStart - 1;
    const int cStart = runStart(text, dot, isLetter);
    VunObjectValue* owner = atCurrentObj(VunString(text + cStart, dot - cStart).cs());
    if (owner == nullptr) return VunString(kNothing);
    Value* v = owner->getValue(Current_Interpreter);
    if (v != nullptr) {
        ValueRef member = ValueRef::adopt(v->at(f.cs()));
        if (member) printHint(member.get());
    }
    return VunString("");
}

// Tab after `word` behind a '.' at `dot`: the member names of the value of
// the expression before the '.'.
VunString completeMember(const char* text, int dot, const VunString& word) {
    const int eStart = runStart(text, dot, isPathChar);
    const VunString expression(text + eStart, dot - eStart);
    if (expression.isEmpty()) return VunString(kNothing);
    LiteParser parser(expression.cs(), Current_Interpreter, false, nullptr);
    Value** results = parser.eval();
    if (results == nullptr || results[0] == nullptr) return VunString(kNothing);
    Value* v = getObj(results[0]);
    if (v == nullptr) return VunString(kNothing);
    const VunString pattern = word + "*";
    ValueRef names(v->Name(pattern.cs(), true, nullptr));
    auto* list = dynamic_cast<SarrayValue*>(names.get());
    const int n = list != nullptr ? list->storage().size : 0;
    if (n == 0) return VunString(kNothing);
    if (n == 1) return restAfter(list->text(0), word.length());
    // The longest common prefix of the names.
    int common = list->text(0).length();
    for (int i = 1; i < n; ++i) {
        const VunString& name = list->text(i);
        int k = 0;
        while (k < common && k < name.length() && name[k] == list->text(0)[k]) ++k;
        common = k;
    }
    if (common > word.length()) return list->text(0).mid(word.length(), common - word.length());
    printList(n, [&](int i) { return list->text(i); });
    return VunString("");
}

// The opening double quote of the string the cursor at `pos` stands in; -1
// outside strings. A quote after an odd number of backslashes belongs to the
// string.
int openQuoteBefore(const char* text, int pos) {
    int open = -1;
    int backslashes = 0;
    for (int i = 0; i < pos; ++i) {
        if (text[i] == '"' && backslashes % 2 == 0) open = open < 0 ? i : -1;
        backslashes = text[i] == '\\' ? backslashes + 1 : 0;
    }
    return open;
}

// The file pattern of the object named before the string opened at `quote`:
// "*" followed by the short name of a class ("so" for modules), else "*".
VunString filePatternBefore(const char* text, int quote) {
    int end = quote;
    while (end > 0 && text[end - 1] == ' ') --end;
    const int cStart = runStart(text, end, isPathChar);
    VunObjectValue* object = atCurrentObj(VunString(text + cStart, end - cStart).cs());
    VunString pattern("*");
    if (object != nullptr && object->type() == VTClass) {
        const char* shortName = static_cast<ClassValue*>(object)->shortName;
        pattern += std::strcmp(shortName, "mod") == 0 ? "so" : shortName;
    }
    return pattern;
}

// The completion of `typed`, the last part of a path in `folder` ("." for
// the current directory, `prefix` the path up to that folder): the entries
// matching `typed` followed by `pattern`, sorted. One entry: the rest of its
// name and a closing double quote, or "/" for a folder ("$" when nothing is
// left); several: they are printed as a list and the result is empty; none,
// or a folder that cannot be listed: "$".
VunString completeEntry(const VunString& folder, const VunString& prefix, const VunString& typed,
                        const char* pattern) {
    const VunString mask = typed + pattern;
    ValueRef listing(ReadDirectory(folder, mask, Current_Interpreter));
    auto* names = static_cast<SarrayValue*>(listing.get());
    const int n = names != nullptr ? names->storage().size : 0;
    if (n == 0) return VunString(kNothing);
    if (n > 1) {
        std::vector<VunString> sorted;
        for (int i = 0; i < n; ++i) sorted.push_back(names->text(i));
        std::sort(sorted.begin(), sorted.end(), [](const VunString& a, const VunString& b) {
            return std::strcmp(a.cs(), b.cs()) < 0;
        });
        printList(n, [&](int i) { return sorted[i]; });
        return VunString("");
    }
    const VunString& name = names->text(0);
    if (VunDir::isDirectory(prefix + name)) return name.mid(typed.length()) + "/";
    VunString rest = restAfter(name, typed.length());
    if (rest != kNothing) rest += "\"";
    return rest;
}

// Tab inside a string opened at `quote`: the text since the quote is a path,
// completed from the entries of its folder (the current one when it names
// none).
VunString completePath(const char* text, int quote, int pos) {
    const VunString path(text + quote + 1, pos - quote - 1);
    const VunString pattern = filePatternBefore(text, quote);
    const int slash = path.rfind('/');
    if (slash < 0) return completeEntry(VunString("."), VunString(""), path, pattern.cs());
    const VunString prefix = path.mid(0, slash + 1);
    const VunString folder = slash == 0 ? prefix : path.mid(0, slash);
    if (!VunDir::isDirectory(folder)) return VunString(kNothing);
    return completeEntry(folder, prefix, path.mid(slash + 1), pattern.cs());
}

// Tab after `word` elsewhere: the names of the current table's objects.
VunString completeName(const VunString& word, int& back) {
    IndexedVunObjects* table = currentObjectTable();
    if (word.isEmpty() || table == nullptr) {
        Value* open = last_func.last();
        if (word.isEmpty() && open != nullptr) printHint(open);
        return VunString(word.isEmpty() ? "" : kNothing);
    }
    const VunString pattern = word + "*";
    std::unique_ptr<TCollection> found(
        filter(*table, anyTypeMask(), pattern.cs(), nullptr, 0, true, true));
    if (found->count == 0) return VunString(kNothing);
    if (found->count > 1) {
        const VunString common = commonPart(found.get());
        if (common.length() > word.length()) return common.mid(word.length());
        printList(found->count,
                  [&](int i) { return static_cast<VunObjectValue*>(found->items[i])->name; });
        return VunString("");
    }
    auto* object = static_cast<VunObjectValue*>(found->items[0]);
    const bool function = object->type() == VTFunction;
    if (object->name.length() == word.length() && !function) return VunString(kNothing);
    VunString rest = object->name.mid(word.length());
    if (rest.isNull()) rest = "";
    if (function) {
        rest += "( )";
        back = 2;
        last_func.push(object);
    }
    return rest;
}

}  // namespace

IndexedVunObjects* currentObjectTable() {
    if (Current_Shell == nullptr) return nullptr;
    if (Current_Shell->currentFolder != nullptr) return Current_Shell->currentFolder->table;
    return Current_Shell->objects;
}

VunObjectValue* atCurrentObj(const char* name) {
    IndexedVunObjects* table = currentObjectTable();
    if (table == nullptr || name == nullptr || *name == '\0') return nullptr;
    return table->atObj(name, false);
}

Value* getObj(Value* v) {
    if (v == nullptr) return nullptr;
    if (v->type() == VTLocalVariable || v->type() == VTGlobalVariable)
        v = v->getValue(Current_Interpreter);
    if (v == nullptr) return nullptr;
    if (v->isNamedObject() && static_cast<VunObjectValue*>(v)->isPlural())
        return static_cast<PluralValue*>(v)->target;
    return v;
}

VunString commonPart(TCollection* objects) {
    if (objects == nullptr || objects->count == 0) return VunString("");
    const VunString& first = static_cast<VunObjectValue*>(objects->items[0])->name;
    int common = first.length();
    for (int i = 1; i < objects->count && common > 0; ++i) {
        const VunString& name = static_cast<VunObjectValue*>(objects->items[i])->name;
        int k = 0;
        while (k < common && k < name.length() && name[k] == first[k]) ++k;
        common = k;
    }
    return VunString(first.cs(), common);
}

VunString showHintDir(const char* typed, const char* pattern) {
    return completeEntry(VunString("."), VunString(""), VunString(typed), pattern);
}

VunString showHint(VunString* line, int pos, int& back) {
    back = 0;
    const char* text = line->cs();
    if (pos > line->length()) pos = line->length();
    if (pos < 0) pos = 0;
    const int quote = openQuoteBefore(text, pos);
    if (quote >= 0) return completePath(text, quote, pos);
    // A blank before the cursor: an empty word, and the argument hint of
    // what stands before the blank.
    if (pos > 0 && text[pos - 1] == ' ') return hintBefore(text, pos - 1);
    const int start = runStart(text, pos, isWordChar);
    const VunString word(text + start, pos - start);
    const char ch = start > 0 ? text[start - 1] : '\0';
    switch (ch) {
    case '(': return hintBefore(text, start - 1);
    case '.': return completeMember(text, start - 1, word);
    default: return completeName(word, back);
    }
}
