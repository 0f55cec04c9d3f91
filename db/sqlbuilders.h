// The built form of a select: operands (TOperator), condition trees
// (TOperItem), relations between two tables (TRelation) and the search
// itself (TSearchResult), with the SQL text each gives. Values inside
// conditions are written as value markers; names go through `sqlName`.
#pragma once

#include "base/date_misc.h"
#include "base/vunstring.h"

class Interpreter;

// An operand of a condition.
class TOperator {
public:
    // 0 column, 1 string, 2 32-bit integer, 3 date-time, 4 real, 5 null,
    // 6 blob.
    int kind = 0;
    int intValue = 0;
    Tdatetime date{};
    double realValue = 0;
    VunString text;
    VunString blob;  // the bytes of a blob, NULs kept
    VunString field;
    VunString table;

    TOperator() = default;
    virtual ~TOperator() = default;
    TOperator(const TOperator&) = delete;
    TOperator& operator=(const TOperator&) = delete;

    // A column reference, table.field.
    static TOperator* column(const VunString& table, const VunString& field);
    static TOperator* string(const VunString& text);
    static TOperator* integer(int value);
    static TOperator* dateTime(const Tdatetime& value);
    static TOperator* real(double value);
    static TOperator* null();
    static TOperator* blobOf(const VunString& bytes);

    // The operand's SQL text: a name, a marker or null.
    virtual VunString get_as_where() const;
    // A copy; null for a kind above 6. The caller owns it.
    virtual TOperator* make_copy() const;
};

// A comparison or an and/or of two sides; each side is an operator or an
// item. The item owns all four.
class TOperItem {
public:
    TOperator* leftOp = nullptr;
    TOperItem* leftItem = nullptr;
    // 0 "=" ("is" before null), 1 "!=", 2 ">", 3 ">=", 4 "<", 5 "<=",
    // 6 "like", 7 "not like", 8 "and", 9 "or".
    int op = 0;
    TOperator* rightOp = nullptr;
    TOperItem* rightItem = nullptr;

    TOperItem() = default;
    // Takes the sides given.
    TOperItem(TOperator* left, int op, TOperator* right) : leftOp(left), op(op), rightOp(right) {}
    TOperItem(TOperItem* left, int op, TOperItem* right)
        : leftItem(left), op(op), rightItem(right) {}
    virtual ~TOperItem();
    TOperItem(const TOperItem&) = delete;
    TOperItem& operator=(const TOperItem&) = delete;

    // "(" left " " operation " " right ")".
    virtual VunString get_as_where() const;
    // A deep copy; null when the item has no right side.
    virtual TOperItem* make_copy() const;
};

// Two columns that link two tables, and the relation's name.
class TRelation {
public:
    VunString table1, field1, table2, field2, name;
    // table1.field1=table2.field2
    VunString get_as_where() const;
};

// A select in built form: a table, its field list, a condition and a chain
// of joined searches.
class TSearchResult {
public:
    VunString table;
    VunString fields;  // comma-separated; empty: all columns
    TOperItem* condition = nullptr;
    TSearchResult* joined = nullptr;
    // The relation (index into the interpreter's relations) linking this
    // search to `joined`; -1 none.
    int relation = -1;

    TSearchResult(const VunString& table, const VunString& fields) : table(table), fields(fields) {}
    // Takes `joined` over.
    TSearchResult(TSearchResult* joined, int relation, const VunString& table,
                  const VunString& fields)
        : table(table), fields(fields), joined(joined), relation(relation) {}
    // Table and fields copied; joined chain and relation taken from `other`;
    // `condition` taken over.
    TSearchResult(TSearchResult& other, TOperItem* condition);
    ~TSearchResult();
    TSearchResult(const TSearchResult&) = delete;
    TSearchResult& operator=(const TSearchResult&) = delete;

    // A deep copy; the caller owns it.
    TSearchResult* make_copy() const;
    // The field list qualified by the table: "t.a, t.b".
    VunString get_fields() const;
    // "select ... from ... [where ...]"; relations from `I` (or the current
    // interpreter when null).
    VunString get_as_sql(Interpreter* I) const;
    // "delete from t where " + the condition.
    VunString get_as_delete_sql() const;
};

// A grouped field of a search; nothing uses it.
class TGroupField {
public:
    VunString get_as_fields() const { return VunString(); }
};
