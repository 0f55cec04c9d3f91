// Container built-ins: each handler checks the call's shape and hands the
// work to the container's own operations (or to the command "sort").
#include "builtins/containerbuiltins.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "arrays/basearrayvalues.h"
#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/indexvalues.h"
#include "arrays/larrayvalues.h"
#include "arrays/tablevalues.h"
#include "base/hooks.h"
#include "base/vunmessages.h"
#include "values/callframe.h"
#include "base/vundir.h"
#include "values/classtable.h"
#include "values/foldervalue.h"
#include "values/vunobjects.h"
#include "values/intvalues.h"
#include "values/miscobjects.h"
#include "values/stringvalues.h"
#include "values/valuecontext.h"
#include "values/valuemakers.h"
#include "values/valuepacket.h"

namespace {

// The reserved-word numbers the handlers read.
constexpr int kWordBinary = 459;

// A null pointer counts as no variable, so contentOf can be given an empty argument slot and
// simply hands the null back to its caller to test.
bool isVariable(const Value* v) {
    return v != nullptr && (v->type() == VTLocalVariable || v->type() == VTGlobalVariable);
}

// The content of an argument: a variable's value, a view's selected data
// left as it is (the callers that resolve views go through gefuar).
Value* contentOf(Value* v, Interpreter* I) { return isVariable(v) ? v->getValue(I) : v; }

// The table that holds `v` as a column, null when it is no table column.
TableValue* tableOf(Value* v) {
    // Only arrays are asked for their table, and the owner's type code is checked before the cast,
    // so callers may pass any argument and read null as "not a column".
    if (v == nullptr || !v->isArray()) return nullptr;
    Value* table = v->OfTable();
    return table != nullptr && table->type() == VTTable ? static_cast<TableValue*>(table) : nullptr;
}

// A new integer array of `n` elements to be filled in place.
IarrayValue* newIntArray(int n) { return new IarrayValue(n, 0); }

// The storage is read-only from outside, so the const is cast away here. That is meant for arrays
// just made by newIntArray and still being filled, before a caller can share them.
int* intData(IarrayValue* a) { return const_cast<int*>(a->storage().data); }

// The number of terms from..to by step (step >= 1), counting down when
// from is above to; computed wide so that the int limits never overflow.
std::int64_t countTerms(std::int64_t from, std::int64_t to, std::int64_t step) {
    // The sign of the direction is dropped here; fCount applies it through its delta. From 10 to 1
    // by 4 the span is 9, and 9 / 4 + 1 = 3 terms: 10, 6, 2.
    const std::int64_t span = from <= to ? to - from : from - to;
    return span / step + 1;
}

// Links column `c` of a table copy back to it, so that the command "sort"
// takes it for a key of that table's rows.
void linkKeyColumn(void* column, Value* table, int c) {
    // The column number is the 1-based one that IndInTable reports. fSort undoes the link with
    // setOfTable(nullptr, 0, 0) once the command has run.
    static_cast<BaseArrayValue*>(column)->setOfTable(table, c, 0);
}

// The names of every object of the global table whose type code is not 0.
Value* namesOfObjects() {
    FolderValue* root = rootFolder();
    std::vector<VunString> names;
    if (root != nullptr && root->table != nullptr) {
        // The count both sizes the list and bounds the loop, so it is read only after complete()
        // has run.
        root->table->complete();
        names.reserve(static_cast<std::size_t>(root->table->count));
        for (int i = 0; i < root->table->count; ++i) {
            VunObjectValue* object = root->table->atObj(i);
            if (object != nullptr && object->type() != VTUnknown)
                names.push_back(object->obj_name(false));
        }
    }
    // Without a root folder or table the list stays empty, and the caller still gets a string
    // array, of length 0, rather than null.
    return makeStringArrayValue(names.data(), static_cast<int>(names.size()));
}

}  // namespace

// ---- sorting and uniqueness ----

