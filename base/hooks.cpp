// Default hooks: the base library alone, writing to the standard streams.
#include "base/hooks.h"

#include <cstdio>

namespace {

// Holds one process-wide table of function pointers, which starts as a copy of the stand-alone
// defaults. vunHooks hands it out by reference, and the vunOut and vunSwitchOn wrappers read it at
// each call, so a newly written field takes effect at once.
int defaultErrorWriter(const void*, const char* format, va_list args) {
    std::vfprintf(stderr, format, args);
    std::fflush(stderr);
    return 0;
}

void defaultOutWrite(const char* bytes, size_t length) { std::fwrite(bytes, 1, length, stdout); }

void defaultOutFlush() { std::fflush(stdout); }

bool defaultSwitchOn(ShellSwitch which) { return which != ShellSwitch::Bug; }

int defaultRandomSeed() { return 0; }

// Leaves `*bytes` unset, so a caller must test the count before using the pointer.
size_t defaultOutPending(const char**) { return 0; }

bool defaultCrashView(CrashView&) { return false; }

// The entries follow the field order of VunHooks; later fields take the initialisers in their
// declarations.
const VunHooks kDefaultHooks = {
    defaultErrorWriter, defaultOutWrite,   defaultOutFlush,  defaultSwitchOn,
    defaultRandomSeed,  defaultOutPending, defaultCrashView,
};

VunHooks installedHooks = kDefaultHooks;

// While script errors are muted: the writer that says nothing, and the one
// it stands in for.
int silentErrorWriter(const void*, const char*, va_list) { return 0; }
int (*mutedWriter)(const void*, const char*, va_list) = nullptr;
bool errorsMuted = false;

}  // namespace

bool defaultMuteErrors(bool on) {
    const bool was = errorsMuted;
    // A repeated mute saves nothing, or the silent writer would replace the real one in
    // `mutedWriter`. Unmuting leaves alone a writer installed meanwhile. Nested callers pass the
    // returned state back to restore it.
    if (on && !errorsMuted) {
        mutedWriter = installedHooks.errorWriter;
        installedHooks.errorWriter = silentErrorWriter;
    } else if (!on && errorsMuted && installedHooks.errorWriter == silentErrorWriter) {
        installedHooks.errorWriter = mutedWriter;
    }
    errorsMuted = on;
    return was;
}

VunHooks& vunHooks() { return installedHooks; }

const VunHooks& defaultVunHooks() { return kDefaultHooks; }

HooksGuard::HooksGuard() : saved_(installedHooks) {}

HooksGuard::~HooksGuard() { installedHooks = saved_; }

void vunOutWrite(const char* bytes, size_t length) { installedHooks.outWrite(bytes, length); }

void vunOutFlush() { installedHooks.outFlush(); }

bool vunSwitchOn(ShellSwitch which) { return installedHooks.switchOn(which); }
