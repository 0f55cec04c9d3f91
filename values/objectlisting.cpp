// The object lister, the collecting filter and bulk deletion over the
// name-ordered walk of an indexed object table.
#include "values/objectlisting.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/collect.h"
#include "base/hooks.h"
#include "base/secretmask.h"
#include "base/vunmessages.h"
#include "base/vunregex.h"
#include "values/classvalues.h"
#include "values/functionvalues.h"
#include "values/valuecontext.h"
#include "values/vunobjects.h"
#include "values/vunstack.h"

namespace {

// printf into a string of whatever length the line needs.
std::string formatLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats twice: the first pass only measures, the second writes. The measuring pass uses up
// `args`, so the second needs the copy made beforehand. The size n + 1 counts the closing NUL,
// which falls on the string's own terminator. An empty result or a format error gives an empty
// line.
std::string formatLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string line(n > 0 ? n : 0, '\0');
    if (n > 0) std::vsnprintf(line.data(), n + 1, format, again);
    va_end(again);
    return line;
}

// `text` cut to its first `keep` characters and " .." when longer than
// `limit`.
std::string cut(std::string text, size_t limit, size_t keep) {
    // With limit 40 and keep 37, a text of 40 characters stays whole, while one of 41 becomes 37
    // characters plus " ..", again 40.
    if (text.size() > limit) text = text.substr(0, keep) + " ..";
    return text;
}

// The instance text: the names quoted, the last blank turned into the
// closing quote.
std::string quoteNames(std::string names) {
    // "a b " becomes "a b" in quotes, its last blank overwritten. A text that was cut ends in ".."
    // instead of a blank, so there the closing quote is appended.
    names = cut(names, 40, 37);
    if (names.empty()) return names;
    if (names.back() == ' ') {
        names.back() = '"';
    } else {
        names += '"';
    }
    return '"' + names;
}

}  // namespace

// The instances of each type code in the interpreter's global table: their
// number and the start of their names ("name1 name2 "), kept only as far
// as the 40-character cut of a class line needs. Made in one pass, so a
// listing of many classes scans the table once.
class InstanceSummary {
public:
    // Only `code` counted when it is given (0..899), else every type.
    explicit InstanceSummary(Interpreter* I, int code = -1) : entries_(kTypeCodes) {
        // Without an interpreter or a table the entries stay at count 0 with no names. The table
        // is completed before its count is read by the loop.
        VunObjects* table = I != nullptr ? valueContext(I)->objects : nullptr;
        if (table != nullptr) table->complete();
        for (int i = 0; table != nullptr && i < table->count; ++i) {
            VunObjectValue* object = table->atObj(i);
            Value* v = object != nullptr ? object->getValue(nullptr) : nullptr;
            if (v == nullptr) continue;
            const int type = v->getType(0);
            // The type is the one getType(0) reports, so a typed null counts under the kind it
            // carries. Codes outside the table are dropped here because the code indexes
            // `entries_` directly.
            if (type < 0 || type >= kTypeCodes || (code >= 0 && type != code)) continue;
            Entry& entry = entries_[type];
            ++entry.count;
            // The test is "<=" so that names of exactly 40 characters still take one more. The
            // text then passes the limit of 40 and the cut marks with " .." that names are left
            // out. The count goes on regardless.
            if (entry.names.size() <= kNamesKept) {
                entry.names += object->name.cs();
                entry.names += ' ';
            }
        }
    }
    int count(int code) const { return inRange(code) ? entries_[code].count : 0; }
    std::string names(int code) const { return inRange(code) ? entries_[code].names : ""; }

private:
    static constexpr int kTypeCodes = ValueContext::kClassSlots;
    // Past 40 characters the text is cut to 37, so the rest is never shown.
    static constexpr size_t kNamesKept = 40;
    struct Entry {
        int count = 0;
        std::string names;
    };
    static bool inRange(int code) { return code >= 0 && code < kTypeCodes; }
    std::vector<Entry> entries_;
};

