// Building small tables for the table tests: integer and string columns by
// name, a linked column read by name, and the rows a selection picks.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "arrays/iarrayvalues.h"
#include "arrays/indexvalues.h"
#include "arrays/larrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "arrays/tablevalues.h"
#include "values/intvalues.h"
#include "values/valuemakers.h"

// Adds an integer column.
inline void addIntColumn(TableValue* table, const char* name, const std::vector<int>& values) {
    ValueRef column(new IarrayValue(values.data(), static_cast<int>(values.size())));
    table->addColumn(static_cast<BaseArrayValue*>(column.get()), name, -1);
}

// Adds a string column.
inline void addTextColumn(TableValue* table, const char* name,
                          const std::vector<std::string>& values) {
    ValueRef column(new SarrayValue(0, nullptr));
    for (const std::string& v : values) {
        ValueRef text(makeStringValue(v.c_str()));
        column->Insert(text.get(), "", -1, false);
    }
    table->addColumn(static_cast<BaseArrayValue*>(column.get()), name, -1);
}

// A table held once, with integer columns.
inline ValueRef intTable(std::initializer_list<std::pair<const char*, std::vector<int>>> columns) {
    ValueRef table(new TableValue());
    for (const auto& [name, values] : columns)
        addIntColumn(static_cast<TableValue*>(table.get()), name, values);
    return table;
}

inline TableValue* asTable(const ValueRef& v) { return static_cast<TableValue*>(v.get()); }

// The column of that name linked back to its table, as the table hands a
// column out by name.
inline ValueRef columnOf(const ValueRef& table, const char* name) {
    auto* t = static_cast<TableValue*>(table.get());
    BaseArrayValue* column = t->AtCol(name);
    column->setOfTable(t, t->colNumber(name), 0);
    return ValueRef(column);
}

// The integers of an integer column (or array), nulls as -999.
inline std::vector<int> intsOf(Value* array) {
    std::vector<int> out;
    const int n = array->size(0, -1);
    for (int p = 1; p <= n; ++p) {
        ValueRef v = ValueRef::adopt(array->at(p, nullptr));
        out.push_back(!v || v->type() == VTNull ? -999 : static_cast<int>(integerOperand(v.get())));
    }
    return out;
}

// The 1-based rows a selection's first level picks, in ascending order.
inline std::vector<int> selectedRows(Value* selection) {
    std::vector<int> rows;
    auto* s = static_cast<SelectionValue*>(selection);
    Value* index = s->levelIndex(0);
    if (index->type() == VTIarray) {
        rows = intsOf(index);
        std::sort(rows.begin(), rows.end());
    } else {
        const int n = index->size(0, -1);
        for (int p = 0; p < n; ++p) {
            if (static_cast<LarrayValue*>(index)->bit(p)) rows.push_back(p + 1);
        }
    }
    return rows;
}
