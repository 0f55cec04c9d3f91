// DBTableValue: a lazy view of one SQL table, or of joined tables, on the
// current connection (type 'B', class "dbtable"): a search in built form
// and the query that ran it, if it has run.
#pragma once

#include "values/values.h"

class TQuery;
class TSearchResult;

class DBTableValue : public Value {
public:
    // Takes `search` (never null) and `query` (may be null) over.
    explicit DBTableValue(TSearchResult* search, TQuery* query = nullptr,
                          unsigned flags = kOrdinaryFlags);
    // Deletes the search and the query.
    ~DBTableValue() override;

    TSearchResult* search() const { return search_; }
    TQuery* query() const { return query_; }
    // Replaces the query (the old one is deleted).
    void setQuery(TQuery* query);

    bool isSimple() override;
    // A new value with a copy of the search and no query.
    Value* makeCopy() override;
    Value* makeEmpty() override;
    // The select statement of the search.
    VunString asString(const char* format, const char* format2) override;

protected:
    TQuery* query_;
    TSearchResult* search_;
};