namespace {

// The class line; false when the class is the one named "class".
bool classLine(ClassValue* cls, const char* mark, const FilterData& data, std::string& line) {
    if (cls->name == "class") return false;
    std::unique_ptr<InstanceSummary> own;
    // A listing passes one summary for all its class lines. When the filter data has none, a
    // summary is made for this class code alone, at the price of a table scan for each line.
    const InstanceSummary* summary = data.instances;
    if (summary == nullptr) {
        own = std::make_unique<InstanceSummary>(data.interpreter, cls->typeCode);
        summary = own.get();
    }
    const int count = summary->count(cls->typeCode);
    const std::string instances = quoteNames(summary->names(cls->typeCode));
    std::string type = "\"";
    // Codes below 123 are shown as their own character, so 108 prints as l; from 123 on, just past
    // 'z', they share the letter U. A short name follows after a blank.
    type += cls->typeCode >= 123 ? 'U' : static_cast<char>(cls->typeCode);
    if (cls->shortName[0] != '\0') {
        type += ' ';
        type += cls->shortName;
    }
    type += '"';
    line = formatLine("%-15s %5d %-10s %-40s %1s", cls->name.cs(), count, type.c_str(),
                      instances.c_str(), mark);
    return true;
}

// Keeps pointers to the mask, pattern and object array, so these must outlive the walk. The
// interpreter is the one current at the time of the call. `instances` and `collection` are left
// for the caller to set.
FilterData makeFilter(VunBitSet& mask, const char* pattern, VunObjectValue** objects, int count,
                      bool withHidden) {
    FilterData data;
    data.mask = &mask;
    data.pattern = pattern;
    data.objects = objects;
    data.count = count;
    data.interpreter = Current_Interpreter;
    data.withHidden = withHidden;
    return data;
}

// The class of `code` in the shell's class table; null when none.
ClassValue* shellClassAt(int code) {
    const VunHooks& hooks = vunHooks();
    void** classes = hooks.shellClassTable != nullptr ? hooks.shellClassTable() : nullptr;
    // The code is tested before it indexes the table, and a shell without the hook simply has no
    // classes.
    if (classes == nullptr || !ClassValue::isTableCode(code)) return nullptr;
    return static_cast<ClassValue*>(classes[code]);
}

// Walks the table's name index; false when a visit stopped the walk.
bool walk(IndexedVunObjects& table, FilterVisit visit, FilterData& data) {
    // An empty or unindexed table counts as a walk run to its end, so callers still go on to the
    // local variables. check_node picks the objects and `visit` handles them; both get the same
    // `data`.
    table.complete();
    if (table.index == nullptr || table.count == 0) return true;
    return table.index->LeftRightWalk(visit, check_node, &data, table.index->rootNode());
}

// The local variables of every script function on the call stack of `I`,
// innermost function first, each made to belong to the global table.
std::vector<VunObjectValue*> localVariables(Interpreter* I) {
    std::vector<VunObjectValue*> found;
    ValueContext* context = valueContext(I);
    if (context == nullptr || context->callStack == nullptr) return found;
    for (int k = context->callStack->count - 1; k >= 0; --k) {
        auto* function = dynamic_cast<UserFunctionValue*>(context->callStack->items[k]);
        // Stack entries that are not script functions have no local list to read and are passed
        // over.
        if (function == nullptr) continue;
        std::unique_ptr<TCollection> locals(function->LocalList());
        for (int i = 0; i < locals->count; ++i) {
            auto* variable = static_cast<VunObjectValue*>(locals->items[i]);
            if (variable == nullptr) continue;
            variable->owner = context->objects;
            found.push_back(variable);
        }
    }
    return found;
}

}  // namespace

// A count of 0 or a null array means no restriction, so every object is accepted; a negative count
// accepts none. A match is struck out of the caller's array, so each entry matches once: with {a,
// b}, finding a leaves {null, b}, and a second look-up of a fails.
bool contains(int count, VunObjectValue** objects, VunObjectValue* object) {
    if (objects == nullptr || count == 0) return true;
    if (count < 0) return false;
    for (int i = 0; i < count; ++i) {
        if (objects[i] == object) {
            objects[i] = nullptr;
            return true;
        }
    }
    return false;
}

// Decides whether a walk visits the object: it must pass the visibility, object list, type mask
// and name pattern tests, and not be plural. A null or empty pattern admits any name.
bool check_node(VunObjectValue*& object, void* filter) {
    auto* data = static_cast<FilterData*>(filter);
    if (object == nullptr) return false;
    if (object->type() == VTUnknown && object->name.length() == 0) return false;  // placeholder
    if (!object->showInList() && !data->withHidden) return false;
    if (data->count != 0 && !contains(data->count, data->objects, object)) return false;
    Value* v = object->getValue(nullptr);
    // An object without a value is tested as code 0. The code must lie within the mask before its
    // bit is read.
    const int code = v != nullptr ? v->getType(0) : 0;
    VUN_CHECK(code < data->mask->size());
    if (!data->mask->at(code)) return false;
    if (data->pattern != nullptr && data->pattern[0] != '\0' &&
        !check_wildcard(object->name.cs(), data->pattern)) {
        return false;
    }
    return !object->isPlural();
}

