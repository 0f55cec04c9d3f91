// A connection without a server for the SQL layer's tests: it records the
// statements it is given (markers already turned into literals), answers
// from a table of text rows, and counts its live instances.
#pragma once

#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "db/dataset.h"
#include "db/sqldriver.h"

class FakeDatabase : public TDatabase {
public:
    static inline int live = 0;

    explicit FakeDatabase(const char* name = "fake") : TDatabase(name) { ++live; }
    ~FakeDatabase() override { --live; }

    // The result of the next open_query: 0 fails, -1 gives no result set.
    int nextHandle = 7;
    // false: exec_query fails with `error`.
    bool execAnswer = true;
    std::string error = "fake failure";
    // The result set: column names and rows of texts; a cell listed in
    // `nulls` (row, column) is null. `types` gives the columns' field type
    // codes (all strings when empty); integer and real cells are read from
    // their texts.
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
    std::vector<int> types;
    std::set<std::pair<int, int>> nulls;
    // The number of records moved to by get_at.
    int positioned = 0;
    // Every statement sent, after marker replacement, bytes kept whole.
    std::vector<std::string> sent;
    int closed = 0;

    bool connect(const char*, const char*, const char*, const char*) override {
        connected = 1;
        return true;
    }
    bool exec_query(const VunString& sql) override {
        record(sql);
        return execAnswer;
    }
    int open_query(const VunString& sql, void*, bool) override {
        record(sql);
        row_ = 0;
        return nextHandle;
    }
    void close_query(int) override { ++closed; }
    bool fetch_query(int) override { return ++row_ < static_cast<int>(rows.size()); }
    bool get_at(int, int row) override {
        row_ = row;
        ++positioned;
        return true;
    }
    void first(int) override { row_ = 0; }
    bool eof(int) override { return row_ >= static_cast<int>(rows.size()); }
    int records_count(int) override { return static_cast<int>(rows.size()); }
    int fields_count(int) override { return static_cast<int>(columns.size()); }
    int field_type(int, int column) override {
        return types.empty() ? kSqlString : types[static_cast<size_t>(column)];
    }
    VunString field_name(int, int column) override { return VunString(columns[column].c_str()); }
    TField* get_field(int, int column, TField* field) override {
        if (field == nullptr) {
            field = new TField;
            field->name = columns[column].c_str();
            field->type = field_type(0, column);
        }
        if (row_ < static_cast<int>(rows.size())) {
            const std::string& cell = rows[row_][column];
            field->isNull = nulls.count({row_, column}) != 0;
            field->text = VunString(cell.data(), static_cast<int>(cell.size()));
            field->intValue = std::atoi(cell.c_str());
            field->realValue = std::atof(cell.c_str());
        }
        return field;
    }
    VunString last_error() override { return VunString(error.c_str()); }
    VunString driver_name() override { return VunString("Fake"); }

    // The last statement sent.
    std::string last() const { return sent.empty() ? std::string() : sent.back(); }

private:
    void record(const VunString& sql) {
        VunString out;
        do_query_stuff(sql, out);
        sent.emplace_back(out.cs() != nullptr ? out.cs() : "", out.length());
    }
    int row_ = 0;
};
