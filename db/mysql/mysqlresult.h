// The result slots of the MySQL back-end: a stored result set with the row
// offsets seen so far (so that moving to any row costs O(1) once it has been
// passed), its column descriptions fetched once, and the current row.
#pragma once

#include <mysql.h>

#include <vector>

// The field type code of a column (0 unknown .. 7 blob): DECIMAL,
// NEWDECIMAL, FLOAT and DOUBLE are reals; TINY, SHORT, INT24, YEAR and a
// signed LONG are 32-bit integers; LONGLONG and an unsigned LONG 64-bit;
// TIMESTAMP, DATETIME and NEWDATE date-times; DATE a date; the BLOB types
// blobs; every other type (strings, TIME, BIT, ENUM, SET, JSON, NULL ...)
// text.
int mysqlFieldCode(const MYSQL_FIELD& field);

// One result set in a slot. Owns the result.
class MySqlResult {
public:
    MySqlResult() = default;
    MySqlResult(const MySqlResult&) = delete;
    MySqlResult& operator=(const MySqlResult&) = delete;
    ~MySqlResult() { reset(nullptr); }

    // Takes over `result` (null: the slot becomes empty), releasing the
    // one held; caches its columns and fetches its first row.
    void reset(MYSQL_RES* result);
    bool isEmpty() const { return result_ == nullptr; }

    // The next row becomes current; false (no current row) at the end.
    bool fetch();
    // Row `row` (0-based) becomes current; none when it is out of range.
    // Amortised O(1): rows already passed are reached by their offsets.
    void moveTo(long row);

    long rowCount() const { return result_ != nullptr ? long(mysql_num_rows(result_)) : 0; }
    int columnCount() const { return int(columns_); }
    const MYSQL_FIELD* column(int i) const;
    int columnCode(int i) const { return codes_[i]; }
    // The current row, null when there is none.
    MYSQL_ROW row() const { return row_; }
    // The byte length of cell `i` of the current row.
    unsigned long cellLength(int i) const { return lengths_ != nullptr ? lengths_[i] : 0; }

private:
    MYSQL_RES* result_ = nullptr;
    MYSQL_FIELD* fields_ = nullptr;
    unsigned columns_ = 0;
    std::vector<int> codes_;
    // offsets_[i]: the position of row i, recorded before it was fetched.
    std::vector<MYSQL_ROW_OFFSET> offsets_;
    long nextRow_ = 0;  // the row the next fetch reads
    MYSQL_ROW row_ = nullptr;
    unsigned long* lengths_ = nullptr;
};