Value* fSort(int n, Value** arguments, Interpreter* I) {
    // The original is left alone: a copy is made, a list of keys and words is built for it, and
    // the command sorts that copy in place. For Sort(t.a, t.b, word) the list holds the copy's
    // column a, the copy's column b and the word itself, in that order.
    Value* first = nullptr;
    // Only the first argument is matched here, hence the limit 1 instead of n; the others are read
    // one by one further down, where each kind is treated differently.
    if (n < 1 || !gefuar(0, arguments, 1, I, "_", &first) || first->type() == VTUnknown)
        return wrarer("");
    if (!first->isArray()) {
        vun_wrer("first argument should be array or table column\n");
        return nullptr;
    }
    // The command is reached through a hook, and when none is installed the call ends as wrong
    // arguments before any copy is made.
    auto* sortCommand = vunHooks().sortCommand;
    if (sortCommand == nullptr) return wrarer("");
    TableValue* table = tableOf(first);
    Value* copy = nullptr;
    std::vector<void*> list;
    list.reserve(static_cast<std::size_t>(n));
    if (table != nullptr) {
        auto* tableCopy = static_cast<TableValue*>(table->makeCopy());
        copy = tableCopy;
        // The copy has its columns at the same positions, so the original column's index finds its
        // twin, which becomes the first key.
        list.push_back(tableCopy->AtCol(first->IndInTable()));
    } else {
        copy = first->makeCopy();
        list.push_back(copy);
    }
    // A table copy in which the key column cannot be found is dropped here, since nothing else
    // refers to it.
    if (copy == nullptr || list.front() == nullptr) {
        if (copy != nullptr) copy->release();
        return wrarer("");
    }
    copy->addRef();  // held while the command runs
    if (table != nullptr) linkKeyColumn(list.front(), copy, first->IndInTable());
    for (int k = 1; k < n; ++k) {
        Value* argument = contentOf(arguments[k], I);
        // Empty and untyped arguments are skipped, not refused.
        if (argument == nullptr || argument->type() == VTUnknown) continue;
        if (argument->isArray()) {
            // An array counts as a further key only when it is a column of the same table as the
            // first argument. Other arrays are passed over silently, so Sort(a, b) on two free
            // arrays sorts by a alone.
            if (table == nullptr || tableOf(argument) != table) continue;
            // The key must be the copy's column, not the one given, because it is the copy's rows
            // that move.
            BaseArrayValue* key = static_cast<TableValue*>(copy)->AtCol(argument->IndInTable());
            if (key == nullptr) continue;
            linkKeyColumn(key, copy, argument->IndInTable());
            list.push_back(key);
            continue;
        }
        list.push_back(argument);
    }
    // The command's result is only tested for null; the sorted data is in the copy itself.
    const bool sorted = sortCommand(static_cast<int>(list.size()), list.data(), I) != nullptr;
    // The copy's columns are linked only while the command sorts its rows.
    if (table != nullptr)
        for (void* key : list) {
            // The list mixes columns with words, so only arrays that name the copy as their table
            // are unlinked. This runs before the outcome is tested, so a failed sort also leaves
            // no column pointing at a table about to be released.
            auto* column = static_cast<Value*>(key);
            if (column->isArray() && column->OfTable() == copy)
                static_cast<BaseArrayValue*>(column)->setOfTable(nullptr, 0, 0);
        }
    if (!sorted) {
        copy->release();
        return nullptr;
    }
    // The count is lowered directly and not through release(), which is how the failing path above
    // gives the copy up.
    copy->setRefCount(copy->refCount() - 1);  // handed over with count 0
    return copy;
}

Value* fUnique_T(int n, Value** arguments, Interpreter* I) {
    Value* table = nullptr;
    if (!gefuar(0, arguments, n, I, "T", &table)) return wrarer("");
    // The cast rests on the pattern "T" above, which lets only a table through.
    return static_cast<TableValue*>(table)->Unique();
}