// Returns true to continue the walk and false to stop it, which happens only when the pager
// reports that the user quit. Objects not meant for lists are skipped here as well, since a filter
// with `withHidden` lets them through check_node.
bool print_node(const char* const& name, VunObjectValue*& object, void* filter) {
    if (!object->showInList()) return true;
    const char* mark = object->isCurrent() ? "*" : "";
    Value* v = object->getValue(nullptr);
    std::string line;
    if (v != nullptr && v->showExtraInList()) {
        const char flags[4] = {object->hasFlag(0x1) ? 'x' : '-', object->hasFlag(0x4) ? 'x' : '-',
                               object->hasFlag(0x8) ? 'x' : '-', '\0'};
        // Masking works on the text before the cut, so a secret is not first shortened into a
        // piece that masking might miss.
        const std::string text = cut(maskSecrets(v->asShortString(nullptr)).cs(), 40, 37);
        line =
            formatLine("%-15s %5d %3s %-40s %1s", name, v->size(0, -1), flags, text.c_str(), mark);
    } else if (object->type() == VTClass) {
        if (!classLine(static_cast<ClassValue*>(object), mark, *static_cast<FilterData*>(filter),
                       line)) {
            // The class left out of the listing must not end it, so the walk goes on.
            return true;
        }
    } else {
        const std::string text =
            v != nullptr ? cut(maskSecrets(v->asShortString(nullptr)).cs(), 60, 57) : "";
        line = formatLine("%-15s%-60s%1s", name, text.c_str(), mark);
    }
    line += '\n';
    vunOutWrite(line.data(), line.size());
    return !(vunHooks().pagerQuit != nullptr && vunHooks().pagerQuit());
}

bool add_node(const char* const&, VunObjectValue*& object, void* filter) {
    TCollection* collection = static_cast<FilterData*>(filter)->collection;
    // Inserting at the current count appends, so the collection keeps the order of the visits.
    collection->InsertAt(collection->count, object);
    return true;
}

// Puts the locals through the same test and visit as the table's objects, in call stack order and
// not by name. False means a visit stopped the run.
bool local_filter(FilterVisit visit, FilterData& filter) {
    for (VunObjectValue* variable : localVariables(filter.interpreter)) {
        if (!check_node(variable, &filter)) continue;
        const char* name = variable->name.cs();
        if (!visit(name, variable, &filter)) return false;
    }
    return true;
}

void list(IndexedVunObjects& table, VunBitSet& mask, const char* pattern, VunObjectValue** objects,
          int count) {
    FilterData data = makeFilter(mask, pattern, objects, count, false);
    std::unique_ptr<InstanceSummary> instances;
    // Only class lines need instance counts, so the table scan is skipped unless the mask admits
    // classes. The size test comes first because a short mask has no such bit. `instances` owns
    // the summary until both walks are over.
    if (VTClass < mask.size() && mask.at(VTClass) && table.count > 0) {
        instances = std::make_unique<InstanceSummary>(data.interpreter);
        data.instances = instances.get();
    }
    // Locals follow only when the table walk ran to its end; a user who quit the pager gets no
    // further lines.
    if (walk(table, print_node, data)) local_filter(print_node, data);
}

void filter(IndexedVunObjects& table, FilterVisit visit, void* collection, VunBitSet& mask,
            const char* pattern, VunObjectValue** objects, int count, bool withLocals,
            bool withHidden) {
    FilterData data = makeFilter(mask, pattern, objects, count, withHidden);
    data.collection = static_cast<TCollection*>(collection);
    if (walk(table, visit, data) && withLocals) local_filter(visit, data);
}

// Collects the matches with add_node, the table's objects first and then, if asked, the locals.
// The caller owns the returned collection, as delete_list shows by holding it in a unique_ptr.
TCollection* filter(IndexedVunObjects& table, VunBitSet& mask, const char* pattern,
                    VunObjectValue** objects, int count, bool withLocals, bool withHidden) {
    auto* collection = new TCollection(100, 100);
    filter(table, add_node, collection, mask, pattern, objects, count, withLocals, withHidden);
    return collection;
}

void delete_list(IndexedVunObjects& table, VunBitSet& mask, const char* pattern,
                 VunObjectValue** objects, int count, Interpreter* I, bool hint) {
    const int bits = mask.bitWeight();
    // With no type, pattern or object given there is no selection, and nothing is deleted.
    if (bits == 0 && (pattern == nullptr || pattern[0] == '\0') && count == 0) return;
    // The matches are gathered before the first removal, so the name index does not change under
    // its own walk. Locals and hidden objects are left out.
    std::unique_ptr<TCollection> found(filter(table, mask, pattern, objects, count, false, false));
    int deleted = 0;
    for (int k = 0; k < found->count; ++k) {
        auto* object = static_cast<VunObjectValue*>(found->items[k]);
        const VunString name = object->name;  // the removal may end the object
        Value* v = object->getValue(nullptr);
        if (v == nullptr || v->getType(0) == 0) warn("skipping wrong argument '%s'\n", name.cs());
        if (table.remove(name.cs(), I, 1)) {
            ++deleted;
        } else {
            warn("permission denied for '%s'\n", name.cs());
        }
    }
    // The summary is given only for a deletion by a single type without an object list, as then
    // the one set bit names the class. A type with no entry in the shell's class table gets no
    // message.
    if (count == 0 && bits == 1) {
        ClassValue* cls = shellClassAt(mask.findSetBit());
        if (cls != nullptr) {
            wrin("%d instances of class '%s' deleted.\n", deleted, cls->name.cs());
            if (hint) wrin("To delete the class itself, use 'delete class %s'\n", cls->name.cs());
        }
    }
}
