// The Oracle module of the full program: the symbol "_ORACLE_", the
// built-in ConnectOracle, the folder "oracle" with the setting LongLength
// and the class "Cursor", a scrollable server-side cursor that fetches one
// row at a time as a collection.
#pragma once

#include "values/classinstancevalues.h"
#include "values/userclassvalues.h"

class ClassValue;
class FolderValue;
class IndexedVunObjects;
class Interpreter;
class Value;
class VunString;
class TOracleSQLdatabase;
struct OracleStatement;

// Defines "_ORACLE_" in `objects`, appends it to `moduleList` (the list of
// compiled-in modules, ',' between names), registers ConnectOracle with the
// class table `classes` and makes the folder "oracle" under `root`
// (LongLength 7000, the class "Cursor"). The client library is not looked
// for here: that waits for the first ConnectOracle. True.
bool registerOracleModule(IndexedVunObjects& objects, ClassValue** classes, FolderValue* root,
                          VunString& moduleList);

// ConnectOracle(dbvar, server, user, password): connects, stores a database
// value in the variable and makes it the current database; the shared true,
// the shared false when the library is missing or the log-in fails, null
// after "Invalid params for ConnectOracle\n".
Value* fConnectOracle(int n, Value** arguments, Interpreter* I);

class OracleCursorInstance;

// The work of the constructor Cursor(sql [, db]): `cursor` opened on `db`
// when it is a database value, else on the current database; the cursor,
// or null after "Not connected to SQL\n", "No current Oracle connectio\n"
// (the connection is not an Oracle one) or the back-end's message.
Value* openCursor(OracleCursorInstance* cursor, const VunString& sql, Value* given, Interpreter* I);

// The class "Cursor".
class OracleCursorClassValue : public UserClassValue {
public:
    // With the methods when `withMethods` (the registered class).
    OracleCursorClassValue(const VunString& className, UserClassValue* parent,
                           ClassValue** classTable, bool withMethods);
    // A cursor of this class with no connection and no statement.
    Value* makeInstance(Interpreter* I, int subtype, int style) override;
    UserClassValue* make_new_subclass(const VunString& className, ClassValue** classTable) override;
};

// One open cursor: a statement of its own on a connection (one use of it)
// and a result slot whose cache holds the column types and names. The
// statement, its binds, buffers and slot go with the cursor.
class OracleCursorInstance : public ClassInstanceValue {
public:
    explicit OracleCursorInstance(UserClassValue* cls);
    ~OracleCursorInstance() override;
    // Copies share the cursor.
    Value* makeCopy() override;

    // Opens `sql` on `db`; false (nothing kept) when it fails.
    bool open(TOracleSQLdatabase* db, const VunString& sql);
    // One row fetched in `orientation` as a collection, the null value when
    // there is none, null after "error in fetch\n".
    Value* fetch(unsigned short orientation);
    // The position the server reports for the row fetched last.
    int currentPosition();

private:
    void close();

    TOracleSQLdatabase* db_ = nullptr;
    OracleStatement* statement_ = nullptr;
    int slot_ = 0;
};
