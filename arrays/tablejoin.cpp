// Table joins and the table side of the array base: the join of two table
// columns, side-by-side tables of arrays, and the column's view of its
// table's index.
#include <vector>

#include "arrays/arrayhelpers.h"
#include "arrays/basearrayvalues.h"
#include "arrays/tableindex.h"
#include "arrays/tablevalues.h"
#include "base/vunmessages.h"
#include "values/optable.h"

namespace {

// The join word "left"; every other kind joins as "inner".
constexpr int kLeftJoin = 482;

TableValue* tableOf(Value* v) {
    Value* table = v->OfTable();
    return table != nullptr && table->type() == VTTable ? static_cast<TableValue*>(table) : nullptr;
}

// Where the cells of one result column come from.
struct JoinSource {
    BaseArrayValue* column;  // a column of the left or the right table
    bool fromRight;
};

// True when keys of the element types `a` and `b` compare by one rule
// whichever side they stand on: the same type, or two kinds of number.
bool comparableKeys(VType a, VType b) {
    if (a == b || a == VTUnknown || b == VTUnknown) return true;
    const auto numeric = [](VType t) { return t == VTInteger || t == VTReal; };
    return numeric(a) && numeric(b);
}

}  // namespace

// ---- the array base ------------------------------------------------------------------------

Value* BaseArrayValue::join(Value* x, int op, CollectionValue* keys, Interpreter*, bool flag) {
    TableValue* left = tableOf(this);
    if (x->isArray() && left != nullptr) {
        if (TableValue* right = tableOf(x)) {
            // A string key never equals a number key one way and does the
            // other way (the index of one side converts, the other does
            // not): keys of different kinds are refused.
            if (!comparableKeys(columnElementType(this), columnElementType(x))) {
                vun_wrer("join keys of different types: %s and %s\n", Type(1).cs(),
                         x->Type(1).cs());
                return nullptr;
            }
            return left->make_join(tableColumn, right, x->IndInTable(), op, keys, flag);
        }
    }
    if (x->type() == VTTable) vun_wrer("not implemented\n");
    return nullptr;
}

Value* BaseArrayValue::appendCol(Value* x, const char* name, const char* format) {
    const int n = size(0, -1);
    const bool table = x->type() == VTTable;
    if (!x->isArray() && !table) return nullptr;
    const int other = table ? static_cast<TableValue*>(x)->numRows() : x->size(0, -1);
    if (other != n) {
        vun_wrer("non-matching array dimensions: [%d] vs [%d]\n", n, other);
        return nullptr;
    }
    ValueRef result(new TableValue());
    auto* joined = static_cast<TableValue*>(result.get());
    auto addShared = [&](Value* column, const char* columnName) {
        ValueRef own = column->refCount() > 1 ? ValueRef(column->makeCopy()) : ValueRef(column);
        const VunString free = joined->getDefColumnName(1, true);
        const char* chosen =
            columnName != nullptr && columnName[0] != '\0' ? columnName : free.cs();
        return joined->addColumn(static_cast<BaseArrayValue*>(own.get()), chosen, -1);
    };
    if (!addShared(this, format)) return nullptr;
    if (!table) {
        if (!addShared(x, name)) return nullptr;
    } else {
        auto* source = static_cast<TableValue*>(x);
        for (int c = 1; c <= source->numCols(); ++c) {
            ValueRef copy(source->AtCol(c)->makeCopy());
            joined->addColumn(static_cast<BaseArrayValue*>(copy.get()), source->colName(c), -1);
        }
    }
    return handOver(result);
}

ColumnIndex* BaseArrayValue::getTableIndex() {
    TableValue* table = tableOf(this);
    return table != nullptr ? table->getIndex(tableColumn - 1) : nullptr;
}

void BaseArrayValue::updateIndex(int) {
    if (TableValue* table = tableOf(this)) table->indexCellChanged(-1, tableColumn - 1);
}

void BaseArrayValue::deleteIndex(int row) {
    if (TableValue* table = tableOf(this)) table->indexRowsDeleted(row, 1);
}

// ---- the table's join ------------------------------------------------------------------------

