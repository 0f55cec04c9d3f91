// ExecSql: runs SQL text on a database; statements with rows give a query
// table, or run a script function once per record.
#include "db/execsql.h"

#include <memory>

#include "arrays/arrayhelpers.h"
#include "base/vunmessages.h"
#include "db/databasevalue.h"
#include "db/dataset.h"
#include "db/qtablevalue.h"
#include "db/sqldriver.h"
#include "db/sqlscript.h"
#include "values/callframe.h"
#include "values/valuecontext.h"

namespace {

// The database of the call: the given database value, or the current one;
// null after "Not connected to SQL\n".
TDatabase* callDatabase(Value* given, Interpreter* I) {
    Value* db = given != nullptr && given->type() == VTDatabase ? given : get_current_db(I);
    TDatabase* connection = db != nullptr && db->type() == VTDatabase
                                ? static_cast<DatabaseValue*>(db)->connection()
                                : nullptr;
    if (connection == nullptr && db != nullptr) vun_wrer("Not connected to SQL\n");
    return connection;
}

// Runs `function` on a row query table moved over every record; the void
// value, or null after "Error while running function\n".
Value* runPerRecord(TQuery* query, Value* function, Interpreter* I) {
    ValueRef whole(new QtableValue(query, kOrdinaryFlags));
    ValueRef row(new QtableValue(query, 0, kOrdinaryFlags));
    auto* view = static_cast<QtableValue*>(row.get());
    for (int i = 0; i < query->records_count(); ++i) {
        view->setRow(i);
        Value* args[] = {view};
        Value* result = callFunction(function, 1, args, I);
        if (result == nullptr) {
            vun_wrer("Error while running function\n");
            return nullptr;
        }
        result->release();
    }
    return untypedEmpty(I);
}

// The database value's own statements run through this handler.
const bool kHandlerInstalled = [] {
    DatabaseExecSqlHandler = fExecSQL;
    return true;
}();

}  // namespace

Value* fExecSQL(int n, Value** arguments, Interpreter* I) {
    ValueContext* context = valueContext(I);
    VunString text;
    int runInThread = 0;
    int bits = 0;
    Value* function = nullptr;
    Value* given = nullptr;
    if (!gefuar(0, arguments, n, I, "sl_", &text, &runInThread, &bits, &given) &&
        !gefuar(0, arguments, n, I, "sf_", &text, &function, &given)) {
        context->releaseSubsts();
        return wrarer("");
    }
    TDatabase* connection = callDatabase(given, I);
    if (connection == nullptr) {
        context->releaseSubsts();
        return nullptr;
    }
    std::unique_ptr<TQuery> query(new TQuery(connection));
    if (!Process_Params(I, query.get(), text)) return nullptr;
    if (!isSelectQuery(text.cs()) && function == nullptr) {
        if (!query->exec_sql()) {
            vun_wrer("%s\n", query->last_error().cs());
            return nullptr;
        }
        return untypedEmpty(I);
    }
    const int handle = query->open(false);
    if (handle == 0) {
        vun_wrer("%s\n", query->last_error().cs());
        return nullptr;
    }
    if (handle == -1) return untypedEmpty(I);
    if (function == nullptr) return new QtableValue(query.release(), kOrdinaryFlags);
    return runPerRecord(query.release(), function, I);
}
