// Script calls, directories, folders, preference holders and profiling:
// the rare operations that run another script file by name, change the
// working directory and go back to a remembered one, change the current
// folder of named objects, give a preference its holder, and mark the enter
// and leave points of a profiled call.
#include <sys/time.h>

#include "base/exceptions.h"
#include "shell/interpreter.h"
#include "shell/valueprinters.h"
#include "shell/vuncode.h"
#include "shell/vunsh.h"
#include "values/foldervalue.h"
#include "values/preferencevalue.h"
#include "values/stringvalues.h"
#include "values/valuemakers.h"
#include "values/wordvalues.h"

namespace {

// Room of the profiling stack.
constexpr int kProfileRoom = 2000;

// The text of a string value; an empty stack, a null entry or any other
// value is compiled code out of order.
const VunString& directoryText(Value* v) {
    if (v == nullptr || v->type() != VTString) throw EAssert();
    return static_cast<StringValue*>(v)->text();
}

// Changes to the directory `dir` names and releases it; false after the
// message.
bool changeDirectory(Interpreter& I, Value* dir) {
    ValueRef held = ValueRef::adopt(dir);
    const VunString& path = directoryText(dir);
    if (I.shell == nullptr || !I.shell->chDir(path)) {
        return I.vun_wrer("Unable to change directory to %s\n", path.cs());
    }
    return true;
}

// The value a profiled call is made on: the entry just below the innermost
// argument marker, resolved. A resolution that nothing holds would not
// outlive the call, so the entry itself stands for it then.
Value* profiledFunction(Interpreter& I) {
    VunStack<Value*>* stack = I.valueStack;
    for (int i = stack->count - 1; i > 0; --i) {
        Value* v = stack->items[i];
        if (!isArgMarker(v)) continue;
        Value* entry = stack->items[i - 1];
        Value* resolved = entry->getValue(&I);
        if (resolved != nullptr && resolved->refCount() > 0) return resolved;
        dropTemporary(resolved, entry);
        return entry;
    }
    throw EAssert();
}

timeval now() {
    timeval t;
    gettimeofday(&t, nullptr);
    return t;
}

}  // namespace

int Interpreter::runScriptOp(int opCode, int& pc) {
    ValueRef name = ValueRef::adopt(pop());
    if (name->type() != VTString) return vun_wrer("can not call '%s'\n", name->Type(0).cs());
    const VunString& path = static_cast<StringValue*>(name.get())->text();
    if (runScriptFile == nullptr) return vun_wrer("can not call '%s'\n", path.cs());
    const int savedPc = pc;
    const int status = runScriptFile(this, path.cs(), opCode == OcRunScriptLocal, false, true);
    // Whatever the script did with the program counter, the run goes on
    // after the call.
    pc = savedPc;
    cursor = pc >= 0 && pc < code->size() ? &code->items[pc] : nullptr;
    return status == 0;
}

int Interpreter::scriptOp(int opCode, int& pc) {
    switch (opCode) {
    case OcRunScript:
    case OcRunScriptLocal: return runScriptOp(opCode, pc);
    case OcChDir:
        if (valueStack->count == 0) throw EAssert();
        return changeDirectory(*this, pop());
    case OcPushDir: {
        // The stack owns the new string's one reference.
        if (dirStack->count >= dirStack->capacity) throw EStackOverflow();
        Value* dir = makeStringValue(shell != nullptr ? shell->currentDir : VunString(""));
        dir->addRef();
        dirStack->push(dir);
        return 1;
    }
    case OcPopDir:
        if (dirStack->count == 0) throw EAssert();
        return changeDirectory(*this, dirStack->pop());
    case OcPrefHolder: {
        ValueRef holder = ValueRef::adopt(pop());
        Value* held = holder->getValue(this);
        auto* named = dynamic_cast<VunObjectValue*>(holder.get());
        if (held != nullptr && held->type() == VTPreference && !held->isPreferenceInstance() &&
            named != nullptr) {
            static_cast<PreferenceValue*>(held)->setClassHolder(named);
        }
        dropTemporary(held, holder.get());
        return 1;
    }
    case OcSetFolder: {
        ValueRef folder = ValueRef::adopt(pop());
        if (folder->type() != VTFolder || shell == nullptr) throw EAssert();
        // The folder stays held by the instruction that pushed it and by its
        // parent's table; the shell refers to it without a count, as it does
        // to the root.
        shell->currentFolder = static_cast<FolderValue*>(folder.get());
        return 1;
    }
    case OcProfileStart: {
        if (profileStack == nullptr) profileStack = new VunStack<ProfileEntry>(kProfileRoom);
        Value* function = profiledFunction(*this);
        const timeval start = now();
        profileStack->push({function, start.tv_sec, start.tv_usec});
        return 1;
    }
    case OcProfileEnd: {
        const timeval end = now();
        if (profileStack == nullptr || profileStack->count == 0) throw EAssert();
        const ProfileEntry entry = profileStack->pop();
        const long elapsed =
            (end.tv_sec - entry.seconds) * 1000 + (end.tv_usec - entry.microseconds) / 1000;
        const VunString caller = callStack->count > 0 && callStack->top() != nullptr
                                     ? func_name(callStack->top())
                                     : VunString("");
        add_profile_info(func_name(entry.value), elapsed, caller);
        return 1;
    }
    case OcNop147:
    case OcNop148: return 1;
    default: return vun_wrer("illegal instruction code %d\n", opCode);
    }
}
