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
    // The variable may hold a chosen instance of the preference, or anything
    // a script stored there: only a real preference or instance chooses, and
    // only among the actions there are.
    if (setting == nullptr || setting->type() != VTPreference) return kActionBreak;
    int choice = -1;
    if (setting->isPreferenceInstance())
        choice = static_cast<PreferenceInstanceValue*>(setting)->choice();
    else if (auto* preference = dynamic_cast<PreferenceValue*>(setting))
        choice = preference->current();
    const unsigned action = choice >= 0 ? static_cast<unsigned>(choice) + 1 : kActionBreak;
    return action >= kActionNone && action <= kActionQuit ? action : kActionBreak;
}
