// DatabaseValue: the script value of an open SQL connection (type 'D',
// class "database"), one holder of its TDatabase; the class's constructor
// function, its transaction methods and ReopenTable.
#pragma once

#include "values/values.h"

class TDatabase;

class DatabaseValue : public Value {
public:
    // Adds one use to `db`.
    DatabaseValue(TDatabase* db, unsigned flags = kOrdinaryFlags);
    // Takes the use back: the last holder deletes the connection, otherwise
    // it is named "???" so that it can no longer be found by name.
    ~DatabaseValue() override;

    TDatabase* connection() const { return db_; }

    // Never duplicated: copies share the value.
    Value* makeCopy() override;
    Value* makeEmpty() override;
    // A string index: a new dbtable value of that table (one reference
    // for the caller); another index: "Invalid index type for database\n".
    Value* At(Value* index, Interpreter* I) override;
    // Runs the text through ExecSql on the current database.
    Value* runRemoteCommand(char* command) override;
    // "\"name\" driver connected" or "... disconnected".
    VunString asString(const char* format, const char* format2) override;

private:
    TDatabase* db_;
};

// The runner of SQL text that `runRemoteCommand` uses: ExecSql's handler,
// installed by whoever provides it; null until then.
extern Value* (*DatabaseExecSqlHandler)(int n, Value** arguments, Interpreter* I);

// database(db) gives db; database(db, "t") gives db["t"].
Value* fDatabase(int n, Value** arguments, Interpreter* I);
// The transaction methods of the class "database": the void value, or
// null without a message when the back-end refuses.
Value* fDatabaseStartTrans(int n, Value** arguments, Interpreter* I);
Value* fDatabaseCommitTrans(int n, Value** arguments, Interpreter* I);
Value* fDatabaseRollbackTrans(int n, Value** arguments, Interpreter* I);
// SetAutoCommit(on): the void value.
Value* fDatabaseSetAutoCommit(int n, Value** arguments, Interpreter* I);
// ReopenTable(table): closes and opens the table's query again.
Value* fReopenTable(int n, Value** arguments, Interpreter* I);
