// The SQL table value: construction, copies and its select text.
#include "db/dbtablevalue.h"

#include "db/dataset.h"
#include "db/sqlbuilders.h"
#include "shell/interpreter.h"

DBTableValue::DBTableValue(TSearchResult* search, TQuery* query, unsigned flags)
    : Value(VTDbTable, flags), query_(query), search_(search) {}

DBTableValue::~DBTableValue() {
    delete search_;
    delete query_;
}

void DBTableValue::setQuery(TQuery* query) {
    if (query == query_) return;
    delete query_;
    query_ = query;
}

bool DBTableValue::isSimple() { return false; }

Value* DBTableValue::makeCopy() { return new DBTableValue(search_->make_copy()); }

Value* DBTableValue::makeEmpty() { return makeCopy(); }

VunString DBTableValue::asString(const char*, const char*) {
    return search_->get_as_sql(Current_Interpreter);
}
