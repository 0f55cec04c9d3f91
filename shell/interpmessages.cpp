// The interpreter's message writers: the script error writer `vwrer` with
// its decorations (template, source position, try-block collection) and the
// gated one-line writers, plus the hooks that route the base library's
// writers through the running interpreter.
#include "shell/interpreter.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/exceptions.h"
#include "base/hooks.h"
#include "base/memlimits.h"
#include "base/secretmask.h"
#include "language/parser.h"
#include "shell/lineeditor.h"
#include "shell/sources.h"
#include "shell/vunio.h"
#include "shell/vuncode.h"
#include "values/intvalues.h"
#include "values/stringvalues.h"
#include "values/valuemakers.h"
#include "values/vunobjects.h"

namespace {

const char* const kDefaultErrorFormat = " Error> %s (%F:%L)";

// The characters a formatter result `n` left in a buffer of `size` bytes:
// the text is cut to fit; an encoding error leaves none.
int keptLength(int n, int size) {
    if (n < 0) return 0;
    return n < size ? n : size - 1;
}

// `tmpl` with its first "%s" replaced by `message` and each "%%" by "%".
// The template is script data, never a printf format: any other '%' stays
// as it is, so no directive can read an argument that was not given. The
// line is cut to `room` - 1 characters.
VunString fillErrorTemplate(const VunString& tmpl, const char* message, int room) {
    std::string line;
    const char* t = tmpl.cs();
    const int length = tmpl.length();
    bool filled = false;
    for (int i = 0; i < length; ++i) {
        const bool directive = t[i] == '%' && i + 1 < length;
        if (directive && t[i + 1] == '%') {
            line += '%';
            ++i;
        } else if (directive && t[i + 1] == 's' && !filled) {
            line += message;
            filled = true;
            ++i;
        } else {
            line += t[i];
        }
    }
    if (line.size() > static_cast<size_t>(room - 1)) line.resize(static_cast<size_t>(room - 1));
    return VunString(line.data(), static_cast<int>(line.size()));
}

// The hooks that follow `Current_Interpreter`, with the base defaults when
// no interpreter runs.
int interpreterErrorWriter(const void* instr, const char* format, va_list args) {
    if (Current_Interpreter == nullptr) return defaultVunHooks().errorWriter(instr, format, args);
    return static_cast<int>(
        Current_Interpreter->vwrer(static_cast<const VunInstr*>(instr), format, args));
}

bool interpreterMuteErrors(bool on) {
    if (Current_Interpreter == nullptr) return defaultMuteErrors(on);
    const bool was = Current_Interpreter->muteErrors != 0;
    Current_Interpreter->muteErrors = on ? 1 : 0;
    return was;
}

bool interpreterSwitchOn(ShellSwitch which) {
    if (Current_Interpreter == nullptr) return defaultVunHooks().switchOn(which);
    return Current_Interpreter->isSwitchOn(which);
}

}  // namespace

void Interpreter::makeCurrent() {
    Current_Interpreter = this;
    VunHooks& hooks = vunHooks();
    hooks.errorWriter = interpreterErrorWriter;
    hooks.switchOn = interpreterSwitchOn;
    hooks.muteErrors = interpreterMuteErrors;
    installConsoleHooks(hooks);
    installCallHooks(hooks);
    installAskHook(hooks);
    hooks.constantFieldInitialisers = [](void* interp, int from, int to, void* instance) {
        return static_cast<Interpreter*>(interp)->constantFieldInitialisers(
                   from, to, static_cast<Value*>(instance))
                   ? 1
                   : 0;
    };
    hooks.initProfileInfo = [](void* interp) {
        static_cast<Interpreter*>(interp)->init_profile_info();
    };
}

// ---- settings ----

Value* Interpreter::settingValue(const char* path) {
    if (objects == nullptr) return nullptr;
    VunObjectValue* variable = objects->existObject(path, true);
    return variable != nullptr ? variable->getValue(this) : nullptr;
}

bool Interpreter::isSwitchOn(ShellSwitch which) {
    if (which == ShellSwitch::Error) {
        const Value* v = settingValue("shell.error");
        return v == nullptr || v == sharedLogical(true);
    }
    const char* const path = which == ShellSwitch::Warn   ? "shell.warn"
                             : which == ShellSwitch::Info ? "shell.info"
                                                          : "shell.bug";
    const Value* v = settingValue(path);
    if (v == nullptr) return which != ShellSwitch::Bug;
    // A switch a script set to something other than a logical counts by
    // its integer payload; a value without one is off.
    if (v->type() != VTInteger && v->type() != VTLogical) return false;
    return integerOperand(v) != 0;
}

