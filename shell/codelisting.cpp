// Code listing, the profiling table "prof_info" and direct substitution of
// plain and dotted names.
#include "shell/codelisting.h"

#include <cctype>

#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "arrays/tablevalues.h"
#include "base/hooks.h"
#include "shell/interpreter.h"
#include "shell/vuncode.h"
#include "shell/vunio.h"
#include "shell/vunsh.h"
#include "values/stringvalues.h"
#include "values/valuemakers.h"
#include "values/vunobjects.h"

namespace {

constexpr const char* kProfileVariable = "prof_info";
constexpr const char* kFunctionColumn = "func";
constexpr const char* kTimeColumn = "time";
constexpr const char* kParentColumn = "parent";
constexpr int kProfileStackRoom = 2000;

void writeText(const VunString& text) { vunout.write(text.cs(), text.length()); }

// Column `n` of the profiling table, when it is still an array of `type`;
// borrowed.
Value* profileColumn(TableValue* table, int n, VType type) {
    Value* column = table->AtCol(n);
    return column != nullptr && column->type() == type ? column : nullptr;
}

bool isNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Splits "a.b.c" into the name "a" and the field part "bc": every '.' is
// dropped and switches to the field part. False for a name that does not
// start with a letter or '_' or holds any other character.
bool splitDottedName(const char* text, VunString& name, VunString& field) {
    if (!isNameStart(text[0])) return false;
    const char* p = text;
    while (isNameChar(*p)) ++p;
    name = VunString(text, static_cast<int>(p - text));
    for (; *p != '\0'; ++p) {
        if (*p == '.') continue;
        if (!isNameChar(*p)) return false;
        field.append(*p);
    }
    return true;
}

}  // namespace

VunString leadZero(int n) {
    VunString text = VunString::printf("%d", n);
    return text.length() == 1 ? VunString("0") + text : text;
}

void showCode(VunCode* code) {
    for (int i = 0; i < code->size(); ++i) {
        const VunInstr* instr = code->at(i);
        if (instr->kind == BcPushOperand) {
            writeText(leadZero(i) + " operand   = " + instr->operand->asString(nullptr, nullptr) +
                      "\n");
        } else if (instr->kind == BcOperation) {
            writeText(leadZero(i) + VunString::printf(" operation = %d\n", instr->opCode));
        }
    }
    vunout.write("\n", 1);
}

void Interpreter::init_profile_info() {
    // Blocks still open on the old stack hold no references; they are
    // dropped with it.
    delete profileStack;
    profileStack = nullptr;
    profileTable = nullptr;
    if (shell == nullptr || !shell->profiling()) return;
    ValueRef held(new TableValue(kOrdinaryFlags));
    auto* table = static_cast<TableValue*>(held.get());
    ValueRef functions(new SarrayValue(0, ""));
    ValueRef times(new IarrayValue(0, 0));
    ValueRef parents(new SarrayValue(0, ""));
    table->addColumn(static_cast<BaseArrayValue*>(functions.get()), kFunctionColumn, -1);
    table->addColumn(static_cast<BaseArrayValue*>(times.get()), kTimeColumn, -1);
    table->addColumn(static_cast<BaseArrayValue*>(parents.get()), kParentColumn, -1);
    profileStack = new VunStack<ProfileEntry>(kProfileStackRoom);
    objects->addUpdateVariable(this, kProfileVariable, table, false, false, true);
    profileTable = table;
}

void Interpreter::add_profile_info(const VunString& function, long milliseconds,
                                   const VunString& caller) {
    // The table is looked up each time: a script may have deleted or
    // replaced "prof_info" or its columns since profiling started.
    VunObjectValue* variable = objects->atObj(kProfileVariable, false);
    Value* held = variable != nullptr ? variable->getValue(this) : nullptr;
    if (held == nullptr || held->type() != VTTable) return;
    auto* table = static_cast<TableValue*>(held);
    Value* functions = profileColumn(table, 1, VTSarray);
    Value* times = profileColumn(table, 2, VTIarray);
    Value* parents = profileColumn(table, 3, VTSarray);
    if (functions == nullptr || times == nullptr || parents == nullptr) return;
    ValueRef name(makeStringValue(function.isEmpty() ? VunString("main") : function));
    ValueRef time(makeIntValue(static_cast<int>(milliseconds)));
    ValueRef parent(makeStringValue(caller));
    functions->Insert(name.get(), "", -1, false);
    times->Insert(time.get(), "", -1, false);
    parents->Insert(parent.get(), "", -1, false);
}

bool Interpreter::directSubst(const char* text) {
    VunString name;
    VunString field;
    if (!splitDottedName(text, name, field)) return false;
    const VunHooks& hooks = vunHooks();
    Value* v = hooks.localValue != nullptr
                   ? static_cast<Value*>(hooks.localValue(this, name.cs(), false, false))
                   : nullptr;
    if (v == nullptr) v = objects->atObj(name.cs(), false);
    if (v == nullptr) return false;
    if (field.isEmpty()) {
        push(v);
        return true;
    }
    ValueRef index(makeStringValue(field));
    ValueRef element = ValueRef::adopt(v->At(index.get(), this));
    if (!element) return false;
    push(element.get());
    return true;
}
