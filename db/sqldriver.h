// TDatabase: the abstract SQL connection every part of the system talks to,
// with the SQL text processing all back-ends share: value markers inside
// SQL text, named parameters turned into markers, markers turned into
// literals through the back-end's own escaping, date-time texts, and the
// interpreter's list of open connections.
#pragma once

#include "base/date_misc.h"
#include "base/vunstring.h"

class Interpreter;
class Value;
class TField;
struct TParam;

// Field type codes of the SQL layer.
enum SqlFieldType : int {
    kSqlUnknown = 0,   // a type the back-end does not know
    kSqlString = 1,    // text
    kSqlInt = 2,       // 32-bit integer
    kSqlInt64 = 3,     // 64-bit integer
    kSqlDateTime = 4,  // date and time
    kSqlDate = 5,      // date, time part zero
    kSqlReal = 6,      // double
    kSqlBlob = 7,      // binary string
};

// A value marker inside SQL text: '^', a kind letter and, but for null, a
// content between double quotes in which a backslash escapes the next byte.
//   ^n null   ^s"" string   ^b"" blob   ^d"" date-time   ^l"" 64-bit
//   ^i"" 32-bit integer     ^r"" real
class TDatabase {
public:
    // A connection named `name` (kept whole), not connected, no holders.
    explicit TDatabase(const char* name);
    // Leaves the connection list of `Current_Interpreter`.
    virtual ~TDatabase();
    TDatabase(const TDatabase&) = delete;
    TDatabase& operator=(const TDatabase&) = delete;

    // Holders: database values and open datasets, one each.
    int uses = 0;
    // 1 once `connect` succeeded, 0 after `disconnect`.
    unsigned char connected = 0;
    // The name of the variable that received the connection; "???" once
    // the connection has lost it.
    VunString name;

    // ---- operations a back-end overrides ----
    virtual bool canCancel();
    virtual void doCancel();
    // Four texts whose meaning is the back-end's.
    virtual bool connect(const char* a, const char* b, const char* c, const char* d) = 0;
    virtual void disconnect();
    // `text` with every marker outside quoted sections replaced by its
    // literal: strings, blobs, dates and 64-bit integers between single
    // quotes, their content escaped by `escape_string`; integers and reals
    // bare; "^n" as null. Quoted sections are copied as they are; a
    // backslash inside one escapes the next byte. `out` keeps NUL bytes
    // (send it with its length).
    virtual void do_query_stuff(const VunString& text, VunString& out);
    // Runs a statement that gives no rows; `sql` is sent with its length.
    virtual bool exec_query(const VunString& sql);
    // Runs a statement that gives rows: 0 failure, -1 ran without a result
    // set, otherwise the handle of a result set on its first row.
    virtual int open_query(const VunString& sql, void* extra, bool flag);
    virtual void close_query(int handle);
    virtual bool fetch_query(int handle);
    virtual bool get_at(int handle, int row);
    virtual void first(int handle);
    virtual void last(int handle);
    virtual bool eof(int handle);
    virtual int records_count(int handle);
    virtual int fields_count(int handle);
    // The field type code (SqlFieldType) of the 0-based column.
    virtual int field_type(int handle, int column);
    virtual VunString field_name(int handle, int column);
    virtual int field_size(int handle, int column);
    // Fills `field` from the current row, or makes a new field when null;
    // the caller owns the result.
    virtual TField* get_field(int handle, int column, TField* field);
    virtual VunString last_error();
    virtual bool start_transaction();
    virtual bool commit_transaction();
    virtual bool rollback_transaction();
    virtual bool isAutoCommitMode();
    virtual void setAutoCommitMode(bool on);
    virtual bool create_db(const char* name);
    virtual bool drop_db(const char* name);
    // `text` with each "$name" outside quoted sections and markers replaced
    // by the marker of the first parameter of that name (case ignored);
    // a reference without a parameter disappears, "\$" gives "$", and any
    // other backslash is copied with the byte it escapes.
    virtual VunString process_params(const VunString& text, TParam* const* params, int count);
    // The marker of one parameter.
    virtual VunString process_param(const TParam& param);
    virtual char string_quote_char();
    // The character that quotes a name which is not plain ('`'; '"' on
    // servers that quote names the standard way).
    virtual char name_quote_char();
    virtual VunString quote_inside_string();
    virtual bool is_sql_operator(const char* word);
    virtual VunString driver_name();
    // The SQL column type of a value type letter: 'i' "int", 's'
    // "varchar(100)", any other "".
    virtual VunString VunTypeToSQL(char letter);
    // The `n` bytes escaped so that, put between two `quote` characters,
    // the server reads exactly these bytes in its current mode. The base
    // form escapes NUL, both quotes and backslash with a backslash; a
    // back-end overrides it with its client library's escaping.
    virtual VunString escape_string(const char* bytes, int n, char quote);

    // Gives the connection another name ("???" when it loses its own).
    void rename(const char* newName) { name = newName; }
    // Adds one holder; `releaseUse` takes one away and deletes the
    // connection when none is left, else (with `forget`) names it "???".
    void addUse() { ++uses; }
    static void releaseUse(TDatabase* db, bool forget);
};

// The first connection of `I`'s list named `name` (exact); null when none.
TDatabase* found_database(Interpreter* I, const char* name);
// Appends `db` to `I`'s list; false (nothing kept) when the list is full.
bool add_database_to_list(Interpreter* I, TDatabase* db);
// Takes `db` out of `I`'s list, keeping the order; nothing when absent.
void remove_database_from_list(Interpreter* I, TDatabase* db);
// The value of the current object of the class "database" when it is a
// database value; otherwise "Not connected to SQL\n" and null.
Value* get_current_db(Interpreter* I);
// The connection of the current database value, or null (no message).
TDatabase* current_connection(Interpreter* I);

// NUL as "\0"; '"', '\'' and '\\' preceded by a backslash; other bytes as
// they are.
VunString BlobToStr(const char* bytes, int count);
// "YYYY-MM-DD hh:mm:ss" with leading zeros.
VunString dt_to_str(const Tdatetime& t);
// The dashed or the compact form; parts beyond the end of `text` read 0.
Tdatetime str_to_dt(const char* text);
// 0 when `a` and `b` are equal ignoring case, 1 otherwise.
int UCstrcmp(const char* a, const char* b);

// `name` as it may stand in SQL text: a plain name ([A-Za-z_][A-Za-z0-9_$]*)
// or a dotted pair of them as it is, anything else between `quote`
// characters (backticks unless given) with inner ones doubled, so that no
// name can change a statement.
VunString sqlName(const VunString& name, char quote = '`');
// sqlName with the name quote of `db` (backticks when null).
VunString sqlName(TDatabase* db, const VunString& name);
