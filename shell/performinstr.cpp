// The rare-operation dispatcher: the operations the instruction loop hands
// on, by family, and the answer to every number without a case.
#include "shell/interpreter.h"
#include "shell/vuncode.h"

int Interpreter::performInstr(int opCode, int flags, int& pc) {
    errorFlag = 0;
    int ok;
    switch (opCode) {
    case OcDelete:
    case OcDeleteSelection:
    case OcDeleteClass:
        ok = deleteOp(opCode);
        break;
    case OcTempSet:
    case OcTempIndexSet:
        ok = settingOp(opCode);
        break;
    case OcMultiSelect:
    case OcCollection:
    case OcCollectionAppend:
    case OcTargetList:
    case OcRange:
    case OcAddAssignMulti:
    case OcSubAssignMulti:
    case OcMulAssignMulti:
    case OcDivAssignMulti:
        ok = collectionOp(opCode);
        break;
    case OcShow:
    case OcEval:
    case OcSubstValue:
    case OcSubstValue2:
    case OcSubstExpr:
    case OcToText:
        ok = showOp(opCode, flags);
        break;
    case OcRunScript:
    case OcRunScriptLocal:
    case OcChDir:
    case OcPushDir:
    case OcPopDir:
    case OcPrefHolder:
    case OcSetFolder:
    case OcProfileStart:
    case OcProfileEnd:
    case OcNop147:
    case OcNop148:
        ok = scriptOp(opCode, pc);
        break;
    default:
        return vun_wrer("illegal instruction code %d\n", opCode);
    }
    if (!ok) return 0;
    ++pc;
    cursor = pc >= 0 && pc < code->size() ? &code->items[pc] : nullptr;
    return 1;
}
