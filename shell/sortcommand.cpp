// The command "sort": the array form, the table form (rows by key
// columns) and the key form (rows by a separate key array).
#include "shell/sortcommand.h"

#include <vector>

#include "arrays/arraysort.h"
#include "arrays/basearrayvalues.h"
#include "arrays/tablevalues.h"
#include "shell/interpreter.h"
#include "values/callframe.h"
#include "values/wordvalues.h"

namespace {

// The reserved-word numbers of the flag words of "sort".
constexpr int kNumberWord = 412;
constexpr int kUniqueWord = 413;
constexpr int kReverseWord = 414;
constexpr int kIcaseWord = 486;
// Key slots of the table form: at most one fewer keys, the last slot ends
// the list.
constexpr int kKeySlots = 100;

bool isVariable(const Value* v) {
    return v->type() == VTLocalVariable || v->type() == VTGlobalVariable;
}

struct SortFlags {
    int number = 0;
    int unique = 0;
    int reverse = 0;
    int icase = 0;
};

// Sets the flag a word names; false for any other word.
bool takeFlagWord(const Value* v, SortFlags& flags) {
    if (v->type() != VTRword) return false;
    switch (static_cast<const RWordValue*>(v)->id) {
    case kNumberWord: flags.number = 1; return true;
    case kUniqueWord: flags.unique = 1; return true;
    case kReverseWord: flags.reverse = 1; return true;
    case kIcaseWord: flags.icase = 1; return true;
    default: return false;
    }
}

// The table that the first argument holding a table column belongs to;
// null when no argument is such a column.
TableValue* sortedTable(int n, Value** arguments, Interpreter* I) {
    for (int k = 0; k < n; ++k) {
        if (arguments[k] == nullptr) continue;
        Value* v = arguments[k]->getValue(I);
        if (v == nullptr || !v->isArray()) continue;
        Value* table = v->OfTable();
        if (table != nullptr && table->type() == VTTable) return static_cast<TableValue*>(table);
    }
    return nullptr;
}

// Sets the flag a word names on one key; "icase", once seen, goes on every
// key a later word touches. False for any other word.
bool takeKeyWord(const Value* v, KeyAttr& key, bool& icase) {
    if (v->type() != VTRword) return false;
    switch (static_cast<const RWordValue*>(v)->id) {
    case kNumberWord: key.number = 1; break;
    case kUniqueWord: key.unique = 1; break;
    case kReverseWord: key.reverse = 1; break;
    case kIcaseWord: icase = true; break;
    default: return false;
    }
    if (icase) key.icase = 1;
    return true;
}

// The table form: the rows of `table` sorted by its key columns, each with
// the flag words that follow it.
Value* sortTable(TableValue* table, int n, Value** arguments, Interpreter* I) {
    KeyAttr keys[kKeySlots] = {};
    int count = 0;
    bool icase = false;
    // Errors are found before anything changes.
    for (int k = 0; k < n; ++k) {
        Value* argument = arguments[k];
        if (argument == nullptr || argument->type() == VTUnknown) continue;
        if (takeKeyWord(argument, keys[count > 0 ? count - 1 : 0], icase)) continue;
        Value* v = argument->getValue(I);
        if (v == nullptr || !v->isArray() || v->OfTable() != table) {
            I->vun_wrer("table column expected\n");
            return nullptr;
        }
        if (count == kKeySlots - 1) {
            I->vun_wrer("too many keys in command sort\n");
            return nullptr;
        }
        keys[count] = KeyAttr{};
        keys[count++].array = static_cast<BaseArrayValue*>(v);
    }
    table->clearSortFlag();
    BaseArrayValue* first = keys[0].array;
    if (first == nullptr || first->size(0, -1) == 0) return I->noValue;
    MultyKeyQuickSort(keys, 0, first->size(0, -1) - 1);
    first->setSortedMark(keys[0].reverse ? 2 : 1);
    if (keys[0].unique) {
        ValueRef distinct(first->Unique(I));
        if (distinct) table->replaceWith(distinct.get());
    }
    return I->noValue;
}

}  // namespace

