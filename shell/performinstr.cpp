// The rare-operation dispatcher: the operations the instruction loop hands
// on, routed by their family in the operation table, and the answer to
// every number without a case.
#include "shell/interpreter.h"
#include "shell/opcodes.h"
#include "shell/vuncode.h"

int Interpreter::performInstr(int opCode, int flags, int& pc) {
    errorFlag = 0;
    int ok;
    switch (opFamily(opCode)) {
    case OpFamily::Delete: ok = deleteOp(opCode); break;
    case OpFamily::Setting: ok = settingOp(opCode); break;
    case OpFamily::Collection: ok = collectionOp(opCode); break;
    case OpFamily::Text: ok = showOp(opCode, flags); break;
    case OpFamily::Script: ok = scriptOp(opCode, pc); break;
    default: return vun_wrer("illegal instruction code %d\n", opCode);
    }
    if (!ok) return 0;
    ++pc;
    cursor = pc >= 0 && pc < code->size() ? &code->items[pc] : nullptr;
    return 1;
}
