// ConnectMysql and the registration of the MySQL module.
#include "db/mysql/mysqlmodule.h"

#include <mysql.h>

#include <cstdlib>

#include "base/vunmessages.h"
#include "db/databasevalue.h"
#include "db/mysql/mysqldatabase.h"
#include "values/callframe.h"
#include "values/classtable.h"
#include "values/classvalues.h"
#include "values/functionvalues.h"
#include "values/valuecontext.h"
#include "values/valuemakers.h"
#include "values/vunobjects.h"
#include "values/vunobjectvalue.h"

namespace {

void endClientLibrary() { mysql_library_end(); }

}  // namespace

void mysqlClientInit() {
    static bool done = false;
    if (done) return;
    // The flag keeps `endClientLibrary` from being registered twice. It has no lock, so the first
    // call belongs before other threads start.
    done = true;
    mysql_library_init(0, nullptr, nullptr);
    std::atexit(endClientLibrary);
}

bool registerMySqlModule(IndexedVunObjects& objects, ClassValue** classes, VunString& moduleList) {
    objects.add_define(VunString("_MYSQL_"), VunString("1"));
    // The comma goes only between names: an empty list becomes "_MYSQL_", a list "A" becomes
    // "A,_MYSQL_".
    if (!moduleList.isEmpty()) moduleList.append(',');
    moduleList += "_MYSQL_";
    // The port default in this signature is repeated in `fMYSQLconnect`; change both together.
    objects.Insert(new BuildFunctionValue(VunString("ConnectMysql"), fMYSQLconnect,
                                          "_dbvar s_server s_DBname s_user s_pass [i_port=3306]",
                                          classes, &objects, kOrdinaryFlags, VTFunction));
    return true;
}

Value* fMYSQLconnect(int n, Value** arguments, Interpreter* I) {
    Value* variable = nullptr;
    VunString server, database, user, password;
    int port = 3306;
    // The first argument must be a named variable, because its name becomes the connection's name.
    // Bad arguments give null, a failed connect gives logical false.
    if (!gefuar(0, arguments, n, I, "@ssssi", &variable, &server, &database, &user, &password,
                &port) ||
        variable == nullptr || !variable->isNamedObject()) {
        vun_wrer("Invalid params for MYSQLconnect\n");
        return nullptr;
    }
    auto* object = static_cast<VunObjectValue*>(variable);
    const VunString name = object->name;
    if (!make_MySQLconnection(I, name.cs(), server.cs(), database.cs(), user.cs(), password.cs(),
                              port))
        return sharedLogical(false);
    // `make_MySQLconnection` reports only success, so the new connection is looked up by name.
    TDatabase* connection = found_database(I, name.cs());
    if (connection == nullptr) return sharedLogical(false);
    object->setValue(new DatabaseValue(connection, kOrdinaryFlags), I);
    auto* cls = static_cast<ClassValue*>(const_cast<void*>(classAt(I, VTDatabase)));
    // Makes the variable the current object of the database class, after it has received its
    // value.
    if (cls != nullptr) cls->setCurrent(object, I);
    return sharedLogical(true);
}