Value* fUnique_N(int n, Value** arguments, Interpreter* I) {
    Value* array = nullptr;
    if (!gefuar(0, arguments, n, I, "N", &array)) return wrarer("");
    // Ownership decides the meaning: a free array is reduced by its own Unique, while a column
    // leads to its table, so the result is then a table's rows and not a list of values.
    TableValue* table = tableOf(array);
    if (table == nullptr) return static_cast<BaseArrayValue*>(array)->Unique(I);
    const int column = array->IndInTable();
    // The index stored in the array must lead back to this very array in the table. An array
    // saying 3 in a table of two columns, or one whose place is held by another array, is refused.
    if (column < 1 || column > table->numCols() || table->AtCol(column) != array) {
        vun_wrer("not implemented\n");
        return nullptr;
    }
    return table->Unique(column);
}

Value* fUnique_ncols(int n, Value** arguments, Interpreter* I) {
    if (n < 1) return wrarer("");
    TableValue* table = nullptr;
    std::vector<char*> names;
    names.reserve(static_cast<std::size_t>(n));
    // Each argument is matched alone, from k up to k + 1, so no pattern has to fix how many
    // columns may be given.
    for (int k = 0; k < n; ++k) {
        Value* column = nullptr;
        if (!gefuar(k, arguments, k + 1, I, "_", &column)) return wrarer("");
        TableValue* owner = tableOf(column);
        // The first argument sets the table for the rest. A later argument that is a free array
        // has a null owner, differs from that table and so gets the second message, not this one.
        if (k == 0 && owner == nullptr) {
            vun_wrer("the argument is not a table column\n");
            return nullptr;
        }
        if (k == 0) table = owner;
        if (owner != table) {
            vun_wrer("the column-arrays do not belong to the same table\n");
            return nullptr;
        }
        // Only pointers are kept, not the texts, so they have to stay valid until Unique has used
        // them below.
        names.push_back(const_cast<char*>(table->colName(column->IndInTable())));
    }
    return table->Unique(static_cast<int>(names.size()), names.data());
}

// ---- insertion ----

Value* fInsert(int n, Value** arguments, Interpreter* I) {
    Value* list = nullptr;
    Value* value = nullptr;
    VunString name("");
    int position = 0;
    // A variable given as the list already holds a private value: the call
    // frame unshares the argument this function changes.
    if (!gefuar(0, arguments, n, I, "__si", &list, &value, &name, &position)) return wrarer("");
    if (list == nullptr || value == nullptr) return wrarer("");
    // The list receives a copy, so later changes to the given value do not reach the element. The
    // reference drops that copy if the insertion fails.
    ValueRef copy(value->makeFastCopy(I));
    // Positions are 1-based for the caller and 0-based for Insert: 1 becomes 0, the front, and a
    // position left out stays 0 and becomes -1, which appends. A result of 0 or less means nothing
    // was inserted.
    if (!copy || list->Insert(copy.get(), name.cs(), position - 1, false) <= 0) return wrarer("");
    return untypedEmpty(I);
}

Value* fInsert_T(int n, Value** arguments, Interpreter* I) {
    Value* tableValue = nullptr;
    Value* column = nullptr;
    VunString name("");
    int position = 0;
    Value* variable = nullptr;
    // The form with a variable is tried first, because a variable has to be unlinked before its
    // array is taken; the second pattern covers a column given as a plain value.
    if (gefuar(0, arguments, n, I, "T@si", &tableValue, &variable, &name, &position)) {
        // Unlink has to come before getValue, so that the array taken is the one the variable
        // holds afterwards.
        variable->Unlink(I);
        column = variable->getValue(I);
    } else if (!gefuar(0, arguments, n, I, "T_si", &tableValue, &column, &name, &position)) {
        return wrarer("");
    }
    auto* table = static_cast<TableValue*>(tableValue);
    if (column == nullptr || !column->isArray()) {
        vun_wrer("can not insert '%s' into table\n", column != nullptr ? column->Type(0).cs() : "");
        return nullptr;
    }
    // An array records a single table and position, so one that already belongs to a table is
    // copied before it gets a new owner. A free array goes in as it is.
    ValueRef held(column->OfTable() != nullptr ? column->makeCopy() : column);
    if (!held) return wrarer("");
    // The default name is asked for by the next column number: with two columns present it is the
    // name for number 3.
    if (name.isEmpty()) name = table->getDefColumnName(table->numCols() + 1, true);
    // As in fInsert, a position left out arrives as -1.
    if (!table->addColumn(static_cast<BaseArrayValue*>(held.get()), name.cs(), position - 1))
        return nullptr;
    return untypedEmpty(I);
}

