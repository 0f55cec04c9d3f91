// Table joins and the table side of the array base: the join of two table
// columns, side-by-side tables of arrays, and the column's view of its
// table's index.
#include "arrays/arrayhelpers.h"
#include "arrays/basearrayvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "arrays/tableindex.h"
#include "arrays/tablevalues.h"
#include "base/vunmessages.h"
#include "values/optable.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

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
            return left->make_join(tableColumn(), right, x->IndInTable(), op, keys, flag);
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
    return table != nullptr ? table->getIndex(tableColumn() - 1) : nullptr;
}

void BaseArrayValue::updateIndex(int) {
    if (TableValue* table = tableOf(this)) table->indexCellChanged(-1, tableColumn() - 1);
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

// The result rows of a join as two row lists, 0-based: left row i of the
// left table with right row right[i] (-1: the nulls of a left join's row
// without partner).
struct JoinPairs {
    std::vector<int> left;
    std::vector<int> right;
};

// Appends the result rows of left row `row` (0-based) given its partners,
// the index places `first` .. `first + count - 1` of `index`.
void addPartners(JoinPairs& pairs, int row, ColumnIndex* index, int first, int count, bool leftJoin,
                 bool unmatchedOnly) {
    if (count > 0 && !unmatchedOnly) {
        for (int i = first; i < first + count; ++i) {
            pairs.left.push_back(row);
            pairs.right.push_back(index->rowAt(i) - 1);
        }
    } else if (count == 0 && leftJoin) {
        pairs.left.push_back(row);
        pairs.right.push_back(-1);
    }
}

// The partners of every left row by the index's own search of each key.
void pairsBySearch(JoinPairs& pairs, TableValue* right, ColumnIndex* index, BaseArrayValue* leftKey,
                   bool leftJoin, bool unmatchedOnly) {
    Array<int> partners(0);
    const int rows = leftKey->size(0, -1);
    for (int row = 1; row <= rows; ++row) {
        ValueRef key = ValueRef::adopt(leftKey->at(row, nullptr));
        partners.size = 0;
        if (key && index != nullptr) right->search(index, key.get(), OpEq, partners);
        const bool found = partners.size > 0;
        if (found && !unmatchedOnly) {
            for (int p = 0; p < partners.size; ++p) {
                pairs.left.push_back(row - 1);
                pairs.right.push_back(partners.data[p] - 1);
            }
        } else if (!found && leftJoin) {
            pairs.left.push_back(row - 1);
            pairs.right.push_back(-1);
        }
    }
}

// A run of equal keys in a column index: its first place and its length.
struct KeyRun {
    int first = 0;
    int count = 0;
};

// The key of element `i` of a plain integer, real or string column as the
// hash join compares it: integers exactly, reals (and integers against
// reals) by their real value, texts by their bytes. `realKeys` makes an
// integer column give its value as a real.
class JoinKeys {
public:
    JoinKeys(BaseArrayValue* column, bool realKeys)
        : column_(column), mask_(column->getNullMask()), real_(realKeys) {}

    // False when the column is of another kind, or holds a key the index's
    // order and the search could tell apart differently: a NaN, a text
    // with a NUL byte.
    bool usable() const {
        const int n = column_->size(0, -1);
        switch (column_->type()) {
        case VTIarray: return true;
        case VTRarray: {
            const Array<double>& v = static_cast<RarrayValue*>(column_)->storage();
            for (int i = 0; i < n; ++i) {
                if (std::isnan(v.data[i]) && !column_->isNull(i)) return false;
            }
            return true;
        }
        case VTSarray: {
            const StringArray& v = static_cast<SarrayValue*>(column_)->storage();
            for (int i = 0; i < n; ++i) {
                const VunString& s = v.data[i];
                if (std::memchr(s.cs(), '\0', s.length()) != nullptr) return false;
            }
            return true;
        }
        default: return false;
        }
    }
    bool isText() const { return column_->type() == VTSarray; }
    // A column without a null mask (most key columns) has no null to ask
    // for.
    bool isNull(int i) const { return mask_ != nullptr && column_->isNull(i); }
    // The number key of element `i`: the integer, or the bits of the real
    // (-0 taken as 0).
    std::uint64_t number(int i) const {
        if (column_->type() == VTIarray) {
            const int v = static_cast<IarrayValue*>(column_)->item(i);
            if (!real_) return static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
            return RarrayValue::keyBits(static_cast<double>(v));
        }
        return RarrayValue::keyBits(static_cast<RarrayValue*>(column_)->storage().data[i]);
    }
    std::string_view text(int i) const {
        const VunString& s = static_cast<SarrayValue*>(column_)->storage().data[i];
        return std::string_view(s.cs(), static_cast<size_t>(s.length()));
    }

private:
    BaseArrayValue* column_;
    const VunBitSet* mask_;
    bool real_;
};

// The partners of every left row by a hash of the runs of equal keys in the
// right table's index: the same partners in the same order as the index's
// search gives, found in O(1) a row. False (nothing added) when the key
// columns are not plain integer, real or string columns of one family.
bool pairsByHash(JoinPairs& pairs, BaseArrayValue* rightKey, ColumnIndex* index,
                 BaseArrayValue* leftKey, bool leftJoin, bool unmatchedOnly) {
    const VType lt = leftKey->type();
    const VType rt = rightKey->type();
    const bool texts = lt == VTSarray && rt == VTSarray;
    const auto numeric = [](VType t) { return t == VTIarray || t == VTRarray; };
    if (!texts && !(numeric(lt) && numeric(rt))) return false;
    const bool real = lt == VTRarray || rt == VTRarray;
    const JoinKeys left(leftKey, real);
    const JoinKeys right(rightKey, real);
    if (!left.usable() || !right.usable()) return false;

    // The index lists equal keys side by side, nulls first.
    KeyRun nulls;
    std::unordered_map<std::uint64_t, KeyRun> numbers;
    std::unordered_map<std::string_view, KeyRun> words;
    const int places = index->count;
    if (texts) {
        words.reserve(static_cast<size_t>(places));
    } else {
        numbers.reserve(static_cast<size_t>(places));
    }
    for (int i = 0; i < places; ++i) {
        const int row = index->rowAt(i) - 1;
        KeyRun* run = nullptr;
        if (right.isNull(row)) {
            run = &nulls;
        } else if (texts) {
            run = &words[right.text(row)];
        } else {
            run = &numbers[right.number(row)];
        }
        if (run->count == 0) run->first = i;
        ++run->count;
    }

    const int rows = leftKey->size(0, -1);
    pairs.left.reserve(static_cast<size_t>(rows));
    pairs.right.reserve(static_cast<size_t>(rows));
    for (int row = 0; row < rows; ++row) {
        KeyRun run;
        if (left.isNull(row)) {
            run = nulls;
        } else if (texts) {
            const auto found = words.find(left.text(row));
            if (found != words.end()) run = found->second;
        } else {
            const auto found = numbers.find(left.number(row));
            if (found != numbers.end()) run = found->second;
        }
        addPartners(pairs, row, index, run.first, run.count, leftJoin, unmatchedOnly);
    }
    return true;
}

}  // namespace