Value* cmdSort(int n, Value** arguments, Interpreter* I) {
    if (n == 0) {
        I->vun_wrer("wrong argument in command sort\n");
        return nullptr;
    }
    if (TableValue* table = sortedTable(n, arguments, I)) return sortTable(table, n, arguments, I);
    Value* compare = geoptar("compare", I);
    if (compare != nullptr && compare->type() != VTFunction) compare = nullptr;

    SortFlags flags;
    BaseArrayValue* first = nullptr;
    Value* firstArgument = nullptr;
    std::vector<Value*> companions;
    for (int k = 0; k < n; ++k) {
        Value* argument = arguments[k];
        if (argument == nullptr || argument->type() == VTUnknown) continue;
        if (takeFlagWord(argument, flags)) continue;
        if (isVariable(argument)) argument->Unlink(I);
        Value* v = argument->getValue(I);
        if (v == nullptr || !v->isArray() || v->OfTable() != nullptr) {
            I->vun_wrer("wrong argument in command sort\n");
            return nullptr;
        }
        if (first == nullptr) {
            first = static_cast<BaseArrayValue*>(v);
            firstArgument = argument;
            continue;
        }
        // A companion moves element for element with the first array.
        if (v->size(0, -1) != first->size(0, -1)) {
            I->vun_wrer("size mismatch: %d vs %d\n", v->size(0, -1), first->size(0, -1));
            return nullptr;
        }
        companions.push_back(argument);
    }
    if (first == nullptr) return wrarer("");
    companions.push_back(nullptr);
    Value** list = companions.size() > 1 ? companions.data() : nullptr;
    first->Sort(flags.reverse, flags.number, flags.icase, list, I, compare, nullptr, nullptr);
    if (flags.unique) {
        if (list == nullptr && isVariable(firstArgument)) {
            ValueRef distinct(first->Unique(I));
            if (distinct) firstArgument->setValue(distinct.get(), I);
        } else {
            first->Unique(1, 0, list, I);
        }
    }
    return I->noValue;
}

Value* cmdSortKey(int n, Value** arguments, Interpreter* I) {
    if (n < 2 || !isVariable(arguments[0])) return wrarer("");
    Value* table = arguments[0]->getValue(I);
    if (table == nullptr || table->type() != VTTable) return wrarer("");
    // "sort t t.a, t.b reverse": keys that are columns of the table itself
    // are the table form, every key and flag word honoured.
    Value* firstKey = arguments[1] != nullptr ? arguments[1]->getValue(I) : nullptr;
    if (firstKey != nullptr && firstKey->isArray() && firstKey->OfTable() == table)
        return cmdSort(n - 1, arguments + 1, I);
    // One separate key array and nothing else: a further key or a flag
    // word would go unheeded.
    if (n > 2) {
        I->vun_wrer("sort by a key array takes no other key or word\n");
        return nullptr;
    }
    arguments[0]->Unlink(I);
    auto* rows = static_cast<TableValue*>(arguments[0]->getValue(I));
    Value* key = arguments[1]->getValue(I);
    if (key == nullptr || !key->isArray()) {
        I->vun_wrer("wrong type of 'key' argument: should be array\n");
        return nullptr;
    }
    if (key->size(0, -1) != rows->numRows()) {
        I->vun_wrer("size mismatch: %d vs %d\n", key->size(0, -1), rows->numRows());
        return nullptr;
    }
    // The table rides along as the key's companion, so its rows are
    // exchanged exactly as the key's elements; a column of the table
    // itself already exchanges whole rows.
    Value* companions[] = {rows, nullptr};
    Value** along = key->OfTable() == rows ? nullptr : companions;
    static_cast<BaseArrayValue*>(key)->Sort(0, 0, 0, along, I, nullptr, nullptr, nullptr);
    return I->noValue;
}
