// The choice of the error action after a failing instruction.
#include "shell/interpreter.h"
#include "shell/vuncode.h"
#include "values/preferencevalue.h"

unsigned Interpreter::chooseErrorAction(const VunInstr* instr) {
    if (instr->errorAddr != kNoAddr) {
        return instr->tryAddr != kNoAddr && instr->tryAddr < instr->errorAddr ? kActionTry
                                                                               : kActionOnError;
    }
    if (inTryBlock()) return kActionTry;
    return errorActionSetting();
}

unsigned Interpreter::errorActionSetting() {
    // The position of the `error.action` word; "break" until it is registered.
    Value* setting = settingValue("error.action");
    if (setting == nullptr || setting->type() != VTPreference) return kActionBreak;
    return static_cast<unsigned>(static_cast<PreferenceValue*>(setting)->current()) + 1;
}
