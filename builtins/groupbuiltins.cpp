// Aggregation by key into new tables.
#include "builtins/groupbuiltins.h"

#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "arrays/arraysort.h"
#include "arrays/basearrayvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "arrays/tablevalues.h"
#include "base/vunmessages.h"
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

// One aggregated column: the function, the data column it reads and the
// result column it fills, one element per run of equal keys. A null data
// element takes part in no aggregate: Count counts the others, Sum, Mean,
// Min and Max of a run without one are null.
struct Aggregate {
    Aggregate(int f, BaseArrayValue* d, ValueRef o) : function(f), data(d), out(std::move(o)) {}
    int function;
    BaseArrayValue* data;
    ValueRef out;
    // The running state of one run.
    int count = 0;          // elements that are not null
    int best = -1;          // Min and Max: the 0-based row of the extreme so far
    long whole = 0;         // Sum of whole numbers
    double real = 0.0;      // Sum and Mean of reals
    ValueRef other;         // Sum of any other kind, by the script's addition
    VunString text;         // Concat
    bool textNull = false;  // Concat: the first element was null
    // Sum of whole numbers: the totals of the runs, kept until the column
    // type is known (a long column when one does not fit 32 bits).
    std::vector<long> totals;
    std::vector<char> totalNull;
};

BaseArrayValue* arrayOf(const ValueRef& v) { return static_cast<BaseArrayValue*>(v.get()); }

// A new empty result column for `function` over `data`.
ValueRef resultColumn(int function, BaseArrayValue* data) {
    switch (function) {
    case kMean: return ValueRef(new RarrayValue(0, 0.0));
    case kCount: return ValueRef(new IarrayValue(0, 0));
    case kConcat: return ValueRef(new SarrayValue(0, nullptr));
    default: return ValueRef(data->makeEmpty());
    }
}

void appendInteger(BaseArrayValue* column, int x) {
    ValueRef v(new IntValue(x));
    column->Insert(v.get(), "", -1, false);
}

