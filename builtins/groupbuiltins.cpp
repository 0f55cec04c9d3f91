// Aggregation by key into new tables.
#include "builtins/groupbuiltins.h"

#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "arrays/basearrayvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "arrays/tablevalues.h"
#include "base/vunmessages.h"
#include "builtins/groupindex.h"
#include "builtins/statbuiltins.h"
#include "builtins/statvalues.h"
#include "values/callframe.h"
#include "values/valueoperators.h"

namespace {

// The group functions by code, named as a call names them.
enum GroupFunction { kSum, kMin, kMax, kCount, kMean, kConcat, kFirst, kFunctionCount };
const char* const kFunctionNames[kFunctionCount] = {"Sum",  "Min",    "Max",  "Count",
                                                    "Mean", "Concat", "First"};

// Group refuses more group-by columns than this.
constexpr int kMaxGroupKeys = 99;

const char* const kUnequalLengths = "Lengths of the arrays have to be equal\n";

BaseArrayValue* arrayOf(const ValueRef& v) { return static_cast<BaseArrayValue*>(v.get()); }

// True for the typed arrays whose null elements are exactly the bits of
// their mask (read through NullBits).
bool masksNulls(BaseArrayValue* array) {
    const VType t = array->type();
    return t == VTIarray || t == VTRarray || t == VTSarray;
}

// Calls `fn(row, group)` for each row of `index` whose element of `data`
// is not null, in row order.
template <class Fn>
void forEachPresent(BaseArrayValue* data, const GroupIndex& index, Fn fn) {
    const int* group = index.groupOfRow().data();
    const int n = index.rows();
    if (masksNulls(data)) {
        const NullBits nulls(data);
        for (int i = 0; i < n; ++i)
            if (!nulls(i)) fn(i, group[i]);
        return;
    }
    for (int i = 0; i < n; ++i)
        if (!data->isNull(i)) fn(i, group[i]);
}

// The elements of a typed array at `rows` into `out` (as many elements as
// `rows`); a row of -1 gives a null element.
template <class ArrayValue, class Storage>
ValueRef gatherTyped(ArrayValue* data, const std::vector<int>& rows, ArrayValue* out, Storage& to) {
    ValueRef held(out);
    const NullBits nulls(data);
    const auto* from = data->storage().data;
    for (size_t k = 0; k < rows.size(); ++k) {
        const int r = rows[k];
        if (r >= 0) to.data[k] = from[r];
        if (r < 0 || nulls(r)) out->setNull(static_cast<int>(k));
    }
    return held;
}

// A new column of the type of `data` holding its elements at `rows`
// (0-based; -1 gives a null element).
ValueRef gatherRows(BaseArrayValue* data, const std::vector<int>& rows) {
    const int n = static_cast<int>(rows.size());
    switch (data->type()) {
    case VTIarray: {
        auto* out = new IarrayValue(n, 0);
        return gatherTyped(static_cast<IarrayValue*>(data), rows, out, out->storage());
    }
    case VTRarray: {
        auto* out = new RarrayValue(n, 0.0);
        return gatherTyped(static_cast<RarrayValue*>(data), rows, out, out->storage());
    }
    case VTSarray: {
        auto* out = new SarrayValue(new StringArray(n));
        return gatherTyped(static_cast<SarrayValue*>(data), rows, out, out->elementList());
    }
    default: break;
    }
    ValueRef column(data->makeEmpty());
    for (int r : rows) {
        if (r < 0) {
            arrayOf(column)->appendNull();
        } else {
            arrayOf(column)->InsertFrom(data, r + 1, -1);
        }
    }
    return column;
}

// The total (`long` or `double`) of each group's elements that are not
// null into `totals`; returns how many each group has. Integer and real
// arrays are read from their storage, other arrays element by element.
template <class T>
std::vector<int> groupTotals(BaseArrayValue* data, const GroupIndex& index,
                             std::vector<T>& totals) {
    const size_t groups = size_t(index.groups());
    totals.assign(groups, T(0));
    std::vector<int> counts(groups, 0);
    auto add = [&](auto value) {
        forEachPresent(data, index, [&](int i, int g) {
            totals[size_t(g)] += value(i);
            ++counts[size_t(g)];
        });
    };
    if (data->type() == VTIarray) {
        const int* values = static_cast<IarrayValue*>(data)->storage().data;
        add([values](int i) { return static_cast<T>(values[i]); });
    } else if constexpr (std::is_same_v<T, double>) {
        if (data->type() == VTRarray) {
            const double* values = static_cast<RarrayValue*>(data)->storage().data;
            add([values](int i) { return values[i]; });
        } else {
            add([data](int i) { return realAt(data, i); });
        }
    } else {
        add([data](int i) { return wholeAt(data, i); });
    }
    return counts;
}

// Sum of whole numbers: a 64-bit total per group, the column an integer
// array when every total fits 32 bits, else an array of longs.
ValueRef wholeSumColumn(BaseArrayValue* data, const GroupIndex& index) {
    std::vector<long> totals;
    const std::vector<int> counts = groupTotals(data, index, totals);
    std::vector<char> nulls(counts.size());
    for (size_t g = 0; g < counts.size(); ++g) nulls[g] = counts[g] == 0 ? 1 : 0;
    return ValueRef(wholeColumn(totals, nulls, WideForm::Long));
}

// The real totals of each group over the data columns of one call, and
// how many elements each total has, made once per column: Sum, Mean and
// Count of one column share one pass over it.
class RealTotals {
public:
    struct Column {
        BaseArrayValue* data = nullptr;
        std::vector<double> totals;
        std::vector<int> counts;
    };
    // The totals of `data`, made at the first request.
    const Column& of(BaseArrayValue* data, const GroupIndex& index) {
        if (const Column* known = find(data)) return *known;
        Column& made = columns_.emplace_back();
        made.data = data;
        made.counts = groupTotals(data, index, made.totals);
        return made;
    }
    // The totals of `data` when they are made already, else null.
    const Column* find(BaseArrayValue* data) const {
        for (const Column& c : columns_)
            if (c.data == data) return &c;
        return nullptr;
    }

private:
    std::deque<Column> columns_;  // keeps its elements in place as it grows
};

// The sum (or with `mean` the mean) of each group as reals.
ValueRef realSumColumn(const RealTotals::Column& sums, bool mean) {
    const int n = static_cast<int>(sums.totals.size());
    ValueRef held(new RarrayValue(n, 0.0));
    auto* column = static_cast<RarrayValue*>(held.get());
    for (int g = 0; g < n; ++g) {
        const int count = sums.counts[size_t(g)];
        column->storage().data[g] =
            mean && count > 0 ? sums.totals[size_t(g)] / count : sums.totals[size_t(g)];
        if (count == 0) column->setNull(g);
    }
    return held;
}

// Count: the elements of each group that are not null (from the totals
// when they are made already).
ValueRef countColumn(BaseArrayValue* data, const GroupIndex& index, const RealTotals& totals) {
    if (const RealTotals::Column* known = totals.find(data))
        return ValueRef(new IarrayValue(known->counts.data(), index.groups()));
    std::vector<int> counts(size_t(index.groups()), 0);
    forEachPresent(data, index, [&](int, int g) { ++counts[size_t(g)]; });
    return ValueRef(new IarrayValue(counts.data(), index.groups()));
}

// Sum of other values: the script's addition, in row order.
ValueRef valueSumColumn(BaseArrayValue* data, const GroupIndex& index) {
    std::vector<ValueRef> sums(size_t(index.groups()));
    forEachPresent(data, index, [&](int i, int g) {
        ValueRef v = ValueRef::adopt(data->at(i + 1, nullptr));
        if (!v) return;
        ValueRef& sum = sums[size_t(g)];
        if (!sum) {
            sum = v;
            return;
        }
        ValueRef next(::add(sum.get(), v.get(), nullptr));
        if (next) sum = next;
    });
    ValueRef column(data->makeEmpty());
    for (const ValueRef& sum : sums) {
        if (!sum) {
            arrayOf(column)->appendNull();
        } else {
            arrayOf(column)->Insert(sum.get(), "", -1, false);
        }
    }
    return column;
}

// How Min and Max compare two elements: by the array's element
// comparison (Group) or by the script's "<" and ">" (the keyed forms);
// the two agree on integer and real arrays.
enum class Extreme { Min, Max };
enum class ExtremeOrder { Elements, Script };

// The row of the smallest (largest) element that is not null in each
// group, the earlier row on ties; -1 for a group without one.
std::vector<int> extremeRows(BaseArrayValue* data, const GroupIndex& index, Extreme which,
                             ExtremeOrder order) {
    std::vector<int> best(size_t(index.groups()), -1);
    const bool max = which == Extreme::Max;
    auto keep = [&](auto before) {
        forEachPresent(data, index, [&](int i, int g) {
            int& b = best[size_t(g)];
            if (b < 0 || (max ? before(b, i) : before(i, b))) b = i;
        });
    };
    if (data->type() == VTIarray) {
        const int* v = static_cast<IarrayValue*>(data)->storage().data;
        keep([v](int a, int b) { return v[a] < v[b]; });
    } else if (data->type() == VTRarray) {
        const double* v = static_cast<RarrayValue*>(data)->storage().data;
        keep([v](int a, int b) { return v[a] < v[b]; });
    } else if (order == ExtremeOrder::Elements) {
        keep([data](int a, int b) { return data->compare(a, b, 0, 0, 0) < 0; });
    } else {
        forEachPresent(data, index, [&](int i, int g) {
            int& b = best[size_t(g)];
            if (b < 0) {
                b = i;
                return;
            }
            const ValueRef candidate = ValueRef::adopt(data->at(i + 1, nullptr));
            const ValueRef kept = ValueRef::adopt(data->at(b + 1, nullptr));
            if (!candidate || !kept) return;
            if (max ? gtl(candidate.get(), kept.get(), nullptr)
                    : lsl(candidate.get(), kept.get(), nullptr))
                b = i;
        });
    }
    return best;
}

// The text of element `row` (0-based) of `data`; `null` tells whether it
// was null (its text is then empty).
VunString elementText(BaseArrayValue* data, int row, bool& null) {
    null = data->isNull(row);
    if (null) return VunString("");
    ValueRef v = ValueRef::adopt(data->at(row + 1, nullptr));
    if (!v) return VunString("");
    return v->asString(nullptr, nullptr);
}

// Concat: the texts of each group's elements in row order, joined by
// `separator`, a null element as an empty text; null when the group's
// first element is.
ValueRef concatColumn(BaseArrayValue* data, const GroupIndex& index, const VunString& separator) {
    const int groups = index.groups();
    auto* column = new SarrayValue(new StringArray(groups));
    ValueRef held(column);
    StringArray& texts = column->elementList();
    std::vector<char> started(size_t(groups), 0);
    const std::vector<int>& groupOfRow = index.groupOfRow();
    for (int i = 0; i < index.rows(); ++i) {
        const int g = groupOfRow[size_t(i)];
        bool null = false;
        const VunString text = elementText(data, i, null);
        if (started[size_t(g)] != 0) {
            texts.data[g] += separator;
            texts.data[g] += text;
            continue;
        }
        started[size_t(g)] = 1;
        texts.data[g] = text;
        if (null) column->setNull(g);
    }
    return held;
}

// The result column of group function `function` over `data`, one element
// per group of `index`; `totals` keeps the real totals for the next columns.
ValueRef aggregateColumn(int function, BaseArrayValue* data, const GroupIndex& index,
                         const VunString& separator, ExtremeOrder order, RealTotals& totals) {
    switch (function) {
    case kCount: return countColumn(data, index, totals);
    case kMean: return realSumColumn(totals.of(data, index), true);
    case kConcat: return concatColumn(data, index, separator);
    case kFirst: return gatherRows(data, index.firstRows());
    case kMin: return gatherRows(data, extremeRows(data, index, Extreme::Min, order));
    case kMax: return gatherRows(data, extremeRows(data, index, Extreme::Max, order));
    default: break;
    }
    switch (numberKind(data)) {
    case NumberKind::Whole: return wholeSumColumn(data, index);
    case NumberKind::Real: return realSumColumn(totals.of(data, index), false);
    case NumberKind::None: break;
    }
    return valueSumColumn(data, index);
}

// A new table of `columns` under `names`; null after a message when a
// column is refused.
Value* newTable(std::vector<ValueRef>& columns, const std::vector<VunString>& names) {
    ValueRef table(new TableValue());
    auto* t = static_cast<TableValue*>(table.get());
    for (size_t i = 0; i < columns.size(); ++i)
        if (!t->addColumn(arrayOf(columns[i]), names[i].cs(), -1)) return wrarer("");
    return handOver(table.detach());
}

// A keyed statistic: the key column (the first element of each group)
// and the aggregate column under their names.
Value* keyedTable(BaseArrayValue* keys, BaseArrayValue* data, int function, const GroupIndex& index,
                  const VunString& keyName, const VunString& dataName) {
    std::vector<ValueRef> columns{gatherRows(keys, index.firstRows())};
    if (function == kCount) {
        std::vector<int> counts(size_t(index.groups()), 0);
        for (int g : index.groupOfRow()) ++counts[size_t(g)];
        columns.emplace_back(new IarrayValue(counts.data(), index.groups()));
    } else {
        RealTotals totals;
        columns.push_back(
            aggregateColumn(function, data, index, VunString(""), ExtremeOrder::Script, totals));
    }
    return newTable(columns, {keyName, dataName});
}

// The sum or mean by key, rows in ascending key order.
Value* aggregateSorted(Value* keys, Value* data, int function, const VunString& keyName,
                       const VunString& dataName) {
    auto* keyArray = static_cast<BaseArrayValue*>(keys);
    const GroupIndex index({keyArray}, keyArray->size(0, -1));
    return keyedTable(keyArray, static_cast<BaseArrayValue*>(data), function, index, keyName,
                      dataName);
}

// The key column's name of the forms in order of first appearance: the
// source column's own name when `keys` is a table column and the name
// given is the default "Key".
VunString keyColumnName(Value* keys, const VunString& given) {
    if (keys->OfTable() != nullptr && given == VunString("Key"))
        return static_cast<BaseArrayValue*>(keys)->column_name();
    return given;
}

// Min, Max (`function`) or Count (`data` null) by key, rows in order of
// first appearance of each key.
Value* aggregateInOrder(BaseArrayValue* keys, BaseArrayValue* data, int function,
                        const VunString& keyName, const VunString& dataName) {
    GroupIndex index({keys}, keys->size(0, -1));
    index.numberByFirstRow();
    return keyedTable(keys, data, function, index, keyColumnName(keys, keyName), dataName);
}

Value* extremeByKey(int n, Value** arguments, Interpreter* I, int function) {
    Value* keys = nullptr;
    Value* data = nullptr;
    VunString keyName("Key");
    VunString dataName(kFunctionNames[function]);
    if (!gefuar(0, arguments, n, I, "__ss", &keys, &data, &keyName, &dataName) ||
        !keys->isArray() || !data->isArray())
        return wrarer("");
    const int keyCount = keys->size(0, -1);
    const int dataCount = data->size(0, -1);
    if (keyCount != dataCount) {
        vun_wrer("non-matching array sizes (%d vs. %d)\n", keyCount, dataCount);
        return nullptr;
    }
    return aggregateInOrder(static_cast<BaseArrayValue*>(keys), static_cast<BaseArrayValue*>(data),
                            function, keyName, dataName);
}

// ---- Group ----

// The column names a group-by or target argument stands for: a column of
// `table` its own name, a string one name, a string array several. False
// for anything else (a column of another table included).
bool columnNames(Value* v, TableValue* table, std::vector<VunString>& names) {
    if (v->isArray() && v->OfTable() != nullptr) {
        if (v->OfTable() != table) return false;
        names.push_back(static_cast<BaseArrayValue*>(v)->column_name());
        return true;
    }
    switch (v->type()) {
    case VTString: names.push_back(v->asString(nullptr, nullptr)); return true;
    case VTSarray: {
        const StringArray& texts = static_cast<SarrayValue*>(v)->storage();
        for (int i = 0; i < texts.size; ++i) names.push_back(texts.data[i]);
        return true;
    }
    default: return false;
    }
}

bool given(const Value* v) { return v != nullptr && v->type() != VTUnknown; }

// The group function named `name`; kFunctionCount when none is.
int functionCode(const VunString& name) {
    for (int f = 0; f < kFunctionCount; ++f)
        if (name == VunString(kFunctionNames[f])) return f;
    return kFunctionCount;
}

// The texts of the elements of `funcs`: strings by their text, other values
// by their name.
std::vector<VunString> functionTexts(BaseArrayValue* funcs) {
    std::vector<VunString> texts;
    const int count = funcs->size(0, -1);
    for (int i = 1; i <= count; ++i) {
        ValueRef v = ValueRef::adopt(funcs->at(i, nullptr));
        if (!v) {
            texts.emplace_back("");
        } else if (v->type() == VTString) {
            texts.push_back(v->asString(nullptr, nullptr));
        } else {
            texts.push_back(v->obj_name(false));
        }
    }
    return texts;
}

}  // namespace

