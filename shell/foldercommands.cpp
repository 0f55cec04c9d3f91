// Folder, object and database commands: the working directory, folders,
// renaming, the Connect and Disconnect methods of server objects, column
// indexes, relations between SQL table fields, and the commands that
// accept their words and do nothing.
#include <cstring>

#include "arrays/tablevalues.h"
#include "db/dbtablefieldvalue.h"
#include "db/dbtablevalue.h"
#include "db/sqlbuilders.h"
#include "db/sqlscript.h"
#include "shell/commands.h"
#include "shell/commandsupport.h"
#include "shell/interpreter.h"
#include "shell/vunsh.h"
#include "values/callframe.h"
#include "values/classvalues.h"
#include "values/foldervalue.h"
#include "values/stringvalues.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"

using namespace cmd;

Value* cmdSetDir(int n, Value** arguments, Interpreter* I) {
    VunString path;
    if (!gefuar(1, arguments, n, I, "s", &path))
        return refuse(I, "wrong arguments in 'set directory'\n");
    VUNShell* shell = I->shell != nullptr ? I->shell : Current_Shell;
    if (shell == nullptr || !shell->chDir(path)) {
        I->vun_wrer("Unable to change directory to %s\n", path.cs());
        return nullptr;
    }
    I->wrin("current directory is set to '%s'\n", shell->currentDir.cs());
    return I->noValue;
}

Value* cmdMkdir(int n, Value** arguments, Interpreter* I) {
    // Without a name there is no folder to make.
    if (n < 1 || !arguments[0]->isNamedObject()) return wrarer("");
    auto* object = static_cast<VunObjectValue*>(arguments[0]);
    if (I->objects->atObj(object->name.cs(), false) == nullptr) I->objects->Insert(object);
    if (object->type() == VTFolder) static_cast<FolderValue*>(object)->inList = true;
    return I->noValue;
}

namespace {

bool isString(const Value* v) { return v != nullptr && v->type() == VTString; }

}  // namespace

Value* cmdRename(int n, Value** arguments, Interpreter* I) {
    if (n == 2 && isVariable(arguments[0]) && isVariable(arguments[1])) {
        if (I->objects->rename(static_cast<VariableValue*>(arguments[0]),
                               static_cast<VariableValue*>(arguments[1]), I))
            return I->noValue;
        return wrarer("");
    }
    ArgValue second(n == 2 ? arguments[1] : nullptr, I);
    if (n == 2 && isVariable(arguments[0]) && isString(second.get())) {
        const VunString& to = static_cast<StringValue*>(second.get())->text();
        const VunString& from = static_cast<VunObjectValue*>(arguments[0])->name;
        return I->objects->rename(from.cs(), to.cs(), I) ? I->noValue : nullptr;
    }
    if (n == 2 && isString(second.get())) {
        // A column of a table is renamed by its table; any other value by
        // its object's name.
        const VunString& to = static_cast<StringValue*>(second.get())->text();
        ArgValue first(arguments[0], I);
        Value* column = first.get();
        Value* table = column != nullptr ? column->OfTable() : nullptr;
        if (table != nullptr && table->type() == VTTable) {
            if (static_cast<TableValue*>(table)->rename(column->IndInTable() - 1, to.cs()))
                return I->noValue;
            return wrarer("");
        }
        const VunString from = arguments[0]->obj_name(false);
        return I->objects->rename(from.cs(), to.cs(), I) ? I->noValue : nullptr;
    }
    if (n == 2 && arguments[0]->isNamedObject() && arguments[1]->isNamedObject()) {
        if (I->objects->rename(static_cast<VunObjectValue*>(arguments[0]),
                               static_cast<VunObjectValue*>(arguments[1]), I))
            return I->noValue;
    }
    return nullptr;
}

namespace {

// Runs the member `method` of the one argument, a value whose type name
// contains "Server", with that value as `this`. `what` names the command
// in its messages ("connect", "disconnect").
Value* runServerMethod(int n, Value** arguments, Interpreter* I, const char* method,
                       const char* what) {
    if (n != 1) {
        I->vun_wrer("Invalid args for %s\n", what);
        return nullptr;
    }
    ArgValue value(arguments[0], I);
    Value* server = value.get();
    if (server == nullptr || std::strstr(server->Type(0).cs(), "Server") == nullptr) {
        I->vun_wrer("cannot %s this object\n", what);
        return nullptr;
    }
    ValueRef member = ValueRef::adopt(server->at(method));
    if (!member) {
        I->vun_wrer("cannot %s this object\n", what);
        return nullptr;
    }
    I->thisStack->push(server);
    server->addRef();
    Value* result = member->run(0, nullptr, I);
    I->thisStack->pop()->release();
    // The method's result comes with one reference, handed over here with
    // none, as every handler's result.
    if (result != nullptr) result->setRefCount(result->refCount() - 1);
    return result;
}

}  // namespace

Value* cmdConnect(int n, Value** arguments, Interpreter* I) {
    return runServerMethod(n, arguments, I, "Connect", "connect");
}

Value* cmdDisconnect(int n, Value** arguments, Interpreter* I) {
    return runServerMethod(n, arguments, I, "Disconnect", "disconnect");
}

namespace {

// The index forms of "make" and "delete": the word and a column of a
// table, whose index is made (`make`) or dropped; both refuse anything
// else with the same text.
Value* indexCommand(int n, Value** arguments, Interpreter* I, bool make) {
    Value* column = n == 2 && arguments[1] != nullptr ? arguments[1]->getValue(I) : nullptr;
    Value* table = column != nullptr && column->isArray() ? column->OfTable() : nullptr;
    if (table == nullptr || table->type() != VTTable)
        return refuse(I, "wrong arguments in 'make index'\n");
    auto* owner = static_cast<TableValue*>(table);
    if (make) {
        owner->createIndex(column->IndInTable() - 1, false);
    } else {
        owner->dropIndex(column->IndInTable() - 1);
    }
    return I->noValue;
}

}  // namespace

Value* cmdMakeIndex(int n, Value** arguments, Interpreter* I) {
    return indexCommand(n, arguments, I, true);
}

Value* cmdDelete_ind(int n, Value** arguments, Interpreter* I) {
    return indexCommand(n, arguments, I, false);
}

Value* cmdMakeLink(int, Value**, Interpreter* I) { return I->noValue; }

Value* cmdMakeLink_db(int n, Value** arguments, Interpreter* I) {
    Value* left = nullptr;
    Value* right = nullptr;
    if (!gefuar(1, arguments, n, I, "bb", &left, &right)) return wrarer("");
    auto* from = static_cast<DBTableFieldValue*>(left);
    auto* to = static_cast<DBTableFieldValue*>(right);
    auto* relation = new TRelation;
    relation->table1 = from->table()->search()->table;
    relation->field1 = from->field();
    relation->table2 = to->table()->search()->table;
    relation->field2 = to->field();
    relation->name = "";
    return addRelation(I, relation) >= 0 ? I->noValue : nullptr;
}

Value* cmdDisable(int, Value**, Interpreter* I) { return I->noValue; }

Value* cmdEnable(int, Value**, Interpreter* I) { return I->noValue; }

Value* cmdRegister(int, Value**, Interpreter* I) { return I->noValue; }

Value* cmdCd(int, Value**, Interpreter* I) { return refuse(I, "not implemented\n"); }

Value* cmdGroup(int n, Value** arguments, Interpreter* I) {
    if (n > 0 && arguments[0]->type() == VTClass &&
        static_cast<ClassValue*>(arguments[0])->typeCode == VTTable)
        return I->noValue;
    return refuse(I, "wrong arguments in group\n");
}
