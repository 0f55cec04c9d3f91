// The table of a query's records, typed columns filled without a value per
// cell.
#include "db/fieldtable.h"

#include "arrays/basearrayvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "arrays/tablevalues.h"
#include "base/vunbitset.h"
#include "db/dataset.h"

// Turns the records of an open query into a table, gathering cells per column and making the
// script columns only at the end. The constructor lays out one column per chosen field and asks
// the rules where its cells live. The caller then moves the query and calls `appendCurrent` for
// each record, and `finish` assembles the table. The shared row counter ties the columns together:
// null cells are noted by row number and become a mask in `makeColumn`.
TField* queryFieldAt(TQuery* query, int i) {
    if (i < 0 || i >= query->fieldCount || size_t(i) >= query->fields.size()) return nullptr;
    return query->fields[size_t(i)];
}

FieldTableBuilder::FieldTableBuilder(TQuery* query, int expectedRows, const FieldColumnRules& rules,
                                     int onlyField)
    : query_(query), rules_(rules) {
    const int n = onlyField >= 0 ? 1 : query->fieldCount;
    const size_t room = expectedRows > 0 ? size_t(expectedRows) : 0;
    columns_.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        Column& c = columns_[size_t(i)];
        // The column's place and the field's place differ with `onlyField`: for 2, `columns_[0]`
        // reads field 2.
        c.field = onlyField >= 0 ? onlyField : i;
        TField* field = queryFieldAt(query, c.field);
        c.code = field != nullptr ? field->type : kSqlUnknown;
        c.name = field != nullptr ? field->name : VunString("");
        c.storage = rules.storage(c.code);
        switch (c.storage) {
        case FieldStorage::Int: c.ints.reserve(room); break;
        case FieldStorage::Real: c.reals.reserve(room); break;
        case FieldStorage::Text: c.texts.reserve(room); break;
        case FieldStorage::Values: c.values = ValueRef(rules.emptyColumn(c.code)); break;
        }
    }
}

bool FieldTableBuilder::appendCurrent(Interpreter* I) {
    for (size_t i = 0; i < columns_.size(); ++i) {
        Column& c = columns_[i];
        TField* field = queryFieldAt(query_, c.field);
        const bool null = field == nullptr || field->isNull;
        switch (c.storage) {
        case FieldStorage::Int:
            // The vector still gets a placeholder below, so that cell `r` of every typed column
            // belongs to row `r`.
            if (null) c.nulls.push_back(rows_);
            c.ints.push_back(null ? 0 : field->asInteger());
            break;
        case FieldStorage::Real:
            if (null) c.nulls.push_back(rows_);
            c.reals.push_back(null ? 0.0 : field->asReal());
            break;
        case FieldStorage::Text:
            if (null) c.nulls.push_back(rows_);
            c.texts.push_back(null ? VunString("") : field->asString());
            break;
        case FieldStorage::Values: {
            Value* v = rules_.convert(field, I);
            // Columns before this one already hold a cell for the record that `rows_` does not
            // count, so after false the builder must not be finished.
            if (v == nullptr) return false;
            c.values->Insert(v, "", -1, false);
            break;
        }
        }
    }
    // Counted last, because the null lists above need the 0-based number of the row being added.
    ++rows_;
    return true;
}

TableValue* FieldTableBuilder::finish() {
    auto* table = new TableValue(kOrdinaryFlags);
    for (Column& c : columns_) {
        ValueRef column(makeColumn(c));
        table->addColumn(static_cast<BaseArrayValue*>(column.get()), c.name.cs(), -1);
    }
    return table;
}

Value* FieldTableBuilder::makeColumn(Column& c) const {
    if (c.storage == FieldStorage::Values) return c.values.get();
    const int n = rows_;
    BaseArrayValue* column;
    // Without rows there is no data to build from, and `nulls` is empty too, so no mask is set.
    if (n == 0)
        column = rules_.emptyColumn(c.code);
    else if (c.storage == FieldStorage::Int)
        column = new IarrayValue(c.ints.data(), n);
    else if (c.storage == FieldStorage::Real)
        column = new RarrayValue(c.reals.data(), n);
    else
        column = new SarrayValue(c.texts.data(), n);
    if (!c.nulls.empty()) {
        VunBitSet mask(n);
        // Nulls in rows 1 and 3 of 4 set bits 1 and 3; the placeholders there then count as null.
        for (int r : c.nulls) mask.qSetBit(r);
        column->setNullMask(&mask);
    }
    return column;
}