namespace {

// The result table and its sources when the join names its columns: one
// empty column like each item, named by the item's name or its own.
TableValue* listedColumns(CollectionValue* columns, TableValue* left, TableValue* right,
                          std::vector<JoinSource>& sources) {
    ValueRef result(new TableValue());
    auto* table = static_cast<TableValue*>(result.get());
    const int n = columns->size(0, -1);
    for (int k = 1; k <= n; ++k) {
        ValueRef item = ValueRef::adopt(columns->at(k, nullptr));
        TableValue* owner = item ? tableOf(item.get()) : nullptr;
        if (!item || !item->isArray() || owner == nullptr) {
            vun_wrer("columns[%d] is not table column\n", k);
            return nullptr;
        }
        if (owner != left && owner != right) {
            vun_wrer("columns[%d] does not belong to join tables\n", k);
            return nullptr;
        }
        BaseArrayValue* column = owner->AtCol(item->IndInTable());
        if (column == nullptr) {
            vun_wrer("columns[%d] is not table column\n", k);
            return nullptr;
        }
        const char* listed = columns->nameAt(k - 1);
        const VunString name(
            listed != nullptr && listed[0] != '\0' ? listed : owner->colName(item->IndInTable()));
        ValueRef empty(column->makeEmpty());
        table->addColumn(static_cast<BaseArrayValue*>(empty.get()), name.cs(), -1);
        sources.push_back({column, owner != left});
    }
    return static_cast<TableValue*>(handOver(result));
}

// The result table and its sources without a column list: the left table's
// columns, then the right table's (a taken name gets a counter).
TableValue* allColumns(TableValue* left, TableValue* right, std::vector<JoinSource>& sources) {
    ValueRef result(left->makeEmpty());
    auto* table = static_cast<TableValue*>(result.get());
    for (int c = 1; c <= left->numCols(); ++c) sources.push_back({left->AtCol(c), false});
    for (int c = 1; c <= right->numCols(); ++c) {
        BaseArrayValue* column = right->AtCol(c);
        ValueRef empty(column->makeEmpty());
        table->addColumn(static_cast<BaseArrayValue*>(empty.get()), right->colName(c), -1);
        sources.push_back({column, true});
    }
    return static_cast<TableValue*>(handOver(result));
}

}  // namespace

Value* TableValue::make_join(int keyColumn, TableValue* right, int rightKeyColumn, int kind,
                             CollectionValue* columns, bool unmatchedOnly) {
    if (right == nullptr) {
        vun_wrer("can not link to empty object\n");
        return nullptr;
    }
    BaseArrayValue* leftKey = AtCol(keyColumn);
    if (leftKey == nullptr || right->AtCol(rightKeyColumn) == nullptr) return nullptr;
    std::vector<JoinSource> sources;
    const bool listed = columns != nullptr && columns->size(0, -1) > 0;
    ValueRef result(listed ? listedColumns(columns, this, right, sources)
                           : allColumns(this, right, sources));
    if (!result) return nullptr;
    auto* joined = static_cast<TableValue*>(result.get());
    std::vector<BaseArrayValue*> targets;
    for (size_t k = 0; k < sources.size(); ++k) targets.push_back(joined->AtCol(int(k) + 1));

    ColumnIndex* index = right->getIndex(rightKeyColumn - 1);
    if (index == nullptr) index = right->createIndex(rightKeyColumn - 1, true);
    Array<int> partners(0);
    const int rows = numRows();
    for (int row = 1; row <= rows; ++row) {
        ValueRef key = ValueRef::adopt(leftKey->at(row, nullptr));
        partners.size = 0;
        if (key && index != nullptr) right->search(index, key.get(), OpEq, partners);
        if (partners.size > 0 && !unmatchedOnly) {
            for (int p = 0; p < partners.size; ++p) {
                for (size_t k = 0; k < sources.size(); ++k) {
                    const int from = sources[k].fromRight ? partners.data[p] : row;
                    targets[k]->InsertFrom(sources[k].column, from, -1);
                }
            }
        } else if (partners.size == 0 && kind == kLeftJoin) {
            for (size_t k = 0; k < sources.size(); ++k) {
                if (sources[k].fromRight) {
                    targets[k]->appendNull();
                } else {
                    targets[k]->InsertFrom(sources[k].column, row, -1);
                }
            }
        }
    }
    return handOver(result);
}
