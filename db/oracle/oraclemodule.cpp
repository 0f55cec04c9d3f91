// ConnectOracle, the folder "oracle" and the class "Cursor".
#include "db/oracle/oraclemodule.h"

#include <cstring>

#include "arrays/collectionvalues.h"
#include "arrays/datevalues.h"
#include "base/hooks.h"
#include "base/vunmessages.h"
#include "db/databasevalue.h"
#include "db/oracle/oracledatabase.h"
#include "values/callframe.h"
#include "values/classtable.h"
#include "values/classvalues.h"
#include "values/foldervalue.h"
#include "values/functionvalues.h"
#include "values/intvalues.h"
#include "values/nullvalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"
#include "values/valuecontext.h"
#include "values/valuemakers.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"
#include "values/vunobjectvalue.h"

namespace {

// The cursor a method runs on, or null.
OracleCursorInstance* methodCursor(Interpreter* I) {
    // The object the running method belongs to comes through a hook that may not be set. A missing
    // hook, a missing object, a value that is no class instance and an instance of some other
    // class all end as null, so callers need a single test.
    const VunHooks& hooks = vunHooks();
    Value* object =
        hooks.methodObject != nullptr ? static_cast<Value*>(hooks.methodObject(I)) : nullptr;
    object = object != nullptr ? object->getValue(I) : nullptr;
    return object != nullptr && object->hasFlag(kFlagClassInstance)
               ? dynamic_cast<OracleCursorInstance*>(object)
               : nullptr;
}

void addCursorMethod(UserClassValue* cls, const char* name, BuiltinHandler handler,
                     const char* templateText, ClassValue** classTable) {
    // The function value is built with an empty name; the name scripts call it by is given to
    // addMethod.
    cls->addMethod(BuildFunctionValue::withLiteralTemplate("", handler, templateText, classTable),
                   name, 0, false, false);
}

Value* fCursor(int n, Value** arguments, Interpreter* I) {
    OracleCursorInstance* cursor = methodCursor(I);
    VunString sql;
    // Stays null unless the argument reader fills it, and openCursor takes null as a request for
    // the current database.
    Value* given = nullptr;
    if (cursor == nullptr || !gefuar(0, arguments, n, I, "s_", &sql, &given)) return wrarer("");
    return openCursor(cursor, sql, given, I);
}

// Shared body of the four moving methods, which differ only in the orientation passed down to the
// library's fetch. Each refuses to run without a cursor object or with unexpected arguments.
Value* fetchMethod(int n, Value** arguments, Interpreter* I, unsigned short orientation) {
    OracleCursorInstance* cursor = methodCursor(I);
    if (cursor == nullptr || !gefuar(0, arguments, n, I, "")) return wrarer("");
    return cursor->fetch(orientation);
}

Value* fCursorNext(int n, Value** a, Interpreter* I) {
    return fetchMethod(n, a, I, oci::kFetchNext);
}
Value* fCursorPrev(int n, Value** a, Interpreter* I) {
    return fetchMethod(n, a, I, oci::kFetchPrior);
}
Value* fCursorFirst(int n, Value** a, Interpreter* I) {
    return fetchMethod(n, a, I, oci::kFetchFirst);
}
Value* fCursorLast(int n, Value** a, Interpreter* I) {
    return fetchMethod(n, a, I, oci::kFetchLast);
}

Value* fCursorCurrentPosition(int n, Value** arguments, Interpreter* I) {
    OracleCursorInstance* cursor = methodCursor(I);
    if (cursor == nullptr || !gefuar(0, arguments, n, I, "")) return wrarer("");
    return new IntValue(cursor->currentPosition());
}

}  // namespace

Value* openCursor(OracleCursorInstance* cursor, const VunString& sql, Value* given,
                  Interpreter* I) {
    TDatabase* db = nullptr;
    // A value of another type is not refused here: it leads to the current database, just as null
    // does.
    if (given != nullptr && given->type() == VTDatabase) {
        db = static_cast<DatabaseValue*>(given)->connection();
    } else {
        Value* current = get_current_db(I);
        if (current == nullptr) return nullptr;
        db = static_cast<DatabaseValue*>(current)->connection();
    }
    // The static_cast below depends on this driver name test, since the connection may belong to
    // another back-end. The null test has to come first because the name is asked of the
    // connection itself.
    if (db == nullptr || !(db->driver_name() == "ORACLE")) {
        vun_wrer("No current Oracle connectio\n");
        return nullptr;
    }
    // A failed open leaves the cursor empty even if it was open on another statement before,
    // because open closes the old one first.
    if (!cursor->open(static_cast<TOracleSQLdatabase*>(db), sql)) return nullptr;
    return cursor;
}