Value* fSum_T(int n, Value** arguments, Interpreter* I) {
    Value* keys = nullptr;
    Value* data = nullptr;
    VunString keyName("Key");
    VunString dataName("Sum");
    if (!gefuar(0, arguments, n, I, "__ss", &keys, &data, &keyName, &dataName) ||
        !keys->isArray() || !data->isArray())
        return wrarer("");
    if (keys->size(0, -1) != data->size(0, -1)) {
        vun_wrer("%s", kUnequalLengths);
        return nullptr;
    }
    return aggregateSorted(keys, data, kSum, keyName, dataName);
}

Value* fMean_T(int n, Value** arguments, Interpreter* I) {
    Value* keys = nullptr;
    Value* data = nullptr;
    Value* names = nullptr;
    if (!gefuar(0, arguments, n, I, "___", &keys, &data, &names) || !keys->isArray() ||
        !data->isArray() || (given(names) && names->type() != VTSarray))
        return wrarer("");
    VunString meanName("Mean");
    VunString keyName("Group");
    if (given(names)) {
        const StringArray& texts = static_cast<SarrayValue*>(names)->storage();
        if (texts.size > 0 && texts.data[0].length() > 0) meanName = texts.data[0];
        if (texts.size > 1 && texts.data[1].length() > 0) keyName = texts.data[1];
    }
    if (keys->size(0, -1) != data->size(0, -1)) {
        vun_wrer("%s", kUnequalLengths);
        return nullptr;
    }
    if (keys->type() == VTRarray && data->type() == VTRarray) {
        auto* xs = static_cast<RarrayValue*>(keys);
        auto* ws = static_cast<RarrayValue*>(data);
        const NonNullElements kept({xs, ws}, xs->storage().size);
        std::vector<double> x;
        std::vector<double> w;
        double mean = 0.0;
        if (!weightedMean(kept.values(xs->storage(), x), kept.values(ws->storage(), w), kept.size(),
                          mean))
            mean = std::numeric_limits<double>::quiet_NaN();
        return newFastReal(I, mean);
    }
    return aggregateSorted(keys, data, kMean, keyName, meanName);
}