// ---- names, sizes, types ----

Value* fType(int n, Value** arguments, Interpreter* I) {
    if (n < 1 || arguments == nullptr) return wrarer("");
    // Level 1 is the object's own type and becomes index 0 for getType; a level below 1 is refused
    // further down, before it can turn into a negative index.
    int level = 1;
    if (n > 1 && !gefuar(1, arguments, n, I, "u", &level)) return wrarer("");
    // The argument is read through contentOf and not gefuar, so a view is typed as a view and not
    // as the data it selects.
    Value* object = contentOf(arguments[0], I);
    if (object == nullptr || level < 1) return wrarer("");
    const void* cls = classAt(I, object->getType(level - 1));
    if (cls == nullptr) return wrarer("");
    // The class table's own object is returned, not a copy; the cast only fits it to the return
    // type.
    return static_cast<Value*>(const_cast<void*>(cls));
}

Value* fType_full(int n, Value** arguments, Interpreter* I) {
    Value* object = nullptr;
    // The second argument serves to choose this form of the call; its value is not looked at.
    if (!gefuar(0, arguments, n, I, "_?", &object)) return wrarer("");
    return new StringValue(object->FullType());
}

Value* fName(int n, Value** arguments, Interpreter* I) {
    if (n == 1) {
        Value* object = nullptr;
        if (!gefuar(0, arguments, n, I, "_", &object)) return wrarer("");
        // A text is taken as a path and cut down to its file name; it is not asked for names as
        // other objects are.
        if (object->type() == VTString)
            return new StringValue(
                VunDir::fileNameSplit(static_cast<StringValue*>(object)->text()));
        return object->Name(nullptr, false, I);
    }
    if (n == 0) return namesOfObjects();
    return wrarer("");
}

Value* fName_i(int n, Value** arguments, Interpreter* I) {
    Value* collection = nullptr;
    int field = 0;
    if (!gefuar(0, arguments, n, I, "ci", &collection, &field)) return wrarer("");
    const int size = collection->size(0, -1);
    // The bounds are checked on the caller's 1-based number, before nameAt gets the 0-based one.
    // In a collection of three items, 0 and 4 are both range errors.
    if (field < 1 || field > size) {
        collection->rangeError(field, false);
        return nullptr;
    }
    const char* name = collection->nameAt(field - 1);
    return new StringValue(name != nullptr ? name : "");
}

Value* fNof_(int n, Value** arguments, Interpreter* I) {
    Value* object = nullptr;
    Value* element = nullptr;
    if (!gefuar(0, arguments, n, I, "__", &object, &element)) return wrarer("");
    // An untyped second argument is treated like a missing one, so nof gets null in both cases.
    if (element != nullptr && element->type() == VTUnknown) element = nullptr;
    return object->nof(element);
}

Value* fLength_(int n, Value** arguments, Interpreter* I) {
    Value* object = nullptr;
    // The count is checked first, so both readers can rely on one argument being there.
    // plainArguments is tried before gefuar, which takes over for what it refuses.
    if (n != 1 ||
        (!plainArguments(arguments, 1, I, &object) && !gefuar(0, arguments, n, I, "_", &object)))
        return wrarer("");
    return object->length();
}

Value* fSize_(int n, Value** arguments, Interpreter* I) {
    Value* object = nullptr;
    if (n != 1 || !gefuar(0, arguments, n, I, "_", &object)) return wrarer("");
    return new IntValue(object->get_packet_size());
}

Value* fEqual(int n, Value** arguments, Interpreter* I) {
    Value* a = nullptr;
    Value* b = nullptr;
    if (!gefuar(0, arguments, n, I, "__", &a, &b)) return wrarer("");
    return a->eq(b);
}

// ---- integer sequences ----