// ---- the module ----

bool registerOracleModule(IndexedVunObjects& objects, ClassValue** classes, FolderValue* root,
                          VunString& moduleList) {
    objects.add_define(VunString("_ORACLE_"), VunString("1"));
    // The comma goes in only between names: an empty list becomes "_ORACLE_", while "A" becomes
    // "A,_ORACLE_".
    if (!moduleList.isEmpty()) moduleList.append(',');
    moduleList += "_ORACLE_";
    objects.Insert(new BuildFunctionValue(VunString("ConnectOracle"), fConnectOracle,
                                          "_dbvar s_ServerName s_User s_Pass", classes, &objects,
                                          kOrdinaryFlags, VTFunction));
    auto* folder = new FolderValue("oracle", root, true);
    objects.Insert(folder);
    folder->setFlags(8);
    // This is only the starting value; the connection reads oracle.LongLength itself and keeps it
    // in its own limits.
    folder->table->Insert(new GlobalVariableValue(
        "LongLength", new IntValue(TOracleSQLdatabase::kDefaultLongLength), kOrdinaryFlags));
    folder->table->Insert(new OracleCursorClassValue(VunString("Cursor"), nullptr, classes, true));
    return true;
}

Value* fConnectOracle(int n, Value** arguments, Interpreter* I) {
    Value* variable = nullptr;
    VunString server, user, password;
    // The named-object test must pass before the cast to VunObjectValue further down, which is
    // unchecked.
    if (!gefuar(0, arguments, n, I, "@sss", &variable, &server, &user, &password) ||
        variable == nullptr || !variable->isNamedObject()) {
        vun_wrer("Invalid params for ConnectOracle\n");
        return nullptr;
    }
    // Bad parameters give null, but a library that cannot be loaded gives the shared false, so a
    // script can test for it and carry on.
    if (!TOracleSQLdatabase::OracleInit()) {
        vun_wrer("cannot load the Oracle client library '%s': %s\n", oci::clientLibraryName(),
                 oci::loadError());
        return sharedLogical(false);
    }
    auto* object = static_cast<VunObjectValue*>(variable);
    const VunString name = object->name;
    if (!make_OracleSQLconnection(I, name.cs(), server.cs(), user.cs(), password.cs()))
        return sharedLogical(false);
    TDatabase* connection = found_database(I, name.cs());
    if (connection == nullptr) return sharedLogical(false);
    object->setValue(new DatabaseValue(connection, kOrdinaryFlags), I);
    // The class is given the variable, not the database value, as its current object, so the value
    // must be stored in the variable first. Without a class entry the connection still counts as
    // made.
    auto* cls = static_cast<ClassValue*>(const_cast<void*>(classAt(I, VTDatabase)));
    if (cls != nullptr) cls->setCurrent(object, I);
    return sharedLogical(true);
}

// ---- the class ----

OracleCursorClassValue::OracleCursorClassValue(const VunString& className, UserClassValue* parent,
                                               ClassValue** classTable, bool withMethods)
    : UserClassValue(className, parent, classTable, 0, kOrdinaryFlags) {
    if (!withMethods) return;
    // The constructor is simply the method that bears the class's own name.
    addCursorMethod(this, className.cs(), fCursor, "s_sql [D_db]", classTable);
    addCursorMethod(this, "Next", fCursorNext, "", classTable);
    addCursorMethod(this, "Prev", fCursorPrev, "", classTable);
    addCursorMethod(this, "First", fCursorFirst, "", classTable);
    addCursorMethod(this, "Last", fCursorLast, "", classTable);
    addCursorMethod(this, "CurrentPosition", fCursorCurrentPosition, "", classTable);
}

// The new instance is empty until the constructor method opens it; before that a fetch ends in
// "error in fetch" and the position is 0.
Value* OracleCursorClassValue::makeInstance(Interpreter*, int, int) {
    return new OracleCursorInstance(this);
}

UserClassValue* OracleCursorClassValue::make_new_subclass(const VunString& className,
                                                          ClassValue** classTable) {
    // The subclass has this class as its parent and gets no method set of its own. If it could not
    // be registered, it is dropped here and the caller gets null.
    auto* cls = new OracleCursorClassValue(className, this, classTable, false);
    if (cls->registered()) return cls;
    dropTemporary(cls);
    return nullptr;
}

// ---- the cursor ----

OracleCursorInstance::OracleCursorInstance(UserClassValue* cls)
    : ClassInstanceValue(cls, kOrdinaryFlags) {}

