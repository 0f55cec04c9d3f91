// Result slots of the MySQL back-end: column cache and row offsets.
#include "db/mysql/mysqlresult.h"

// Keeps a stored MySQL result reachable by row number. Taking over a result caches its column
// descriptions and codes and reads row 0; each first read of a row notes its offset beforehand,
// and a move seeks to a noted offset or reads forward until the row is current. The next row
// number and the offset list carry the position between these calls.
int mysqlFieldCode(const MYSQL_FIELD& field) {
    switch (field.type) {
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE: return 6;
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_YEAR: return 2;
    case MYSQL_TYPE_LONG:
        // An INT UNSIGNED passes 2^31: it is read as 64 bits.
        return (field.flags & UNSIGNED_FLAG) != 0 ? 3 : 2;
    case MYSQL_TYPE_LONGLONG: return 3;
    case MYSQL_TYPE_TIMESTAMP:
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_NEWDATE: return 4;
    case MYSQL_TYPE_DATE: return 5;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB: return 7;
    default: return 1;
    }
}

void MySqlResult::reset(MYSQL_RES* result) {
    // The cached fields, row and lengths point into the result freed here, so they are cleared
    // with it.
    if (result_ != nullptr) mysql_free_result(result_);
    result_ = result;
    fields_ = nullptr;
    columns_ = 0;
    codes_.clear();
    offsets_.clear();
    nextRow_ = 0;
    row_ = nullptr;
    lengths_ = nullptr;
    if (result_ == nullptr) return;
    columns_ = mysql_num_fields(result_);
    fields_ = mysql_fetch_fields(result_);
    if (fields_ == nullptr) columns_ = 0;
    codes_.resize(columns_);
    for (unsigned i = 0; i < columns_; ++i) codes_[i] = mysqlFieldCode(fields_[i]);
    offsets_.reserve(size_t(rowCount()) + 1);
    fetch();
}

const MYSQL_FIELD* MySqlResult::column(int i) const {
    return i >= 0 && unsigned(i) < columns_ ? &fields_[i] : nullptr;
}

bool MySqlResult::fetch() {
    if (result_ == nullptr) return false;
    // The offset must be taken before the fetch, which steps past the row. A row read again after
    // a move back adds no second entry.
    if (nextRow_ == long(offsets_.size()) && nextRow_ < rowCount())
        offsets_.push_back(mysql_row_tell(result_));
    row_ = mysql_fetch_row(result_);
    lengths_ = row_ != nullptr ? mysql_fetch_lengths(result_) : nullptr;
    if (row_ != nullptr) ++nextRow_;
    return row_ != nullptr;
}

void MySqlResult::moveTo(long row) {
    if (result_ == nullptr) return;
    if (row < 0 || row >= rowCount()) {
        // Past the end: no current row, as after the last fetch.
        row_ = nullptr;
        lengths_ = nullptr;
        return;
    }
    if (row < long(offsets_.size())) {
        mysql_row_seek(result_, offsets_[size_t(row)]);
        nextRow_ = row;
        fetch();
        return;
    }
    // Not yet passed: go on from the last row whose offset is known.
    if (!offsets_.empty() && nextRow_ != long(offsets_.size())) {
        // With 5 offsets known and nextRow_ at 2, this re-reads row 4, which leaves nextRow_ at 5,
        // the first row without an offset.
        mysql_row_seek(result_, offsets_.back());
        nextRow_ = long(offsets_.size()) - 1;
        fetch();
    }
    // Row `row` is current once nextRow_ is row + 1.
    while (nextRow_ <= row && fetch()) {
    }
}
