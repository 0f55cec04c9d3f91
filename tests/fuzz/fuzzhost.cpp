// The confined shell of the fuzz targets.
#include "tests/fuzz/fuzzhost.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/confine.h"
#include "base/hooks.h"
#include "base/misc.h"
#include "base/vunmessages.h"
#include "base/vunsignal.h"
#include "module/cluster/vuncluster.h"
#include "shell/interpreter.h"
#include "shell/runbuffer.h"
#include "shell/vuncode.h"
#include "shell/vuninit.h"
#include "shell/vunsh.h"
#include "Test/unittests.h"
#include "values/vunobjects.h"
#include "values/vunobjectvalue.h"

// Under the address sanitizer one allocation may take at most 64 MiB, and
// a refused one answers null, which the string and container layers turn
// into std::bad_alloc and the interpreter into "out of memory". A script may
// rightly ask for a text of gigabytes (a repeat count of 10^14); with the
// cap such an input ends in that error at once instead of stopping the
// fuzzer as out of memory or too slow.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "allocator_may_return_null=1:max_allocation_size_mb=64";
}

// The program's own check of large blocks is given the same cap, so that a
// block it checks before taking it (an array of a range, a collection of n
// items) is refused with "out of memory" rather than by the sanitizer's
// allocator, which ends the process on a refused `new`. Read on first use,
// after this is set.
[[maybe_unused]] const bool kBlockCapSet = ::setenv("VUN_MAX_BLOCK_MB", "64", 0) == 0;

// An undefined-behaviour report shows where it happened, not only the line.
extern "C" __attribute__((visibility("default"), used)) const char* __ubsan_default_options() {
    return "print_stacktrace=1";
}

// The sanitizers' count of heap bytes in use; absent from a plain build.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace fuzzhost {
namespace {

struct Host {
    std::string root;  // the private folder
    VUNShell* shell = nullptr;
    int baseNames = 0;  // entries of the global table after start-up
    int inputs = 0;     // inputs served by this shell
};

void dropOutput(const char*, size_t) {}
void noFlush() {}

// A new private folder under TMPDIR (or /tmp); the process ends when none
// can be made, as no input may run unconfined.
std::string makeRoot() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vunfuzz.XXXXXX";
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    if (::mkdtemp(path.data()) == nullptr) {
        std::perror("fuzz host: mkdtemp");
        std::abort();
    }
    return std::string(path.data());
}

// The shell registers the clustering module as the programs do, so that
// inputs reach the cluster class and its packets.
void fuzzModules(VUNShell* shell) { InitClusterModule(shell); }
const VunBuild kFuzzBuild = {"vunfuzz", "", nullptr, fuzzModules, selfTestHandler};

void makeShell(Host& host) {
    static char program[] = "vunfuzz";
    static char noStartup[] = "-n";
    static char* argv[] = {program, noStartup, nullptr};
    VunInit();
    Current_Build = &kFuzzBuild;
    host.shell = new VUNShell(2, argv, true, false);
    if (std::getenv("VUN_FUZZ_SHOW") == nullptr) {
        VunHooks& hooks = vunHooks();
        hooks.outWrite = dropOutput;
        hooks.outFlush = noFlush;
    }
    host.baseNames = host.shell->objects->count;
    host.inputs = 0;
}

void dropShell(Host& host) {
    delete host.shell;
    host.shell = nullptr;
    VunDone();
}

Host& host() {
    static Host* made = [] {
        auto* h = new Host;
        h->root = makeRoot();
        // The private folder goes with the process.
        std::atexit([] { std::filesystem::remove_all(host().root); });
        setenv("HOME", h->root.c_str(), 1);
        setenv("TMPDIR", h->root.c_str(), 1);
        if (::chdir(h->root.c_str()) != 0) std::abort();
        confineProcess(h->root.c_str());
        static char name[] = "vunfuzz";
        static char* args[] = {name, nullptr};
        set_vun_signal_handler(1, args);
        makeShell(*h);
        return h;
    }();
    return *made;
}