OracleCursorInstance::~OracleCursorInstance() { close(); }

// No second statement is made, so a fetch through one copy moves the position for all of them.
Value* OracleCursorInstance::makeCopy() {
    addRef();
    return this;
}

void OracleCursorInstance::close() {
    // The order matters: the statement goes first and the slot next, while the connection is still
    // held, and the use of the connection is given up last. On an empty cursor nothing happens,
    // and the cleared fields make a second call harmless, so open and the destructor can call this
    // freely.
    delete statement_;
    statement_ = nullptr;
    if (db_ != nullptr) {
        db_->close_query(slot_);
        TDatabase::releaseUse(db_, false);
    }
    db_ = nullptr;
    slot_ = 0;
}

bool OracleCursorInstance::open(TOracleSQLdatabase* db, const VunString& sql) {
    close();
    auto* statement = new OracleStatement;
    const int slot = db->open_cursor(sql, *statement);
    // Slot 0 means open_cursor has already released its slot, so only the statement is left to
    // delete.
    if (slot == 0) {
        delete statement;
        return false;
    }
    db_ = db;
    // The use is added only after success, so it pairs with exactly one releaseUse in close.
    db_->addUse();
    statement_ = statement;
    slot_ = slot;
    return true;
}

int OracleCursorInstance::currentPosition() {
    // db_ and statement_ are set and cleared together, so testing one covers both.
    return db_ != nullptr ? db_->currentPosition(*statement_) : 0;
}

Value* OracleCursorInstance::fetch(unsigned short orientation) {
    TTableCash* cache = db_ != nullptr ? db_->cache(slot_) : nullptr;
    if (cache == nullptr) {
        vun_wrer("error in fetch\n");
        return nullptr;
    }
    const sword status = db_->fetch_into(*statement_, orientation);
    // Running out of rows is no error: the script gets a null value it can test to end its loop,
    // while a null pointer marks failure.
    if (status == oci::kNoData) return new NULLValue(VTUnknown);
    if (status != oci::kSuccess && status != oci::kSuccessWithInfo) {
        // checkerr records only OCI_ERROR. For another failing status, such as an invalid handle,
        // the second call passes kError so that the library's error record is still read before
        // the text is written.
        if (!db_->checkerr(status)) db_->checkerr(oci::kError);
        db_->writeLastError();
        vun_wrer("error in fetch\n");
        return nullptr;
    }
    // No row is stored in the cache; values go straight from the receive buffers into the
    // collection.
    cache->rowCount = 0;
    OracleColumns& c = statement_->columns;
    auto* row = new CollectionValue(0, nullptr, kOrdinaryFlags);
    for (int column = 0; column < cache->columnCount; ++column) {
        const char* buffer = c.buffers[column].get();
        Value* item = nullptr;
        // An indicator of -1 is the library's mark for SQL NULL. The buffer then holds no value
        // for this row, so the test precedes any read of it.
        if (c.indicators[column] == -1) {
            item = new NULLValue(VTUnknown);
        } else {
            switch (cache->columnTypes[column]) {
            case kSqlString:
            case kOracleRaw: {
                // The explicit length lets raw bytes containing zeros come through whole, and it
                // is already cut to what was received.
                const int length = db_->receivedLength(*statement_, *cache, column);
                item = new StringValue(VunString(buffer, length));
                break;
            }
            case kSqlInt: {
                int32_t value = 0;
                std::memcpy(&value, buffer, 4);
                item = new IntValue(value);
                break;
            }
            case kSqlReal: {
                double value = 0;
                std::memcpy(&value, buffer, 8);
                item = new RealValue(value);
                break;
            }
            case kSqlDateTime: {
                OCIDate date;
                std::memcpy(&date, buffer, sizeof date);
                item = new DateValue(fromOciDate(date));
                break;
            }
            // Large objects arrive here: their buffer is not used, and the content is read through
            // the column's locator.
            default: {
                std::string bytes;
                if (!db_->stream_read_lob(c.locators[column], bytes)) {
                    // The half-filled row has not been handed to anyone yet, so it must be dropped
                    // here along with the items already in it.
                    dropTemporary(row);
                    vun_wrer("error in fetch\n");
                    return nullptr;
                }
                item = new StringValue(VunString(bytes.data(), int(bytes.size())));
                break;
            }
            }
        }
        // Items are keyed by column name, and NULL columns are inserted too, so a script can look
        // up a column whatever its value.
        row->Insert(item, cache->columnNames[column].cs(), -1, false);
    }
    return row;
}
