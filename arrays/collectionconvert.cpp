// Conversions of arrays and collections into the other containers of the
// language: a table (by columns or by rows), a folder of named variables
// and an instance of a script class.
#include <cstring>

#include "arrays/arrayhelpers.h"
#include "arrays/collectionvalues.h"
#include "arrays/matrixvalues.h"
#include "arrays/tablevalues.h"
#include "base/vunmessages.h"
#include "values/foldervalue.h"
#include "values/userclassvalues.h"
#include "values/vunobjects.h"

namespace {

// A copy of `v` held once when anything holds it, else `v` itself: a table
// never shares a column with another holder.
ValueRef unsharedColumn(Value* v) {
    if (v->refCount() == 0) return ValueRef(v);
    Value* copy = v->makeCopy();
    return copy == v ? ValueRef::adopt(copy) : ValueRef(copy);
}

// Adds `column` to `table` under `name`, or under the table's next free
// default name when `name` is empty.
bool addNamedColumn(TableValue* table, Value* column, const char* name) {
    const VunString own =
        name != nullptr && name[0] != '\0' ? VunString(name) : table->getDefColumnName(1, true);
    return table->addColumn(static_cast<BaseArrayValue*>(column), own.cs(), -1);
}

// Whether `v` can stand for a table row: a collection or a class instance.
bool isRowLike(Value* v) { return v->type() == VTCollection || v->isClassInstance(); }

// The row form of a row-like `v`: a collection itself, or a new collection
// of an instance's fields under their names (read through its own item
// access); null when a field is absent.
ValueRef rowOf(Value* v, Interpreter* I) {
    if (v->type() == VTCollection) return ValueRef(v);
    ValueRef row(new CollectionValue(0, nullptr));
    const int n = v->size(0, -1);
    for (int f = 1; f <= n; ++f) {
        ValueRef field = ValueRef::adopt(v->at(f, I));
        if (!field) return ValueRef();
        const char* name = v->nameAt(f - 1);
        row->Insert(field.get(), name != nullptr ? name : "", -1, false);
    }
    return row;
}

// The first-row column of a field: an integer, real or string field its
// one-element typed array, any other a one-element array of its type.
ValueRef firstRowColumn(Value* field) {
    switch (field->type()) {
    case VTInteger:
    case VTReal:
    case VTString: return ValueRef(field->asArray());
    default: break;
    }
    ValueRef column(new ArrayValue(field->type()));
    column->Insert(field, "", -1, false);
    return column;
}

}  // namespace

// ---- tables ---------------------------------------------------------------------------------

Value* BaseArrayValue::asTableValue(Interpreter*) {
    ValueRef table(new TableValue());
    ValueRef column = unsharedColumn(this);
    if (!static_cast<TableValue*>(table.get())
             ->addColumn(static_cast<BaseArrayValue*>(column.get()), "A", -1)) {
        return nullptr;
    }
    return handOver(table);
}

