// The database value, its class's constructor function, transaction methods
// and ReopenTable.
#include "db/databasevalue.h"

#include "base/hooks.h"
#include "base/vunmessages.h"
#include "db/dataset.h"
#include "db/dbtablevalue.h"
#include "db/sqlbuilders.h"
#include "db/sqldriver.h"
#include "values/callframe.h"
#include "values/stringvalues.h"
#include "values/valuecontext.h"

// Presents a connection to scripts as a value and supplies the handlers that act on it. A
// DatabaseValue keeps one use of its TDatabase from construction to destruction, and indexing it
// by a table name yields a new table value. The method handlers take their connection from the
// object reported by the hooks, not from their arguments, and the three transaction steps share
// one helper. Remote commands go through the handler pointer below and give null while it is
// unset.
Value* (*DatabaseExecSqlHandler)(int n, Value** arguments, Interpreter* I) = nullptr;

namespace {

// The object on which a method of the class runs, seen through a variable.
Value* methodObject(Interpreter* I) {
    const VunHooks& hooks = vunHooks();
    Value* object =
        hooks.methodObject != nullptr ? static_cast<Value*>(hooks.methodObject(I)) : nullptr;
    return object != nullptr ? object->getValue(I) : nullptr;
}

// The type tag is tested before the cast. Null comes back for a missing object, another type or a
// value without a connection, so callers must test the result.
TDatabase* methodConnection(Interpreter* I) {
    Value* v = methodObject(I);
    return v != nullptr && v->type() == VTDatabase ? static_cast<DatabaseValue*>(v)->connection()
                                                   : nullptr;
}

// A result of `At` carries one reference for its caller; a handler hands
// its new values over with none.
Value* handOver(Value* v) {
    if (v == nullptr) return nullptr;
    // A value at count 1 leaves at 0 but still alive, because the count is set directly. A value
    // with further holders, say at count 3, gives up only the caller's reference.
    if (v->refCount() <= 1) {
        v->setRefCount(0);
    } else {
        v->release();
    }
    return v;
}

Value* voidValue(Interpreter* I) { return I != nullptr ? valueContext(I)->noValue : nullptr; }

// Without a connection no step runs, and the result is null just as for a refused step.
Value* transaction(Interpreter* I, bool (TDatabase::*step)()) {
    TDatabase* db = methodConnection(I);
    return db != nullptr && (db->*step)() ? voidValue(I) : nullptr;
}

}  // namespace

DatabaseValue::DatabaseValue(TDatabase* db, unsigned flags) : Value(VTDatabase, flags), db_(db) {
    if (db_ != nullptr) db_->addUse();
}

DatabaseValue::~DatabaseValue() { TDatabase::releaseUse(db_, true); }

Value* DatabaseValue::makeCopy() { return this; }

Value* DatabaseValue::makeEmpty() { return this; }

Value* DatabaseValue::At(Value* index, Interpreter* I) {
    Value* key = index != nullptr ? index->getValue(I) : nullptr;
    if (key == nullptr || key->type() != VTString) {
        vun_wrer("Invalid index type for database\n");
        return nullptr;
    }
    Value* table =
        new DBTableValue(new TSearchResult(static_cast<StringValue*>(key)->text(), VunString("")));
    // This is the caller's reference; fDatabase takes it off again through handOver.
    table->addRef();
    return table;
}

Value* DatabaseValue::runRemoteCommand(char* command) {
    if (DatabaseExecSqlHandler == nullptr) return nullptr;
    Value* text = new StringValue(command != nullptr ? command : "");
    // The reference held across the call keeps the text alive even if the handler takes and drops
    // one of its own.
    text->addRef();
    Value* arguments[1] = {text};
    Value* result = DatabaseExecSqlHandler(1, arguments, Current_Interpreter);
    text->release();
    return result;
}

VunString DatabaseValue::asString(const char*, const char*) {
    if (db_ == nullptr) return VunString("\"\" Unknown disconnected");
    return VunString("\"") + db_->name + "\" " + db_->driver_name() + " " +
           (db_->connected != 0 ? "connected" : "disconnected");
}

// ---- handlers ----

Value* fDatabase(int n, Value** arguments, Interpreter* I) {
    if (n < 1 || arguments[0] == nullptr) return wrarer("");
    Value* first = arguments[0]->getValue(I);
    if (first == nullptr) return wrarer("");
    if (n == 1) return first->type() == VTDatabase ? first : wrarer("");
    return handOver(first->At(arguments[1], I));
}

Value* fDatabaseStartTrans(int, Value**, Interpreter* I) {
    return transaction(I, &TDatabase::start_transaction);
}

Value* fDatabaseCommitTrans(int, Value**, Interpreter* I) {
    return transaction(I, &TDatabase::commit_transaction);
}

Value* fDatabaseRollbackTrans(int, Value**, Interpreter* I) {
    return transaction(I, &TDatabase::rollback_transaction);
}

// The argument is read before the connection is looked up, so a bad argument is an error either
// way. Unlike the transaction methods, this one returns the void value even without a connection.
Value* fDatabaseSetAutoCommit(int n, Value** arguments, Interpreter* I) {
    int on = 0;
    int bits = 0;
    if (!gefuar(0, arguments, n, I, "l", &on, &bits)) return wrarer("");
    TDatabase* db = methodConnection(I);
    if (db != nullptr) db->setAutoCommitMode(on != 0);
    return voidValue(I);
}

Value* fReopenTable(int n, Value** arguments, Interpreter* I) {
    Value* v = n == 1 && arguments[0] != nullptr ? arguments[0]->getValue(I) : nullptr;
    if (v == nullptr || v->type() != VTDbTable) {
        vun_wrer("Invalid params for ReopenTable\n");
        return nullptr;
    }
    auto* table = static_cast<DBTableValue*>(v);
    TQuery* query = table->query();
    if (query == nullptr) {
        vun_wrer("Table is not opened\n");
        return nullptr;
    }
    // Closing must come first: open on a query that is still open returns 1 at once and would not
    // run the SQL again.
    query->close();
    if (query->open(false) == 0) {
        // The table must not keep a query that failed to open.
        table->setQuery(nullptr);
        vun_wrer("Error reopening table\n");
        return nullptr;
    }
    return voidValue(I);
}