void appendReal(BaseArrayValue* column, double x) {
    ValueRef v(new RealValue(x));
    column->Insert(v.get(), "", -1, false);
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

// The first row of a run starts the aggregate's state.
void startRun(Aggregate& a) {
    a.count = 0;
    a.best = -1;
    a.whole = 0;
    a.real = 0.0;
    a.other = ValueRef();
    a.text = VunString("");
    a.textNull = false;
}

// Sum of one element that is not null.
void addToSum(Aggregate& a, int row) {
    switch (numberKind(a.data)) {
    case NumberKind::Whole: a.whole += wholeAt(a.data, row); return;
    case NumberKind::Real: a.real += realAt(a.data, row); return;
    case NumberKind::None: break;
    }
    ValueRef v = ValueRef::adopt(a.data->at(row + 1, nullptr));
    if (!v) return;
    if (!a.other) {
        a.other = v;
        return;
    }
    ValueRef sum(::add(a.other.get(), v.get(), nullptr));
    if (sum) a.other = sum;
}

// Row `row` (0-based) of the run folds into the aggregate's state; `first`
// for the run's first row.
void addToRun(Aggregate& a, int row, bool first, const VunString& separator) {
    if (a.function == kConcat) {
        bool null = false;
        if (!first) a.text += separator;
        a.text += elementText(a.data, row, null);
        if (first) a.textNull = null;
        return;
    }
    if (a.function == kFirst) {
        if (first) a.best = row;
        return;
    }
    if (a.data->isNull(row)) return;
    ++a.count;
    switch (a.function) {
    case kSum: addToSum(a, row); break;
    case kMean: a.real += realAt(a.data, row); break;
    case kMin:
        if (a.best < 0 || a.data->compare(row, a.best, 0, 0, 0) < 0) a.best = row;
        break;
    case kMax:
        if (a.best < 0 || a.data->compare(row, a.best, 0, 0, 0) > 0) a.best = row;
        break;
    default: break;
    }
}

// The end of a run appends the aggregate's element.
void endRun(Aggregate& a) {
    BaseArrayValue* out = arrayOf(a.out);
    switch (a.function) {
    case kCount: appendInteger(out, a.count); return;
    case kMean:
        if (a.count == 0) {
            out->appendNull();
        } else {
            appendReal(out, a.real / a.count);
        }
        return;
    case kConcat: {
        StringArray& texts = static_cast<SarrayValue*>(out)->elementList();
        texts.insertAt(texts.size, a.text);
        if (a.textNull) out->setNull(texts.size - 1);
        return;
    }
    case kSum:
        if (numberKind(a.data) == NumberKind::Whole) {
            a.totals.push_back(a.whole);
            a.totalNull.push_back(a.count == 0 ? 1 : 0);
        } else if (a.count == 0) {
            out->appendNull();
        } else if (numberKind(a.data) == NumberKind::Real) {
            appendReal(out, a.real);
        } else {
            out->Insert(a.other.get(), "", -1, false);
        }
        return;
    default:
        if (a.best < 0) {
            out->appendNull();
        } else {
            out->InsertFrom(a.data, a.best + 1, -1);
        }
        return;
    }
}

// After the last run: the sums of whole numbers become their column, an
// integer array when every total fits 32 bits, else an array of longs.
void endColumn(Aggregate& a) {
    if (a.function != kSum || numberKind(a.data) != NumberKind::Whole) return;
    a.out = ValueRef(wholeColumn(a.totals, a.totalNull, WideForm::Long));
}

// Walks rows 0..rows-1, whose keys are sorted, in runs of equal keys: each
// run appends its keys to `keyColumns` and one element to every aggregate.
void aggregateRuns(int rows, const KeyAttr* keys, int keyCount, std::vector<ValueRef>& keyColumns,
                   std::vector<Aggregate>& aggregates, const VunString& separator) {
    int start = 0;
    while (start < rows) {
        int end = start + 1;
        while (end < rows && keys_compare(keys, keyCount, start, end) == 0) ++end;
        for (int k = 0; k < keyCount; ++k)
            arrayOf(keyColumns[k])->InsertFrom(keys[k].array, start + 1, -1);
        for (Aggregate& a : aggregates) {
            startRun(a);
            for (int row = start; row < end; ++row) addToRun(a, row, row == start, separator);
            endRun(a);
        }
        start = end;
    }
    for (Aggregate& a : aggregates) endColumn(a);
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

// The sum or mean by key: the sorted copies walked in runs.
Value* aggregateSorted(Value* keys, Value* data, int function, const VunString& keyName,
                       const VunString& dataName, Interpreter* I) {
    ValueRef keyCopy(keys->makeCopy());
    ValueRef dataCopy(data->makeCopy());
    Value* companions[] = {dataCopy.get(), nullptr};
    arrayOf(keyCopy)->Sort(0, 0, 0, companions, I, nullptr, nullptr, nullptr);
    const KeyAttr sortedKeys[] = {KeyAttr{arrayOf(keyCopy)}, KeyAttr{}};
    std::vector<ValueRef> columns{ValueRef(keyCopy->makeEmpty())};
    std::vector<Aggregate> aggregates{Aggregate{function, arrayOf(dataCopy), ValueRef()}};
    aggregates[0].out = resultColumn(function, arrayOf(dataCopy));
    aggregateRuns(arrayOf(keyCopy)->size(0, -1), sortedKeys, 1, columns, aggregates, VunString(""));
    columns.push_back(aggregates[0].out);
    return newTable(columns, {keyName, dataName});
}

// The key column's name of the forms in order of first appearance: the
// source column's own name when `keys` is a table column and the name
// given is the default "Key".
VunString keyColumnName(Value* keys, const VunString& given) {
    if (keys->OfTable() != nullptr && given == VunString("Key"))
        return static_cast<BaseArrayValue*>(keys)->column_name();
    return given;
}

// Orders positions of one array by its element comparison.
struct PositionOrder {
    BaseArrayValue* array;
    bool operator()(int a, int b) const { return array->compare(a, b, 0, 0, 0) < 0; }
};

// Min, Max (`function`) or Count (`data` null) by key, rows in order of
// first appearance of each key.
Value* aggregateInOrder(BaseArrayValue* keys, BaseArrayValue* data, int function,
                        const VunString& keyName, const VunString& dataName) {
    ValueRef keyColumn(keys->makeEmpty());
    ValueRef dataColumn = resultColumn(function, data);
    BaseArrayValue* out = arrayOf(dataColumn);
    std::map<int, int, PositionOrder> rowOfKey(PositionOrder{keys});
    const int n = keys->size(0, -1);
    for (int i = 0; i < n; ++i) {
        const auto found = rowOfKey.find(i);
        if (found == rowOfKey.end()) {
            rowOfKey.emplace(i, out->size(0, -1));
            arrayOf(keyColumn)->InsertFrom(keys, i + 1, -1);
            if (function == kCount) {
                appendInteger(out, 1);
            } else {
                // A null element is the key's extreme only until another
                // element comes.
                out->InsertFrom(data, i + 1, -1);
            }
            continue;
        }
        const int row = found->second;
        if (function == kCount) {
            ++static_cast<IarrayValue*>(out)->storage().data[row];
            continue;
        }
        if (data->isNull(i)) continue;
        if (out->isNull(row)) {
            out->UpdateFrom(row + 1, data, i + 1, nullptr);
            continue;
        }
        // The script's own "<" and ">" decide, mixed types included.
        const ValueRef candidate = ValueRef::adopt(data->at(i + 1, nullptr));
        const ValueRef kept = ValueRef::adopt(out->at(row + 1, nullptr));
        if (!candidate || !kept) continue;
        if (function == kMin ? lsl(candidate.get(), kept.get(), nullptr)
                             : gtl(candidate.get(), kept.get(), nullptr))
            out->UpdateFrom(row + 1, data, i + 1, nullptr);
    }
    std::vector<ValueRef> columns{keyColumn, dataColumn};
    return newTable(columns, {keyColumnName(keys, keyName), dataName});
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

// The group-by columns of the copy, sorted together; the first key column
// is linked to the copy while it sorts so that every exchange moves whole
// rows.
void sortRows(TableValue* copy, const KeyAttr* keys, int rows, int firstColumn) {
    if (rows < 2) return;
    BaseArrayValue* first = keys[0].array;
    ValueRef extraHold(copy);  // so that the link takes no reference
    first->setOfTable(copy, firstColumn, 0);
    MultyKeyQuickSort(keys, 0, rows - 1);
    first->setOfTable(nullptr, 0, 0);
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
    return aggregateSorted(keys, data, kSum, keyName, dataName, I);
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
    return aggregateSorted(keys, data, kMean, keyName, meanName, I);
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

    ValueRef copyHold(table->makeCopy());
    auto* copy = static_cast<TableValue*>(copyHold.get());
    const int keyCount = static_cast<int>(keyNames.size());
    std::vector<KeyAttr> keys(keyCount + 1);
    std::vector<bool> isKey(copy->numCols() + 1, false);
    int firstColumn = 0;
    for (int k = 0; k < keyCount; ++k) {
        const int c = copy->colNumber(keyNames[k].cs());
        if (c <= 0) {
            vun_wrer("Invalid field %s to group by\n", keyNames[k].cs());
            return nullptr;
        }
        keys[k].array = copy->AtCol(c);
        isKey[c] = true;
        if (k == 0) firstColumn = c;
    }
    const int rows = copy->numRows();
    sortRows(copy, keys.data(), rows, firstColumn);

    std::vector<int> dataColumns;
    if (given(targets)) {
        if (targetNames.empty()) {
            vun_wrer("Empty array of columns to group\n");
            return nullptr;
        }
        for (const VunString& name : targetNames) {
            const int c = copy->colNumber(name.cs());
            if (c <= 0) {
                vun_wrer("Invalid field %s to group\n", name.cs());
                return nullptr;
            }
            dataColumns.push_back(c);
        }
    } else {
        for (int c = 1; c <= copy->numCols(); ++c)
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

    std::vector<ValueRef> columns;
    std::vector<VunString> columnTitles;
    for (int k = 0; k < keyCount; ++k) {
        columns.emplace_back(keys[k].array->makeEmpty());
        columnTitles.push_back(keyNames[k]);
    }
    std::vector<Aggregate> aggregates;
    for (int d = 0; d < dataCount; ++d) {
        BaseArrayValue* data = copy->AtCol(dataColumns[d]);
        aggregates.push_back(Aggregate{functions[d], data, resultColumn(functions[d], data)});
        VunString title(kFunctionNames[functions[d]]);
        title += "_";
        title += copy->colName(dataColumns[d]);
        columnTitles.push_back(givenNames != nullptr ? givenNames->data[d] : title);
    }
    aggregateRuns(rows, keys.data(), keyCount, columns, aggregates, separator);
    for (Aggregate& a : aggregates) columns.push_back(a.out);
    return newTable(columns, columnTitles);
}
