// Indexed reading and assignment of the matrix value: one element, a row or
// column vector, a sub-matrix, or the attribute list, by 1-based positions.
#include <climits>
#include <vector>

#include "arrays/arrayhelpers.h"
#include "arrays/iarrayvalues.h"
#include "arrays/larrayvalues.h"
#include "arrays/matrixvalues.h"
#include "arrays/rarrayvalues.h"
#include "base/vunmessages.h"
#include "containers/vunmatrix.h"
#include "values/intvalues.h"
#include "values/miscobjects.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"

namespace {

constexpr int kElementForm = 1;
constexpr int kVectorForm = 2;
constexpr int kSubMatrixForm = 3;
constexpr int kAttributeForm = 4;

bool isIndexInteger(const Value* index) { return index != nullptr && isIntegerValue(index); }

// The position an integer index names; a 64-bit one beyond the int range
// becomes the nearest int bound, which lies outside every matrix, rather
// than wrapping onto a position inside it.
int positionOf(const Value* index) {
    const long p = integerOperand(index);
    if (p > INT_MAX) return INT_MAX;
    return p < INT_MIN ? INT_MIN : static_cast<int>(p);
}

bool isAttlistName(const Value* index) {
    return index != nullptr && index->type() == VTString &&
           static_cast<const StringValue*>(index)->text() == "attlist";
}

// How a range index is normalised: `checkRange` (reads and most stores) or
// the cyclic `normRange` (the columns of a row-vector store).
enum class RangeRule { Checked, Cyclic };

// The outcome of turning an index into positions.
enum class Pick { Ok, Reported, Unsupported };

// The 0-based positions an index chooses along one dimension of `count`
// positions: an integer, an integer array, a logical mask (its set
// positions), a range walked from its start to its end, or all positions
// for an absent index. A position outside 1..count reports the range
// error of the dimension (`row` or column) of `m`.
class Positions {
public:
    Positions(MatrixValue* m, bool row) : m_(m), row_(row) {
        count_ = row ? m->sizeRow() : m->sizeCol();
    }

    Pick pick(Value* index, RangeRule rule) {
        list.clear();
        if (index == nullptr) {
            for (int i = 0; i < count_; ++i) list.push_back(i);
            return Pick::Ok;
        }
        switch (index->type()) {
        case VTInteger: return take(positionOf(index));
        case VTIarray: return takeAll(static_cast<IarrayValue*>(index));
        case VTLarray: {
            ValueRef positions(L2I(static_cast<LarrayValue*>(index)));
            return takeAll(static_cast<IarrayValue*>(positions.get()));
        }
        case VTRange: return takeRange(static_cast<RangeValue*>(index), rule);
        default: return Pick::Unsupported;
        }
    }

    std::vector<int> list;

private:
    Pick take(int position) {
        if (position < 1 || position > count_) {
            m_->rangeError(position, row_);
            return Pick::Reported;
        }
        list.push_back(position - 1);
        return Pick::Ok;
    }

    Pick takeAll(IarrayValue* positions) {
        const int n = positions->size(0, -1);
        list.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            if (take(positions->item(i)) != Pick::Ok) return Pick::Reported;
        }
        return Pick::Ok;
    }

    Pick takeRange(RangeValue* range, RangeRule rule) {
        int from = range->start();
        int to = range->end();
        const bool usable = rule == RangeRule::Checked ? checkRange(from, to, count_, false)
                                                       : normRange(from, to, count_);
        if (!usable) {
            m_->rangeError(-1, row_);
            return Pick::Reported;
        }
        for (int p = from; p <= to; ++p) {
            if (take(p) != Pick::Ok) return Pick::Reported;
        }
        return Pick::Ok;
    }

    MatrixValue* m_;
    bool row_;
    int count_ = 0;
};

// The one value the index pair chooses, or its absence.
Value* held(Value* v) {
    if (v != nullptr) v->addRef();
    return v;
}

}  // namespace

int MatrixValue::getResType(Value* r, Value* c) {
    if (isAttlistName(r)) return kAttributeForm;
    const bool rowInt = isIndexInteger(r);
    const bool colInt = isIndexInteger(c);
    if (rowInt && colInt) return kElementForm;
    if (rowInt || colInt) return kVectorForm;
    return kSubMatrixForm;
}

// ---- reading ------------------------------------------------------------------------------

Value* MatrixValue::At(Value* index, Interpreter* I) {
    Value* indexes[1] = {index};
    return At(1, indexes, I);
}

Value* MatrixValue::At(int n, Value** indexes, Interpreter* I) {
    Value* r = indexes[0];
    Value* c = n > 1 && indexes[1]->type() != VTUnknown ? indexes[1] : nullptr;
    switch (getResType(r, c)) {
    case kElementForm: return held(At_item(r, c));
    case kVectorForm: return held(At_row(r, c));
    case kAttributeForm: return Value::At(r, I);
    default: return held(At_matrix(r, c));
    }
}

Value* MatrixValue::At_item(Value* r, Value* c) {
    Positions rows(this, true);
    Positions cols(this, false);
    if (rows.pick(r, RangeRule::Checked) != Pick::Ok) return nullptr;
    if (cols.pick(c, RangeRule::Checked) != Pick::Ok) return nullptr;
    return new RealValue(matrix->data[rows.list[0]][cols.list[0]]);
}

