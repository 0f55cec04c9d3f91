// TMySQLdatabase: the SQL driver interface over the MySQL/MariaDB client
// library. Results live in 999 slots (handles 1 to 999); literals are
// escaped by the server connection's own rules and statements are sent with
// their length, so that no byte of a value can end or change a statement.
#pragma once

#include <mysql.h>

#include <memory>

#include "db/mysql/mysqlresult.h"
#include "db/dataset.h"
#include "db/sqldriver.h"

class Interpreter;

class TMySQLdatabase : public TDatabase {
public:
    static constexpr int kSlots = 1000;  // slot 0 is never used
    // Read and write time-out of a connection, in seconds.
    static constexpr unsigned kReadWriteTimeout = 600;

    // A connection named `name` to the server's `port`, not yet connected.
    // `connectTimeout` (seconds, at least 1) bounds the connect and the
    // server's greeting.
    TMySQLdatabase(const char* name, int port, unsigned connectTimeout);
    ~TMySQLdatabase() override;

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
    int field_size(int slot, int column) override;
    TField* get_field(int slot, int column, TField* field) override;
    VunString last_error() override;
    bool start_transaction() override { return false; }
    bool commit_transaction() override { return false; }
    bool rollback_transaction() override { return false; }
    VunString driver_name() override;
    VunString escape_string(const char* bytes, int n, char quote) override;

private:
    // The slot's result, null for a handle out of range or an empty slot.
    MySqlResult* result(int slot);
    // Sends `sql` (markers replaced by literals) with its length; true
    // when the server accepted it.
    bool send(const VunString& sql);

    int port_;
    unsigned connectTimeout_;
    MYSQL* mysql_ = nullptr;
    std::unique_ptr<MySqlResult[]> slots_;
};

// Makes and connects a connection named `name` in the interpreter's list
// (the work of ConnectMysql): an older connection of that name is renamed
// "???"; false when the list is full or the connect fails.
bool make_MySQLconnection(Interpreter* I, const char* name, const char* server,
                          const char* database, const char* user, const char* password, int port);