Value* fCount(int n, Value** arguments, Interpreter* I) {
    int from = 1;
    int to = 0;
    int step = 1;
    // The patterns go from short to long and the defaults fill the gaps: Count(5) runs from 1 to 5
    // by 1, Count(3, 5) still uses step 1.
    if (!gefuar(0, arguments, n, I, "i", &to) && !gefuar(0, arguments, n, I, "ii", &from, &to) &&
        !gefuar(0, arguments, n, I, "iii", &from, &to, &step))
        return wrarer("");
    if (step < 1) return wrarer("");
    // Without this line Count(0) would count down from 1 and give 1, 0. A negative end does count
    // down: Count(-2) gives 1, 0, -1, -2.
    if (n == 1 && to == 0) return newIntArray(0);
    const std::int64_t terms = countTerms(from, to, step);
    // The widest bounds with step 1 make 4294967296 terms, more than an array's int length can
    // hold.
    if (terms > std::numeric_limits<int>::max()) return wrarer("");
    IarrayValue* result = newIntArray(static_cast<int>(terms));
    int* out = intData(result);
    const std::int64_t delta = from <= to ? step : -static_cast<std::int64_t>(step);
    // The running value is wide because it is advanced once more after the last term, which may
    // carry it past the int limits when the sequence ends there.
    std::int64_t value = from;
    for (std::int64_t k = 0; k < terms; ++k, value += delta) out[k] = static_cast<int>(value);
    return result;
}

Value* fComplement(int n, Value** arguments, Interpreter* I) {
    Value* arrayValue = nullptr;
    int to = 0;
    int from = 1;
    if (!gefuar(0, arguments, n, I, "Iii", &arrayValue, &to, &from)) return wrarer("");
    auto* array = static_cast<IarrayValue*>(arrayValue);
    const int count = array->size(0, -1);
    if (count == 0) return newIntArray(0);
    // The bounds may come in either order; the walks below need the lower one first.
    if (from > to) std::swap(from, to);
    // The array's values in ascending order, nulls left out: the array's own
    // storage when it is marked ascending and has no null, else a sorted copy.
    const int* values = array->storage().data;
    int kept = count;
    std::vector<int> sorted;
    // Both walks below depend on ascending values without nulls. The mark alone is not enough,
    // since a null's slot in the storage must not be taken for a value.
    if (array->getSortedMark() != 1 || array->getNullMask() != nullptr) {
        sorted.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            if (!array->isNull(i)) sorted.push_back(values[i]);
        // After sorting, equal values stand side by side, which lets the count below find repeats
        // by looking one place back.
        std::sort(sorted.begin(), sorted.end());
        values = sorted.data();
        kept = static_cast<int>(sorted.size());
    }
    // Distinct values inside the bounds, to size the result at once.
    std::int64_t inside = 0;
    for (int i = 0; i < kept; ++i)
        if (values[i] >= from && values[i] <= to && (i == 0 || values[i] != values[i - 1]))
            ++inside;
    // For the values 2, 2, 4 and the bounds 1 to 5, two distinct values lie inside, leaving 5 - 1
    // + 1 - 2 = 3 places for 1, 3 and 5.
    const std::int64_t total = static_cast<std::int64_t>(to) - from + 1 - inside;
    if (total > std::numeric_limits<int>::max()) return wrarer("");
    // The fill loop writes without checking the length, so this size must match what it writes;
    // both skip the same distinct values inside the bounds.
    IarrayValue* result = newIntArray(static_cast<int>(total));
    int* out = intData(result);
    // The cursor only moves forward, so the array is passed once. With 2, 2, 4 it stops at the
    // first 2, and on reaching x = 3 it steps over both.
    int i = 0;
    while (i < kept && values[i] < from) ++i;
    // The counter is wide, so the loop also ends when the upper bound is the largest int.
    for (std::int64_t x = from; x <= to; ++x) {
        while (i < kept && values[i] < x) ++i;
        if (i < kept && values[i] == x) continue;
        *out++ = static_cast<int>(x);
    }
    // The values were written in rising order, so the mark holds, and a later Complement on this
    // array can use its storage directly.
    result->setSortedMark(1);
    return result;
}

