// Fuzz target of the compiled-code reader: the bytes are a whole code image
// (magic included) read with version '7' into a fresh shell, which is thrown
// away afterwards, so every input starts from the same state. A refusal
// must say why: a read that gives 0 without a message is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/hooks.h"
#include "shell/interpreter.h"
#include "shell/sessionhooks.h"
#include "shell/vuncode.h"
#include "shell/vunsh.h"
#include "values/valuemakers.h"
#include "values/vunobjects.h"

namespace {

std::string& captured() {
    static std::string text;
    return text;
}

// What a shell needs of the hooks while it reads code, installed once.
void installReaderHooks(VunHooks& hooks) {
    hooks.outWrite = [](const char* bytes, size_t n) { captured().append(bytes, n); };
    hooks.outFlush = [] {};
    installSessionHooks(hooks);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        InitLogicalValues();
        return true;
    }();
    (void)ready;
    if (size > (1u << 24)) return 0;
    const HooksGuard guard;
    VUNShell shell;
    shell.interpreter->makeCurrent();
    installReaderHooks(vunHooks());
    shell.objects->addDefObjects(nullptr, nullptr);
    captured().clear();
    const int result = shell.code->read(reinterpret_cast<const char*>(data),
                                        static_cast<int>(size), '7', shell.rootFolder, nullptr,
                                        false);
    if (result == 0 && captured().empty()) std::abort();
    if (result != 0 && (result < 6 || result > static_cast<int>(size))) std::abort();
    return 0;
}
