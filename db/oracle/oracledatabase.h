// TOracleSQLdatabase: the SQL driver interface over the Oracle client
// library (reached through db/oracle/ociapi.h). Value markers become bind
// variables (":p0", ":p1" ...), so no value can change a statement. A query
// is executed once and all its rows are fetched into a row cache
// (TTableCash) held in one of 999 result slots; navigation and field reads
// then work on the cache. The cursor class of the module keeps a statement
// of its own (OracleStatement) and fetches row by row.
//
// Map of db/ and its back-ends: ../README.md.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/dataset.h"
#include "db/oracle/ociapi.h"
#include "db/oracle/tablecash.h"
#include "db/sqldriver.h"

class Interpreter;

// Oracle column types of the cache beyond the SQL layer's codes.
inline constexpr int kOracleClob = 8;  // character large object
inline constexpr int kOracleRaw = 9;   // raw bytes

// The values bound to one statement's markers, kept until it is finished.
struct OracleBinds {
    static constexpr int kMax = 200;
    struct Bind {
        std::string bytes;
        sb2 indicator = 0;
    };
    std::vector<Bind> binds;  // reserved at kMax: addresses stay put
    OracleBinds() { binds.reserve(kMax); }
};

// The receive buffers of one statement's columns (one define each).
struct OracleColumns {
    static constexpr int kMax = 300;
    int count = 0;
    int bufferSize[kMax] = {};
    std::unique_ptr<char[]> buffers[kMax];
    sb2 indicators[kMax] = {};
    ub2 lengths[kMax] = {};
    OCILobLocator* locators[kMax] = {};
    // Whether a cut text has been reported for this statement.
    bool cutReported = false;

    OracleColumns() = default;
    OracleColumns(const OracleColumns&) = delete;
    OracleColumns& operator=(const OracleColumns&) = delete;
    // Frees the large-object locators.
    ~OracleColumns();
};

// A statement handle with its binds and column buffers, freed together.
struct OracleStatement {
    OCIStmt* stmt = nullptr;
    OracleBinds binds;
    OracleColumns columns;

    OracleStatement() = default;
    OracleStatement(const OracleStatement&) = delete;
    OracleStatement& operator=(const OracleStatement&) = delete;
    ~OracleStatement();
};

class TOracleSQLdatabase : public TDatabase {
public:
    static constexpr int kSlots = 1000;  // slot 0 is never used
    static constexpr int kLobPiece = 5000;
    static constexpr int kDefaultLongLength = 7000;

    // Sets up the library's environment and error handle, once per
    // process; false when the client library cannot be loaded or set up.
    static bool OracleInit();

    // A connection named `name`, not connected, auto-commit on; `I` (may
    // be null) is where the setting oracle.LongLength is read.
    TOracleSQLdatabase(const char* name, Interpreter* I);
    // Rolls back when auto-commit is off, disconnects, frees every slot.
    ~TOracleSQLdatabase() override;

    bool canCancel() override { return true; }
    void doCancel() override;
    // `database` is not used.
    bool connect(const char* server, const char* database, const char* user,
                 const char* password) override;
    void disconnect() override;
    bool exec_query(const VunString& sql) override;
    int open_query(const VunString& sql, void* extra, bool flag) override;
    void close_query(int slot) override;
    bool fetch_query(int slot) override;
    bool get_at(int slot, int row) override;
    void first(int slot) override;
    void last(int slot) override;
    bool eof(int slot) override;
    int records_count(int slot) override;
    int fields_count(int slot) override;
    int field_type(int slot, int column) override;
    VunString field_name(int slot, int column) override;
    int field_size(int, int) override { return 0; }
    TField* get_field(int slot, int column, TField* field) override;
    VunString last_error() override { return lastError_; }
    bool start_transaction() override;
    bool commit_transaction() override;
    bool rollback_transaction() override;
    bool isAutoCommitMode() override { return autoCommit_; }
    void setAutoCommitMode(bool on) override { autoCommit_ = on; }
    VunString driver_name() override { return VunString("ORACLE"); }
    char name_quote_char() override { return '"'; }

    // ---- for the cursor class ----
    // Opens `sql` in the scrollable read-only mode without fetching: a slot
    // with a cache of the column types and names, `statement` prepared,
    // bound, executed and defined. The slot, or 0 (the slot is released).
    int open_cursor(const VunString& sql, OracleStatement& statement);
    // Fetches one row of `statement` in `orientation` (one of oci::kFetch*):
    // the library's status.
    sword fetch_into(OracleStatement& statement, ub2 orientation);
    // Reads a large object whole into `out`; false after a message.
    bool stream_read_lob(OCILobLocator* locator, std::string& out);
    // The slot's cache, null when the slot is free or out of range.
    TTableCash* cache(int slot);
    // The statement's current position attribute (the row fetched last).
    int currentPosition(OracleStatement& statement);
    // The cut length of a text or raw column of the row just fetched, with
    // one warning per statement when the value was longer.
    int receivedLength(OracleStatement& statement, const TTableCash& cache, int column);
    // Records a call's error status (OCI_ERROR only) as the last error text;
    // true when it was one.
    bool checkerr(sword status);
    // Writes the last error text (a line end added when missing).
    void writeLastError();

private:
    // Writes "ERROR CODE = %d. %.*s\n" of the library's first error record.
    void report_error();
    // A new statement handle in `statement`; false after the message.
    bool allocStatement(OracleStatement& statement);
    // Prepares `text` with markers turned into ":pK" and binds their
    // values into `statement`'s bind table.
    bool do_query_stuff(const VunString& text, OracleStatement& statement);
    bool bindValue(OracleStatement& statement, int k, char kind, const std::string& value);
    // Describes and defines the statement's columns into `cache`.
    bool prepare_cash(OracleStatement& statement, TTableCash& cache);
    bool defineColumn(OracleStatement& statement, TTableCash& cache, int column);
    // Stores the row just fetched as row `row` of `cache`.
    bool cache_record(OracleStatement& statement, TTableCash& cache, int row);
    // The lowest free slot with a new cache, or 0.
    int takeSlot();
    void releaseSlot(int slot);
    // oracle.LongLength, kept between 1 and 65534.
    int longLength() const;

    OCIServer* server_ = nullptr;
    OCISvcCtx* service_ = nullptr;
    OCISession* session_ = nullptr;
    std::unique_ptr<TTableCash> slots_[kSlots];
    int positions_[kSlots] = {};
    VunString lastError_;
    Interpreter* interp_;
    bool fetching_ = false;
    bool cancel_ = false;
    bool autoCommit_ = true;
};

// The library's date as the system's date-time.
Tdatetime fromOciDate(const OCIDate& date);

// Makes and connects a connection named `name` in `I`'s list (the work of
// ConnectOracle): an older connection of that name is renamed "???"; false
// when the list already holds 50 connections or the connect fails.
bool make_OracleSQLconnection(Interpreter* I, const char* name, const char* server,
                              const char* user, const char* password);
