// Temporary settings made inside a call's argument list (an option, or an
// element of an option collection, set for the call's duration) and their
// undoing after the call.
#include <memory>

#include "base/collect.h"
#include "shell/interpreter.h"
#include "shell/restoredata.h"
#include "shell/runerrors.h"
#include "shell/vuncode.h"

namespace {

// Whether a setting may replace `current` by `v`: an untyped or null
// element takes any value, any other one a value of its own type.
bool typeFits(Value* current, Value* v) {
    const VType have = current->type();
    return have == VTUnknown || have == VTNull || have == v->type() || have == v->getType(1);
}

// The record at position `i` of the restore list.
RestoreData* recordAt(const TCollection& list, int i) {
    return static_cast<RestoreData*>(list.items[i]);
}

// Appends `made` to the restore list, marked with the undo instruction
// and the run that own it.
void keepSetting(Interpreter& I, RestoreData* made) {
    std::unique_ptr<RestoreData> record(made);
    // The undo instruction of a setting is its instruction's onError target.
    const bool hasInstr = I.pc >= 0 && I.pc < I.code->size();
    record->undoAddr = hasInstr ? I.code->at(I.pc)->errorAddr : kNoAddr;
    record->runDepth = I.runDepth;
    I.restoreList->Insert(record.get());
    static_cast<void>(record.release());
}

// Operation 39. Stack: option, new value (top).
int setOption(Interpreter& I) {
    ValueRef value = ValueRef::adopt(I.pop());
    ValueRef option = ValueRef::adopt(I.pop());
    const bool accepted = option->OnChange(value.get(), nullptr);
    // An option without a value reads as the untyped value. A selection
    // stands for a new value, which goes once the record has its copy.
    const ResolvedOperand resolved(option.get(), &I);
    Value* current = resolved ? resolved.get() : I.noValue;
    if (current->type() == VTUnknown) I.warn("unknown option '%s'\n", option->obj_name(false).cs());
    keepSetting(I, new RestoreData(option.get(), current, nullptr, &I, accepted));
    if (accepted && !option->setValue(value.get(), &I))
        return AssignError(option.detach(), value.detach());
    return 1;
}

// Operation 74. Stack: container, index, new value (top).
int setElement(Interpreter& I) {
    ValueRef value = ValueRef::adopt(I.pop());
    ValueRef index = ValueRef::adopt(I.pop());
    ValueRef container = ValueRef::adopt(I.pop());
    const bool accepted = container->OnItemChange(index.get(), value.get(), nullptr);
    ValueRef current = ValueRef::adopt(container->At(index.get(), &I));
    if (!current) return GetIndexError(container.detach(), index.detach());
    if (!typeFits(current.get(), value.get())) {
        return I.vun_wrer("wrong optional argument '%s' type ['%s' vs '%s']\n",
                          index->asString(nullptr, nullptr).cs(), value->Type(0).cs(),
                          current->Type(0).cs());
    }
    keepSetting(I, new RestoreData(container.get(), current.get(), index.get(), &I, accepted));
    if (accepted && !setSettingElement(container.get(), index.get(), value.get(), &I))
        return SetIndexError(container.detach(), index.detach(), value.detach());
    return 1;
}

}  // namespace

int Interpreter::settingOp(int opCode) {
    return opCode == OcTempSet ? setOption(*this) : setElement(*this);
}

void Interpreter::undoSettings(const VunInstr* instr) {
    int left = instr->arg;
    for (int i = restoreList->count - 1; i >= 0 && left > 0; --i) {
        RestoreData* record = recordAt(*restoreList, i);
        if (record->runDepth != runDepth) continue;
        // A record without an undo target belongs to any undo of its run.
        if (record->undoAddr != kNoAddr &&
            (record->undoAddr < 0 || record->undoAddr >= code->size() ||
             code->at(record->undoAddr) != instr))
            continue;
        // Off the list before undoing, so that a change hook that makes
        // settings of its own cannot reach this record again.
        restoreList->Delete(i);
        std::unique_ptr<RestoreData> undone(record);
        undone->restore();
        --left;
    }
}

void Interpreter::undoAllSettings(int keep) {
    while (restoreList->count > keep) {
        std::unique_ptr<RestoreData> undone(recordAt(*restoreList, restoreList->count - 1));
        restoreList->Delete(restoreList->count - 1);
        undone->restore();
    }
}