Value* fMin_T(int n, Value** arguments, Interpreter* I) {
    return extremeByKey(n, arguments, I, kMin);
}

Value* fMax_T(int n, Value** arguments, Interpreter* I) {
    return extremeByKey(n, arguments, I, kMax);
}

Value* fCount_T(int n, Value** arguments, Interpreter* I) {
    Value* keys = nullptr;
    VunString keyName("Key");
    VunString dataName("Count");
    if (!gefuar(0, arguments, n, I, "_ss", &keys, &keyName, &dataName) || !keys->isArray())
        return wrarer("");
    return aggregateInOrder(static_cast<BaseArrayValue*>(keys), nullptr, kCount, keyName, dataName);
}

Value* fGroup(int n, Value** arguments, Interpreter* I) {
    Value* tableArgument = nullptr;
    Value* groupBy = nullptr;
    Value* targets = nullptr;
    Value* funcs = nullptr;
    Value* names = nullptr;
    if (n < 2 || n > 5) return wrarer("");
    const std::string codes = std::string("T____").substr(0, static_cast<size_t>(n));
    if (!gefuar(0, arguments, n, I, codes.c_str(), &tableArgument, &groupBy, &targets, &funcs,
                &names))
        return wrarer("");
    auto* table = static_cast<TableValue*>(tableArgument);
    VunString separator(",");
    if (Value* option = geoptar("separator", I); option != nullptr)
        gefuar(0, &option, 1, I, "s", &separator);

    std::vector<VunString> keyNames;
    std::vector<VunString> targetNames;
    if (!columnNames(groupBy, table, keyNames)) return wrarer("");
    if (given(targets) && !columnNames(targets, table, targetNames)) return wrarer("");
    if (given(funcs) && !funcs->isArray()) return wrarer("");
    if (given(names) && names->type() != VTSarray) return wrarer("");
    if (keyNames.empty()) {
        vun_wrer("Empty array of columns to group by\n");
        return nullptr;
    }
    if (static_cast<int>(keyNames.size()) > kMaxGroupKeys) {
        vun_wrer("more than 99 columns to group by\n");
        return nullptr;
    }

    const int keyCount = static_cast<int>(keyNames.size());
    std::vector<BaseArrayValue*> keys;
    std::vector<bool> isKey(table->numCols() + 1, false);
    for (int k = 0; k < keyCount; ++k) {
        const int c = table->colNumber(keyNames[k].cs());
        if (c <= 0) {
            vun_wrer("Invalid field %s to group by\n", keyNames[k].cs());
            return nullptr;
        }
        keys.push_back(table->AtCol(c));
        isKey[c] = true;
    }

    std::vector<int> dataColumns;
    if (given(targets)) {
        if (targetNames.empty()) {
            vun_wrer("Empty array of columns to group\n");
            return nullptr;
        }
        for (const VunString& name : targetNames) {
            const int c = table->colNumber(name.cs());
            if (c <= 0) {
                vun_wrer("Invalid field %s to group\n", name.cs());
                return nullptr;
            }
            dataColumns.push_back(c);
        }
    } else {
        for (int c = 1; c <= table->numCols(); ++c)
            if (!isKey[c]) dataColumns.push_back(c);
    }
    const int dataCount = static_cast<int>(dataColumns.size());
    std::vector<int> functions(dataCount, kConcat);
    if (given(funcs)) {
        const std::vector<VunString> texts = functionTexts(static_cast<BaseArrayValue*>(funcs));
        functions.clear();
        for (const VunString& text : texts) {
            const int f = functionCode(text);
            if (f == kFunctionCount) {
                vun_wrer("Invalid function to group\n");
                return nullptr;
            }
            functions.push_back(f);
        }
        if (static_cast<int>(functions.size()) != dataCount) {
            vun_wrer("Number of data columns (%d) not equal number of group functions (%d)\n",
                     dataCount, static_cast<int>(functions.size()));
            return nullptr;
        }
    }
    const StringArray* givenNames =
        given(names) ? &static_cast<SarrayValue*>(names)->storage() : nullptr;
    if (givenNames != nullptr && givenNames->size != dataCount) {
        vun_wrer("Number of columns to group (%d) not equal number of names (%d)\n", dataCount,
                 givenNames->size);
        return nullptr;
    }

    // The rows stay where they are: each gets its group's number, and each
    // result column is made in one pass over its data column.
    const GroupIndex index(keys, table->numRows());
    std::vector<ValueRef> columns;
    std::vector<VunString> columnTitles;
    for (int k = 0; k < keyCount; ++k) {
        columns.push_back(gatherRows(keys[size_t(k)], index.firstRows()));
        columnTitles.push_back(keyNames[k]);
    }
    RealTotals totals;
    for (int d = 0; d < dataCount; ++d) {
        BaseArrayValue* data = table->AtCol(dataColumns[d]);
        columns.push_back(
            aggregateColumn(functions[d], data, index, separator, ExtremeOrder::Elements, totals));
        VunString title(kFunctionNames[functions[d]]);
        title += "_";
        title += table->colName(dataColumns[d]);
        columnTitles.push_back(givenNames != nullptr ? givenNames->data[d] : title);
    }
    return newTable(columns, columnTitles);
}
