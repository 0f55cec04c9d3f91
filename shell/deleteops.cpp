// The delete statements: named objects, local variables and the rows of
// SQL tables (42), selected parts of containers (43), classes with their
// instances (44). Each takes its arguments down to the argument marker and
// reports wrong ones with warnings; only rows that could not be deleted
// fail the statement.
#include <vector>

#include "arrays/indexvalues.h"
#include "base/exceptions.h"
#include "base/vunbitset.h"
#include "db/dataset.h"
#include "db/dbtablevalue.h"
#include "db/sqlbuilders.h"
#include "db/sqldriver.h"
#include "shell/interpreter.h"
#include "shell/vuncode.h"
#include "values/classvalues.h"
#include "values/foldervalue.h"
#include "values/objectlisting.h"
#include "values/stringvalues.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"
#include "values/wordvalues.h"

namespace {

// Pops the marker below the arguments just taken and releases it.
void dropMarker(VunStack<Value*>& stack) { stack.pop()->release(); }

// A class set of one bit per type code.
VunBitSet emptyClassSet() { return VunBitSet(Interpreter::kClassSlots, 0); }

void markClass(VunBitSet& classes, Value* cls) {
    const int code = static_cast<ClassValue*>(cls)->typeCode;
    if (ClassValue::isTableCode(code)) classes.qSetBit(code);
}

// A local variable becomes undefined again; the variable stays in its frame.
void deleteLocal(Interpreter& I, Value* variable) {
    variable->clearFlag(kFlagInterceptStore);
    variable->setValue(I.noValue, &I);
}

// A global variable leaves the object table of its folder.
void deleteGlobal(Interpreter& I, Value* variable) {
    auto* named = static_cast<VunObjectValue*>(variable);
    IndexedVunObjects* table =
        named->parentFolder != nullptr ? named->parentFolder->table : I.objects;
    const VunString name = named->name;  // the removal may end the object
    table->remove(name.cs(), &I, 1);
}

// Any other argument is deleted by its name; a value without one, or with
// a name the object table does not know, is reported first.
void deleteNamed(Interpreter& I, Value* v) {
    const VunString name = v->obj_name(false);
    if (name.length() == 0 || I.objects->atObj(name.cs(), false) == nullptr)
        I.warn("cannot delete '%s'\n", v->FullType().cs());
    if (!I.objects->remove(name.cs(), &I, 1)) I.warn("permission denied for '%s'\n", name.cs());
}

// The rows an SQL table value selects leave its table on the current
// connection; false after the message when they cannot.
bool deleteRows(Interpreter& I, DBTableValue* table) {
    const TSearchResult* search = table->search();
    if (search->joined != nullptr) {
        I.vun_wrer("Table is a join result. Cannot delete\n");
        return false;
    }
    TDatabase* db = current_connection(&I);
    if (db == nullptr) {
        I.vun_wrer("Not connected to SQL\n");
        return false;
    }
    TQuery query(db);
    query.set_sql(search->get_as_delete_sql());
    if (query.exec_sql()) return true;
    const VunString error = query.last_error();
    I.vun_wrer("SQL error: %s\n", error.cs() != nullptr ? error.cs() : "");
    return false;
}

// 42: the arguments in the order they were pushed; strings and classes
// gathered for one bulk deletion at the end. False when rows of an SQL
// table could not be deleted: the statement then fails.
bool deleteObjects(Interpreter& I) {
    const int n = I.argumentsAboveMarker();
    for (int k = 0; k < n; ++k) I.indexOperands[k] = I.pop();
    dropMarker(*I.valueStack);
    VunBitSet classes = emptyClassSet();
    VunString pattern;
    bool ok = true;
    for (int k = n - 1; k >= 0; --k) {
        Value* v = I.indexOperands[k];
        I.indexOperands[k] = nullptr;
        if (v == nullptr) continue;  // an empty entry names nothing
        switch (v->type()) {
        case VTLocalVariable: deleteLocal(I, v); break;
        case VTGlobalVariable: deleteGlobal(I, v); break;
        case VTString: pattern = static_cast<StringValue*>(v)->text(); break;
        case VTClass: markClass(classes, v); break;
        case VTDbTable:
            if (!deleteRows(I, static_cast<DBTableValue*>(v))) ok = false;
            break;
        default: deleteNamed(I, v); break;
        }
        v->release();
    }
    delete_list(*I.objects, classes, pattern.cs(), nullptr, 0, &I, true);
    return ok;
}

// 43: the selections among the arguments, last pushed first: each deletes
// its selected part from its container; anything else is warned about.
void deleteSelections(Interpreter& I) {
    const int n = I.argumentsAboveMarker();
    for (int k = 0; k < n; ++k) {
        ValueRef argument = ValueRef::adopt(I.pop());
        Value* v = argument.get();
        if (v != nullptr && (v->type() == VTLocalVariable || v->type() == VTGlobalVariable))
            v = v->getValue(&I);
        if (v != nullptr && v->type() == VTSelection) {
            static_cast<SelectionValue*>(v)->deleteSlice();
        } else {
            I.warn("skiping wrong argument(s) in 'delete selection'\n");
        }
    }
    dropMarker(*I.valueStack);
}

// 44: the classes among the arguments, last pushed first: their instances
// go first, then the classes themselves. The popped classes are held until
// both bulk deletions are done.
void deleteClasses(Interpreter& I) {
    const int n = I.argumentsAboveMarker();
    VunBitSet classes = emptyClassSet();
    std::vector<VunObjectValue*> list;
    list.reserve(n);
    for (int k = 0; k < n; ++k) {
        Value* v = I.pop();
        if (v == nullptr) continue;  // an empty entry names nothing
        if (v->type() != VTClass) {
            I.warn("skiping wrong argument '%s' in 'delete class'\n", v->obj_name(false).cs());
            v->release();
            continue;
        }
        markClass(classes, v);
        I.indexOperands[list.size()] = v;
        list.push_back(static_cast<VunObjectValue*>(v));
    }
    dropMarker(*I.valueStack);
    delete_list(*I.objects, classes, "", nullptr, 0, &I, false);
    for (VunObjectValue* cls : list) I.wrin("class '%s' deleted\n", cls->name.cs());
    // With no class named, the all-types mask and an empty list would
    // select every object of the table.
    if (!list.empty()) {
        classes.setAll(true);
        delete_list(*I.objects, classes, "", list.data(), static_cast<int>(list.size()), &I, true);
    }
    // `delete_list` clears the entries of `list` it has met.
    for (size_t k = 0; k < list.size(); ++k) {
        I.indexOperands[k]->release();
        I.indexOperands[k] = nullptr;
    }
}

}  // namespace

int Interpreter::deleteOp(int opCode) {
    switch (opCode) {
    case OcDelete: return deleteObjects(*this) ? 1 : 0;
    case OcDeleteSelection: deleteSelections(*this); return 1;
    case OcDeleteClass: deleteClasses(*this); return 1;
    default: return vun_wrer("illegal instruction code %d\n", opCode);
    }
}