void Interpreter::collectError(const VunString& line) {
    if (objects == nullptr) return;
    VunObjectValue* variable = objects->existObject("error.message", true);
    if (variable == nullptr) return;
    Value* v = variable->getValue(this);
    const bool isString = v != nullptr && v->type() == VTString;
    // A string no one else holds grows in place (so a loop of failures
    // costs linear time, not a copy of the whole text per message); a
    // shared one is replaced, so that a copy a script took keeps its text.
    if (isString && v->refCount() <= 1) {
        static_cast<StringValue*>(v)->appendText(line);
        return;
    }
    const VunString before = isString ? static_cast<StringValue*>(v)->text() : VunString("");
    Value* grown = makeStringValue(before + line);
    grown->addRef();
    variable->setValue(grown, this);
    grown->release();
}

// ---- error writer ----

void Interpreter::errorLocation(VunString& file, int& line, const VunInstr* instr) const {
    line = -1;
    file = "";
    if (instr == nullptr) {
        if (cursor == nullptr || pc == -1) return;
        instr = static_cast<const VunInstr*>(*cursor);
    }
    if (instr == nullptr || instr->source == nullptr) return;
    // Typed and piped text has no position worth showing.
    if (std::strcmp(instr->source->name.cs(), "stdin") == 0) return;
    file = instr->source->name;
    line = instr->line + 1;
}

long Interpreter::vwrer(const VunInstr* instr, const char* format, va_list args, bool showInTry) {
    if (muteErrors) return 0;
    const Value* formatValue = settingValue("error.format");
    VunString tmpl = formatValue != nullptr && formatValue->type() == VTString
                         ? static_cast<const StringValue*>(formatValue)->text()
                         : VunString(kDefaultErrorFormat);
    VunString file;
    int line = -1;
    errorLocation(file, line, instr);
    set_file_line(tmpl, file.cs(), line);

    char message[kErrorRoom];
    int length = keptLength(std::vsnprintf(message, sizeof message, format, args), kErrorRoom);
    if (length > 0 && message[length - 1] == '\n') --length;
    message[length] = '\0';

    const VunString shown = maskSecrets(VunString(message, length));
    VunString decorated = fillErrorTemplate(tmpl, shown.cs(), kErrorRoom);
    if (decorated.length() == 0 || decorated.cs()[decorated.length() - 1] != '\n')
        decorated += "\n";
    if (inTryBlock()) {
        collectError(decorated);
        // A failure that ends the run skips the onError branch of a try
        // block only when the block is in that run; a try block around the
        // call of the function that ends takes the failed call as any other.
        const VunInstr* at = code != nullptr && pc < code->size() ? code->at(pc) : nullptr;
        if (!showInTry || at == nullptr || at->tryAddr == kNoAddr) return 0;
    }
    if (countScriptErrors) scriptErrorReported = true;
    if (isSwitchOn(ShellSwitch::Error)) {
        vunOutWrite(decorated.cs(), static_cast<size_t>(decorated.length()));
        vunOutFlush();
    }
    return 0;
}

int Interpreter::iwrer(const VunInstr* instr, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vwrer(instr, format, args);
    va_end(args);
    return 0;
}

int Interpreter::vun_wrer(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vwrer(nullptr, format, args);
    va_end(args);
    return 0;
}

int Interpreter::runEndingError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vwrer(nullptr, format, args, true);
    va_end(args);
    return 0;
}

void Interpreter::outOfMemory(Value* function) {
    releaseMemoryReserve();
    try {
        if (function != nullptr)
            vun_wrer("out of memory in '%s()'\n", function->obj_name(false).cs());
        else
            vun_wrer("out of memory\n");
    } catch (const std::bad_alloc&) {
        static const char kLine[] = " Error> out of memory\n";
        (void)!::write(2, kLine, sizeof kLine - 1);
    } catch (const EOutOfMemory&) {
        static const char kLine[] = " Error> out of memory\n";
        (void)!::write(2, kLine, sizeof kLine - 1);
    }
    restoreMemoryReserve();
}

// ---- one-line writers ----

bool Interpreter::writeNote(ShellSwitch which, const char* prefix, const char* format,
                            va_list args) {
    if (!isSwitchOn(which)) return true;
    char buf[kNoteRoom];
    const int length = keptLength(std::vsnprintf(buf, sizeof buf, format, args), kNoteRoom);
    vunOutWrite(prefix, std::strlen(prefix));
    if (length > 0) vunOutWrite(buf, static_cast<size_t>(length));
    vunOutFlush();
    return true;
}

bool Interpreter::warn(const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeNote(ShellSwitch::Warn, " Warning> ", format, args);
    va_end(args);
    return true;
}

bool Interpreter::wrin(const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeNote(ShellSwitch::Info, " Info> ", format, args);
    va_end(args);
    return true;
}

bool Interpreter::wrbug(const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeNote(ShellSwitch::Bug, " Bug> ", format, args);
    va_end(args);
    return true;
}