Value* fSplit_Ni(int n, Value** arguments, Interpreter* I) {
    Value* arrayValue = nullptr;
    int blockSize = 0;
    // A block size below 1 is refused, because the start would then never move past the end.
    if (!gefuar(0, arguments, n, I, "Ni", &arrayValue, &blockSize) || blockSize < 1)
        return wrarer("");
    auto* array = static_cast<BaseArrayValue*>(arrayValue);
    const int count = array->size(0, -1);
    Value* result = nullptr;
    // Positions are counted in 64 bits: a block size near the largest
    // integer must not wrap the next block's start.
    for (std::int64_t start = 1; start <= count || result == nullptr; start += blockSize) {
        // Blocks are made by the source array itself, so they take its kind, and the outer array
        // gets its element type from the first of them.
        Value* block = array->makeEmpty();
        if (block == nullptr) {
            if (result != nullptr) result->release();
            return wrarer("");
        }
        if (result == nullptr) {
            result = makeArrayValue(block->type());
            // An empty source still enters the loop once, since there is no result yet. That round
            // only finds out the type, and the outer array is returned without any block.
            if (count == 0) {
                block->release();
                break;
            }
        }
        auto* target = static_cast<BaseArrayValue*>(block);
        // The last block may be short: five elements in blocks of 2 give the positions 1 to 2, 3
        // to 4 and 5 to 5.
        const std::int64_t end = std::min<std::int64_t>(count, start + blockSize - 1);
        for (std::int64_t pos = start; pos <= end; ++pos)
            target->InsertFrom(array, static_cast<int>(pos), -1);
        result->Insert(block, "", -1, false);
    }
    return result;
}

Value* fJoin_Y(int n, Value** arguments, Interpreter* I) {
    Value* arrays = nullptr;
    if (!gefuar(0, arguments, n, I, "Y", &arrays)) return wrarer("");
    auto* list = static_cast<ArrayValue*>(arrays);
    const int count = list->size(0, -1);
    if (count < 1) return wrarer("");
    ValueRef firstItem = ValueRef::adopt(list->at(1, nullptr));
    Value* first = firstItem.get();
    // A first item that is not an array gives an untyped null and no message, unlike a mismatch
    // further on.
    if (first == nullptr || !first->isArray()) return makeTypedNull(VTUnknown);
    // The items are appended to a copy of the first, so the arrays in the list keep their
    // contents.
    ValueRef result(first->makeCopy());
    if (!result) return wrarer("");
    for (int i = 1; i < count; ++i) {
        ValueRef held = ValueRef::adopt(list->at(i + 1, nullptr));
        Value* item = held.get();
        // Each item must have exactly the first one's type; nothing is converted. On a mismatch
        // the part joined so far is dropped with its reference.
        if (item == nullptr || item->type() != first->type()) {
            vun_wrer("type mismatch");
            return nullptr;
        }
        ValueRef appended(result->appendAssign(item, false, I));
        if (!appended) return wrarer("");
        // appendAssign may answer with a different object than the one it was called on; the
        // result then has to follow it, or later items would go to the old one.
        if (appended.get() != result.get()) result = appended;
    }
    Value* joined = result.detach();
    // The reference has been given up, so its count is taken off by hand and the caller gets the
    // value as fSort hands over its copy.
    joined->setRefCount(joined->refCount() - 1);
    return joined;
}

// ---- positions and selections ----

Value* fIndex_N_(int n, Value** arguments, Interpreter* I) {
    Value* arrayValue = nullptr;
    Value* key = nullptr;
    if (!gefuar(0, arguments, n, I, "N_?", &arrayValue, &key)) return wrarer("");
    if (n > 3) return wrarer("");
    int word = 0;
    // The third argument is matched separately, so that an untyped one can pass as if it were left
    // out.
    if (n == 3 && arguments[2] != nullptr && arguments[2]->type() != VTUnknown &&
        !gefuar(2, arguments, 3, I, "w", &word))
        return wrarer("");
    int position = -1;
    auto* array = static_cast<BaseArrayValue*>(arrayValue);
    // Any word other than the binary one is accepted and leaves the ordinary search in place.
    const bool found = array->Search(key, position, word == kWordBinary);
    // Search gives a 0-based position, so a hit on the first element returns 1 and 0 stays free
    // for "not found".
    return new IntValue(found ? position + 1 : 0);
}