Value* CollectionValue::asTableValue(Interpreter* I) {
    bool named = false;
    for (int i = 0; i < items->count && !named; ++i) named = items->KeyAt(i)[0] != '\0';
    ValueRef result(new TableValue());
    auto* table = static_cast<TableValue*>(result.get());
    if (named) {
        int firstSize = 0;
        for (int i = 0; i < items->count; ++i) {
            Value* v = item(i);
            ValueRef column = v->isArray() && v->type() != VTCollection
                                  ? unsharedColumn(v)
                                  : heldConversion(v, v->asArrayValue(I, VTUnknown));
            if (!column || !column->isArray()) return nullptr;
            const int size = column->size(0, -1);
            if (i == 0) firstSize = size;
            if (size != firstSize) {
                vun_wrer("can not convert %s to a table: non-matching array sizes (%d vs. %d)\n",
                         FullType().cs(), firstSize, size);
                return nullptr;
            }
            if (!addNamedColumn(table, column.get(), items->KeyAt(i))) return nullptr;
        }
        return handOver(result);
    }
    if (items->count == 0) return handOver(result);
    for (int i = 0; i < items->count; ++i) {
        if (!isRowLike(item(i))) {
            vun_wrer("can not convert %s to table\n", FullType().cs());
            return nullptr;
        }
        ValueRef row = rowOf(item(i), I);
        if (!row) {
            vun_wrer("can not make a Table from an empty Array\n");
            return nullptr;
        }
        if (i > 0) {
            auto* cells = static_cast<BaseArrayValue*>(row.get());
            if (!table->addRow(cells, nullptr, -1)) return nullptr;
            continue;
        }
        const int n = row->size(0, -1);
        for (int f = 1; f <= n; ++f) {
            ValueRef field = ValueRef::adopt(row->at(f, nullptr));
            if (!field) {
                vun_wrer("can not make a Table from an empty Array\n");
                return nullptr;
            }
            ValueRef column = firstRowColumn(field.get());
            if (!addNamedColumn(table, column.get(), row->nameAt(f - 1))) return nullptr;
        }
    }
    return handOver(result);
}

Value* ArrayValue::asTableValue(Interpreter* I) {
    if (elementType != VTIarray && elementType != VTSarray && elementType != VTLarray &&
        elementType != VTArray) {
        return CollectionValue::asTableValue(I);
    }
    ValueRef result(new TableValue());
    auto* table = static_cast<TableValue*>(result.get());
    const int firstSize = items->count > 0 ? item(0)->size(0, -1) : 0;
    for (int i = 0; i < items->count; ++i) {
        Value* v = item(i);
        // A null item has no column to give.
        if (!v->isArray()) return nullptr;
        const int size = v->size(0, -1);
        if (size != firstSize) {
            vun_wrer("non matching array dimensions [%d vs %d]\n", firstSize, size);
            return nullptr;
        }
        ValueRef column = unsharedColumn(v);
        if (!addNamedColumn(table, column.get(), "")) return nullptr;
    }
    return handOver(result);
}

Value* CollectionValue::asFolderValue(Interpreter* I) {
    ValueRef result(new FolderValue("", nullptr, false));
    IndexedVunObjects* table = static_cast<FolderValue*>(result.get())->table;
    for (int i = 0; i < items->count; ++i) {
        Value* v = item(i);
        VunString name = items->KeyAt(i);
        if (name.isEmpty()) name = table->getDefObjName(v->type());
        // A dotted name would walk from the shell's current folder and
        // overwrite a variable there; the item keeps its name as it is.
        if (std::strchr(name.cs(), '.') != nullptr) {
            VunObjectValue* variable = table->getAddVariable(name.cs());
            if (variable->type() != VTGlobalVariable || !variable->setValue(v, I)) return nullptr;
            continue;
        }
        if (table->addUpdateVariable(I, name.cs(), v, false, false, false) == nullptr) {
            return nullptr;
        }
    }
    return handOver(result);
}

Value* CollectionValue::asClassInstanceValue(UserClassValue* cls, Interpreter* I) {
    // Running the class hands the instance over with one reference; a
    // conversion answers it without.
    ValueRef made = ValueRef::adopt(instanceFromCollection(this, cls, I));
    return made ? handOver(made) : nullptr;
}

Value* CollectionValue::asMatrixValue(Interpreter*) {
    const int n = size(0, -1);
    int first = 0;
    for (int i = 1; i <= n; ++i) {
        ValueRef item = ValueRef::adopt(at(i, nullptr));
        const int itemSize = item ? item->size(0, -1) : 0;
        if (i == 1) {
            first = itemSize;
        } else if (itemSize != first) {
            vun_wrer(
                "can not convert collection to a matrix: non-matching array sizes (%d vs. "
                "%d)\n",
                first, itemSize);
            return nullptr;
        }
    }
    return new MatrixValue(this);
}
