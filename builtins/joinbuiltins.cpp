// The column form of "Join": inner and left joins go to the tables'
// join; right and full joins are composed from left joins.
#include "builtins/joinbuiltins.h"

#include "arrays/arrayhelpers.h"
#include "arrays/tablevalues.h"
#include "base/vunmessages.h"
#include "values/callframe.h"

namespace {

// The reserved-word numbers of the join kinds.
constexpr int kInnerJoin = 485;
constexpr int kLeftJoin = 482;
constexpr int kRightJoin = 483;
constexpr int kFullJoin = 443;

bool isTableColumn(Value* v) {
    return v != nullptr && v->isArray() && v->OfTable() != nullptr &&
           v->OfTable()->type() == VTTable;
}

// Appends the rows of `second` to `first`. With a column list both have the
// same columns; without one `second` holds its own table's columns first
// (`leading` of them) and the other table's after, so each cell goes under
// the column of its own table, never by position.
void appendByOrigin(TableValue* first, TableValue* second, int leading, bool listed) {
    const int columns = first->numCols();
    const int trailing = columns - leading;
    const int rows = second->numRows();
    for (int c = 1; c <= columns; ++c) {
        int from = c;
        if (!listed) from = c <= trailing ? leading + c : c - trailing;
        BaseArrayValue* target = first->AtCol(c);
        BaseArrayValue* source = second->AtCol(from);
        if (target == nullptr || source == nullptr) continue;
        for (int r = 1; r <= rows; ++r) target->InsertFrom(source, r, -1);
    }
}

}  // namespace

Value* joinTables(Value* left, Value* right, int kind, Value* columns, bool& wrongWord) {
    wrongWord = false;
    if (!isTableColumn(left) || !isTableColumn(right)) {
        vun_wrer("table column expected\n");
        return nullptr;
    }
    CollectionValue* list = nullptr;
    if (columns != nullptr && columns->type() != VTNull && columns->type() != VTUnknown) {
        if (columns->type() != VTCollection) {
            wrongWord = true;
            return nullptr;
        }
        list = static_cast<CollectionValue*>(columns);
    }
    switch (kind) {
    case kInnerJoin:
    case kLeftJoin: return left->join(right, kind, list, nullptr, false);
    case kRightJoin: return right->join(left, kLeftJoin, list, nullptr, false);
    case kFullJoin: break;
    default: wrongWord = true; return nullptr;
    }
    ValueRef first(left->join(right, kLeftJoin, list, nullptr, false));
    if (!first) return nullptr;
    ValueRef second(right->join(left, kLeftJoin, list, nullptr, true));
    if (!second) return nullptr;
    const int leading = static_cast<TableValue*>(right->OfTable())->numCols();
    appendByOrigin(static_cast<TableValue*>(first.get()), static_cast<TableValue*>(second.get()),
                   leading, list != nullptr && list->size(0, -1) > 0);
    return handOver(first);
}

Value* fJoin(int n, Value** arguments, Interpreter* I) {
    Value* left = nullptr;
    Value* right = nullptr;
    int kind = kInnerJoin;
    Value* columns = nullptr;
    if (!gefuar(0, arguments, n, I, "__w_", &left, &right, &kind, &columns)) return wrarer("");
    bool wrongWord = false;
    Value* joined = joinTables(left, right, kind, columns, wrongWord);
    if (wrongWord) return wrarer("");
    return joined;
}