Value* fIndex_(int n, Value** arguments, Interpreter* I) {
    if (n != 1 || arguments == nullptr) return wrarer("");
    // gefuar would resolve the selection to its data, and the positions wanted here would be lost;
    // contentOf only looks through a variable.
    Value* argument = contentOf(arguments[0], I);
    if (argument == nullptr || argument->type() != VTSelection) return wrarer("");
    auto* selection = static_cast<SelectionValue*>(argument);
    Value* indexes[SelectionValue::kMaxLevels] = {};
    int dimensions = 0;
    if (!selection->makeIndex(indexes, dimensions)) return nullptr;
    ValueRef index = ValueRef::adopt(indexes[0]);
    // Only the first index is needed. The others are released at once, before the checks below can
    // leave the function.
    for (int k = 1; k <= dimensions && k < SelectionValue::kMaxLevels; ++k)
        if (indexes[k] != nullptr) indexes[k]->release();
    // `dimensions` is the number of the last index, so 0 means a single dimension; a selection
    // over several has no single list of positions.
    if (!index || dimensions != 0) return nullptr;
    switch (index->type()) {
    // The index belongs to the reference above, which ends with this function, so a copy goes out.
    case VTIarray: return index->makeCopy();
    case VTLarray: {
        auto* mask = static_cast<LarrayValue*>(index.get());
        const int bits = mask->size(0, -1);
        // The mask is read twice, first to size the result and then to fill it: the bits 1, 0, 1,
        // 1 give a length of 3 and the positions 1, 3, 4.
        int set = 0;
        for (int i = 0; i < bits; ++i) set += mask->bit(i) ? 1 : 0;
        IarrayValue* result = newIntArray(set);
        int* out = intData(result);
        for (int i = 0; i < bits; ++i)
            if (mask->bit(i)) *out++ = i + 1;
        result->setSortedMark(1);
        return result;
    }
    case VTRange: {
        auto* range = static_cast<RangeValue*>(index.get());
        const int first = range->start();
        const int last = range->end();
        if (last < first) return newIntArray(0);
        // Both ends count, so 3 to 6 makes 6 - 3 + 1 = 4 positions; the sum is done wide before it
        // is held against the int limit.
        const std::int64_t terms = static_cast<std::int64_t>(last) - first + 1;
        if (terms > std::numeric_limits<int>::max()) return nullptr;
        IarrayValue* result = newIntArray(static_cast<int>(terms));
        int* out = intData(result);
        for (std::int64_t k = 0; k < terms; ++k) out[k] = static_cast<int>(first + k);
        return result;
    }
    default: return nullptr;
    }
}

// ---- serialisation ----

Value* fSerialize(int n, Value** arguments, Interpreter* I) {
    Value* object = nullptr;
    if (!gefuar(0, arguments, n, I, "_", &object)) return wrarer("");
    char* bytes = nullptr;
    const int size = packet_from_value(bytes, object);
    // The buffer is ours to free on this path too, as it may exist although the size is not
    // usable; free accepts a null pointer.
    if (size <= 0 || bytes == nullptr) {
        std::free(bytes);
        vun_wrer("can not serialize object\n");
        return nullptr;
    }
    // The text is built with an explicit size, so zero bytes in the packet do not cut it short,
    // and it has to be built before the buffer is freed.
    Value* text = new StringValue(VunString(bytes, size));
    std::free(bytes);
    return text;
}

Value* fUnserialize(int n, Value** arguments, Interpreter* I) {
    VunString buffer;
    if (!gefuar(0, arguments, n, I, "s", &buffer)) return wrarer("");
    int used = 0;
    // The length goes along with the pointer for the same reason as in fSerialize: the packet may
    // hold zero bytes.
    return value_from_packet(buffer.cs(), buffer.length(), used, I, kPacketMagic, kPacketVersion);
}
