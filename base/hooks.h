// The hooks through which the base library reaches the interpreter and the
// shell. The base library may be used without either: every hook has a
// default that works alone, the shell installs its own at start-up, and
// tests install fakes (HooksGuard puts the previous ones back).
#pragma once

#include <cstdarg>
#include <cstddef>

// The on/off system variables that the message writers consult at every call.
enum class ShellSwitch { Error, Warn, Info, Bug };

struct VunHooks {
    // The running interpreter's script error writer: formats `format` with
    // `args`, adds the source position of `instr` (an instruction of the
    // interpreter, null for the current one) and writes it. Returns 0.
    // Default: the formatted text on standard error.
    int (*errorWriter)(const void* instr, const char* format, va_list args);

    // The session output stream (`vunout`): append bytes, and push them out.
    // Default: standard output.
    void (*outWrite)(const char* bytes, size_t length);
    void (*outFlush)();

    // Current state of a `shell.*` switch. Default: error, warn and info on,
    // bug off.
    bool (*switchOn)(ShellSwitch which);

    // Current integer value of the system variable `randomSeed`. Default: 0.
    int (*randomSeed)();
};

// The installed hooks. Write fields to install; read them to call.
VunHooks& vunHooks();

// The hooks a process starts with.
const VunHooks& defaultVunHooks();

// Saves the installed hooks and restores them when it goes out of scope.
class HooksGuard {
public:
    HooksGuard();
    ~HooksGuard();
    HooksGuard(const HooksGuard&) = delete;
    HooksGuard& operator=(const HooksGuard&) = delete;

private:
    VunHooks saved_;
};

// Convenience wrappers over the installed hooks.
void vunOutWrite(const char* bytes, size_t length);
void vunOutFlush();
bool vunSwitchOn(ShellSwitch which);