Value* TableValue::make_join(int keyColumn, TableValue* right, int rightKeyColumn, int kind,
                             CollectionValue* columns, bool unmatchedOnly) {
    if (right == nullptr) {
        vun_wrer("can not link to empty object\n");
        return nullptr;
    }
    BaseArrayValue* leftKey = AtCol(keyColumn);
    BaseArrayValue* rightKey = right->AtCol(rightKeyColumn);
    if (leftKey == nullptr || rightKey == nullptr) return nullptr;
    std::vector<JoinSource> sources;
    const bool listed = columns != nullptr && columns->size(0, -1) > 0;
    ValueRef result(listed ? listedColumns(columns, this, right, sources)
                           : allColumns(this, right, sources));
    if (!result) return nullptr;
    auto* joined = static_cast<TableValue*>(result.get());

    ColumnIndex* index = right->getIndex(rightKeyColumn - 1);
    if (index == nullptr) index = right->createIndex(rightKeyColumn - 1, true);
    const bool leftJoin = kind == kLeftJoin;
    JoinPairs pairs;
    if (index == nullptr ||
        !pairsByHash(pairs, rightKey, index, leftKey, leftJoin, unmatchedOnly)) {
        pairsBySearch(pairs, right, index, leftKey, leftJoin, unmatchedOnly);
    }
    // The result is built column by column, each by one gather.
    const int n = static_cast<int>(pairs.left.size());
    for (size_t k = 0; k < sources.size(); ++k) {
        const std::vector<int>& rows = sources[k].fromRight ? pairs.right : pairs.left;
        BaseArrayValue* target = joined->AtCol(int(k) + 1);
        if (target != nullptr) target->appendRows(sources[k].column, rows.data(), n);
    }
    return handOver(result);
}
