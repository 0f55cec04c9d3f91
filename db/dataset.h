// The cursor layer over a TDatabase: TDataset runs one statement and moves
// through its rows, TQuery adds named parameters and statements without
// rows, TField holds one typed value of the current row, TParam one named
// parameter. Fields and queries come from block pools.
#pragma once

#include <cstdint>
#include <vector>

#include "base/date_misc.h"
#include "base/vunstring.h"
#include "db/sqldriver.h"

class Interpreter;

// The records that live in the block pools.
class MemItem {};

// A named parameter; only the value of its kind is meaningful.
struct TParam {
    // 0 null, 1 string, 2 32-bit integer, 3 64-bit integer, 4 date-time,
    // 5 date, 6 real.
    int kind = 0;
    VunString name;
    bool isNull = false;
    int intValue = 0;
    int64_t longValue = 0;
    double realValue = 0;
    VunString text;
    bool blob = false;
    Tdatetime date{};
};

// One typed value of the current row with its column name.
class TField : public MemItem {
public:
    TField() = default;
    virtual ~TField() = default;
    static void* operator new(std::size_t size);
    static void operator delete(void* p);

    int intValue = 0;
    int64_t longValue = 0;
    double realValue = 0;
    VunString text;  // kinds 1 and 7, and the text of unknown types
    Tdatetime date{};
    bool isNull = false;
    int type = kSqlUnknown;
    VunString name;

    // Kinds 1 and 7 read as decimal ("42abc" gives 42); 3 its low 32 bits;
    // 6 rounded as floor(x + 0.5); null, unknown kinds and 8 up give 0.
    int asInteger() const;
    // As asInteger, kind 3 whole.
    int64_t asInt64() const;
    double asReal() const;
    // All zeros for a null field.
    Tdatetime asDateTime() const;
    // The display text: "null", "field type unknown", the value's text.
    VunString asString() const;
};

// One statement on one connection and its result set.
class TDataset : public MemItem {
public:
    // On `db` (may be null); its name is copied.
    explicit TDataset(TDatabase* db);
    // On the connection of `I`'s list named `name` (none: no connection).
    TDataset(Interpreter* I, const char* name);
    // Closes, deletes the fields, and deletes the connection when it has no
    // holder left.
    virtual ~TDataset();
    TDataset(const TDataset&) = delete;
    TDataset& operator=(const TDataset&) = delete;

    // 1 already open, 0 failure, -1 no result set, else the handle.
    virtual int open(bool flag);
    virtual void set_sql(const VunString& text);
    virtual void close();
    virtual int records_count();
    virtual void next();
    virtual void first();
    virtual void last();
    // Moves to the 0-based `row` when it is below records_count().
    virtual void get_at(int row);
    // The first field named `name` (exact), or null.
    virtual TField* field_by_name(const char* name);
    virtual bool eof();
    // The connection's last error; "Alias not found" without one.
    virtual VunString last_error();

    // Refreshes the fields from the current row.
    void fetch_fields();

    bool opened = false;
    int handle = -1;
    VunString connectionName;
    VunString sql;
    // One per column of the open result set; they grow with the columns.
    std::vector<TField*> fields;
    int fieldCount = 0;
    // Query-table values sharing this dataset.
    int holders = 0;
    TDatabase* db = nullptr;
};

// A dataset with named parameters.
class TQuery : public TDataset {
public:
    static constexpr int kMaxParams = 199;

    explicit TQuery(TDatabase* db) : TDataset(db) {}
    TQuery(Interpreter* I, const char* name) : TDataset(I, name) {}
    ~TQuery() override;
    static void* operator new(std::size_t size);
    static void operator delete(void* p);

    // Processes the parameters into sql, then opens.
    int open(bool flag) override;
    // Stores the raw statement and empties sql.
    void set_sql(const VunString& text) override;

    // Takes `param`: replaces one of the same name (exact), else appends it
    // while fewer than 199 are held; a further one is deleted at once.
    virtual void set_param(TParam* param);
    virtual bool canCancel();
    virtual void doCancel();
    // Runs a statement without rows.
    virtual bool exec_sql();

    void set_date_param(const char* name, const char* text);
    void set_date_param(const char* name, const Tdatetime& value);
    void set_int_param(const char* name, const char* text);
    void set_int_param(const char* name, int value);
    void set_real_param(const char* name, const char* text);
    void set_real_param(const char* name, double value);
    void set_str_param(const char* name, const VunString& text);
    void set_str_param(const char* name, int value);
    void set_str_param(const char* name, const Tdatetime& value);
    void set_null_param(const char* name);
    void set_param(const char* name);
    void set_param(const char* name, int value);
    void set_param(const char* name, long value);
    void set_param(const char* name, const char* text);
    void set_param(const char* name, const VunString& text, bool blob);
    void set_param(const char* name, double value);
    void set_param(const char* name, const Tdatetime& value);

    VunString rawSql;
    TParam* params[kMaxParams] = {};
    int paramCount = 0;
};