Value* MatrixValue::At_row(Value* r, Value* c) {
    Positions rows(this, true);
    Positions cols(this, false);
    // The integer picks the row (or column); the other index the elements
    // along it.
    const bool byRow = isIndexInteger(r);
    if (byRow && c != nullptr && c->type() != VTIarray && c->type() != VTLarray &&
        c->type() != VTRange)
        return nullptr;
    if (!byRow && r->type() != VTIarray && r->type() != VTLarray && r->type() != VTRange)
        return nullptr;
    if (rows.pick(r, RangeRule::Checked) != Pick::Ok) return nullptr;
    if (cols.pick(c, RangeRule::Checked) != Pick::Ok) return nullptr;
    const std::vector<int>& along = byRow ? cols.list : rows.list;
    auto* result = new RarrayValue(static_cast<int>(along.size()), 0.0);
    for (size_t k = 0; k < along.size(); ++k) {
        const int i = byRow ? rows.list[0] : along[k];
        const int j = byRow ? along[k] : cols.list[0];
        result->setItem(static_cast<int>(k), matrix->data[i][j]);
    }
    return result;
}

Value* MatrixValue::At_matrix(Value* r, Value* c) {
    Positions rows(this, true);
    Positions cols(this, false);
    if (rows.pick(r, RangeRule::Checked) != Pick::Ok) return nullptr;
    if (cols.pick(c, RangeRule::Checked) != Pick::Ok) return nullptr;
    const int n = static_cast<int>(rows.list.size());
    const int m = static_cast<int>(cols.list.size());
    auto* result = new MatrixValue(n, m);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j)
            result->matrix->data[i][j] = matrix->data[rows.list[i]][cols.list[j]];
    return result;
}

// ---- assignment ---------------------------------------------------------------------------

bool MatrixValue::setIndValue(Value* index, Value* v, Interpreter* I) {
    Value* indexes[1] = {index};
    return setIndValue(1, indexes, v, I);
}

bool MatrixValue::setIndValue(int n, Value** indexes, Value* v, Interpreter*) {
    Value* r = indexes[0];
    Value* c = n > 1 && indexes[1]->type() != VTUnknown ? indexes[1] : nullptr;
    switch (getResType(r, c)) {
    case kElementForm: return setAt_item(r, c, v);
    case kVectorForm: return setAt_row(r, c, v);
    case kAttributeForm: return Value::set_at("attlist", v);
    default: return setAt_matrix(r, c, v);
    }
}

bool MatrixValue::setAt_item(Value* r, Value* c, Value* v) {
    double x = 0.0;
    if (!realOfValue(v, x)) return false;
    Positions rows(this, true);
    Positions cols(this, false);
    if (rows.pick(r, RangeRule::Checked) != Pick::Ok) return false;
    if (cols.pick(c, RangeRule::Checked) != Pick::Ok) return false;
    matrix->data[rows.list[0]][cols.list[0]] = x;
    return true;
}

bool MatrixValue::setAt_row(Value* r, Value* c, Value* v) {
    if (v->type() != VTRarray) return false;
    auto* source = static_cast<RarrayValue*>(v);
    const int available = source->size(0, -1);
    if (isIndexInteger(r)) {
        const int row = positionOf(r);
        if (row < 1 || row > matrix->sizeRow) return rangeRowError(row);
        if (c != nullptr && c->type() != VTIarray && c->type() != VTLarray && c->type() != VTRange)
            return false;
        Positions cols(this, false);
        const Pick picked = cols.pick(c, RangeRule::Cyclic);
        // Elements before a bad position are written, as the positions are
        // met in order.
        const int n = static_cast<int>(cols.list.size());
        for (int k = 0; k < n && k < available; ++k)
            matrix->data[row - 1][cols.list[k]] = source->item(k);
        return picked == Pick::Ok;
    }
    const int col = positionOf(c);
    if (col < 1 || col > matrix->sizeCol)
        return vun_wrer("index %d out of range[1:%d]\n", col, matrix->sizeCol);
    if (r->type() != VTIarray && r->type() != VTLarray && r->type() != VTRange) return false;
    Positions rows(this, true);
    const Pick picked = rows.pick(r, RangeRule::Checked);
    const int n = static_cast<int>(rows.list.size());
    for (int k = 0; k < n && k < available; ++k)
        matrix->data[rows.list[k]][col - 1] = source->item(k);
    return picked == Pick::Ok;
}

bool MatrixValue::setAt_matrix(Value* r, Value* c, Value* v) {
    if (v->type() != VTMatrix) return false;
    const FloatMatrix& source = *static_cast<MatrixValue*>(v)->matrix;
    Positions rows(this, true);
    Positions cols(this, false);
    const Pick rowsPicked = rows.pick(r, RangeRule::Checked);
    if (rowsPicked == Pick::Unsupported) return false;
    const Pick colsPicked =
        rowsPicked == Pick::Ok ? cols.pick(c, RangeRule::Checked) : Pick::Reported;
    if (colsPicked == Pick::Unsupported) return false;
    // The pairs met before a bad position are written.
    const int n = static_cast<int>(rows.list.size());
    const int m = static_cast<int>(cols.list.size());
    for (int i = 0; i < n && i < source.sizeRow; ++i)
        for (int j = 0; j < m && j < source.sizeCol; ++j)
            matrix->data[rows.list[i]][cols.list[j]] = source.data[i][j];
    return rowsPicked == Pick::Ok && colsPicked == Pick::Ok;
}