// Removes the global names an input added, newest first.
void dropNewNames(Host& h) {
    IndexedVunObjects* table = h.shell->objects;
    std::vector<std::string> names;
    for (int i = table->count - 1; i >= h.baseNames; --i) {
        VunObjectValue* object = table->atObj(i);
        if (object != nullptr && !object->name.isEmpty()) names.emplace_back(object->name.cs());
    }
    for (const std::string& name : names) {
        if (table->atObj(name.c_str(), false) != nullptr)
            table->remove(name.c_str(), h.shell->interpreter, 0);
    }
}

// Heap bytes in use: the sanitizer's count, else the C library's.
size_t heapInUse() {
    if (__sanitizer_get_current_allocated_bytes != nullptr)
        return __sanitizer_get_current_allocated_bytes();
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

}  // namespace

VUNShell& shell() { return *host().shell; }
Interpreter& interpreter() { return *host().shell->interpreter; }

namespace {

// A run of one input under the operation budget.
void startBudget(Interpreter& interp) {
    interp.opBudget = kOperationBudget;
    interp.stepMode |= Interpreter::kStepBudget;
}

// What one input's run leaves behind goes: the flags, the instruction
// position, what its stacks still hold, the current folder and the global
// names it made. A run that `quit` or the budget stopped ends with values
// on the stacks and with the position after the stopping call (`quit`
// leaves -1 + 1, naming the code list's first instruction), which the next
// input's built-ins would otherwise read as their own.
void resetAfterRun(Host& h) {
    Interpreter& interp = *h.shell->interpreter;
    interp.stepMode &= static_cast<unsigned char>(~Interpreter::kStepBudget);
    interp.resetAfterOverflow();
    interp.pc = -1;
    interp.cursor = nullptr;
    interp.stopFlag = 0;
    QuitShell = 0;
    sigQuit = 0;
    h.shell->exitStatus = 0;
    if (::chdir(h.root.c_str()) != 0) std::abort();
    h.shell->currentFolder = h.shell->rootFolder;
    dropNewNames(h);
}

bool& readerSaid() {
    static bool said = false;
    return said;
}

void noteOutput(const char*, size_t n) {
    if (n > 0) readerSaid() = true;
}

}  // namespace

void runScript(const uint8_t* data, size_t size) {
    Host& h = host();
    Interpreter& interp = *h.shell->interpreter;
    startBudget(interp);
    static char name[] = "fuzz";
    char* text = _newStr(reinterpret_cast<const char*>(data), static_cast<int>(size));
    // Shown as the programs run a script: a bare expression statement's
    // value is shown (and the output dropped), not left on the value stack.
    h.shell->runBuffer(&interp, nullptr, name, text, -1, 1, nullptr);
    resetAfterRun(h);
}

int runCodeImage(const uint8_t* data, size_t size, bool& said) {
    Host& h = host();
    VunHooks& hooks = vunHooks();
    void (*const output)(const char*, size_t) = hooks.outWrite;
    readerSaid() = false;
    // A message counts when it was issued, even if an earlier input's run
    // left the error switch off or collected its errors in a try block.
    const unsigned long reportedBefore = vunErrorsReported();
    hooks.outWrite = noteOutput;
    const int first = h.shell->code->size();
    const int result =
        h.shell->code->read(reinterpret_cast<const char*>(data), static_cast<int>(size), '7',
                            h.shell->rootFolder, nullptr, true);
    hooks.outWrite = output;
    said = readerSaid() || vunErrorsReported() != reportedBefore;
    if (result > 0) {
        startBudget(*h.shell->interpreter);
        runLoadedCode(*h.shell, first);
    }
    resetAfterRun(h);
    return result;
}

void endInput() {
    Host& h = host();
    if (++h.inputs < kInputsPerShell && heapInUse() < kHeapPerShell) return;
    dropShell(h);
    makeShell(h);
}

}  // namespace fuzzhost
