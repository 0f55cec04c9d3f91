// The confined shell of the fuzz targets.
#include "tests/fuzz/fuzzhost.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <typeinfo>
#include <vector>

#include "arrays/datevalues.h"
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
#include "values/functionvalues.h"
#include "values/intvalues.h"
#include "values/realvalues.h"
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
// The leak sanitizer's check on demand (nonzero when it reported a leak);
// absent from a plain build.
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

namespace fuzzhost {
namespace {

struct Host {
    std::string root;  // the private folder
    VUNShell* shell = nullptr;
    int baseNames = 0;  // entries of the global table after start-up
    // Those entries, in address order: a built-in the catalogue makes at
    // its first use takes its place among them and moves the later ones
    // past `baseNames`.
    std::vector<const VunObjectValue*> startObjects;
    int inputs = 0;  // inputs served by this shell
    // With VUN_FUZZ_LEAKS set, the folder the inputs of a shell that lost
    // memory are written to, and those inputs; else empty.
    std::string leakFolder;
    std::vector<std::string> served;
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
    IndexedVunObjects* table = host.shell->objects;
    host.baseNames = table->count;
    host.startObjects.clear();
    for (int i = 0; i < table->count; ++i) host.startObjects.push_back(table->atObj(i));
    std::sort(host.startObjects.begin(), host.startObjects.end());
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
        // Named from the folder the process started in.
        if (const char* folder = std::getenv("VUN_FUZZ_LEAKS"))
            h->leakFolder = std::filesystem::absolute(folder).string();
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
        // The live shell goes before the leak check at the process's end,
        // as the programs delete theirs before they return: what it owns
        // is then freed, and what the check still finds was lost by the
        // inputs, not kept by the host. Handlers run in the reverse order
        // of their registration and static objects go in the reverse
        // order of their making, so the value pools are made first: they
        // must outlive the shell whose values use their blocks.
        IntList();
        RealList();
        DateList();
        std::atexit([] {
            Host& made = host();
            if (made.shell != nullptr) dropShell(made);
        });
        return h;
    }();
    return *made;
}

// A built-in function or command the catalogue made at its first use (of
// these two classes themselves; a script makes neither).
bool madeByCatalogue(const VunObjectValue* object) {
    const std::type_info& kind = typeid(*object);
    return kind == typeid(BuildFunctionValue) || kind == typeid(CommandValue);
}

// Removes the global names an input added, newest first: the entries past
// the start-up count that are neither start-up entries moved there nor
// built-ins made at their first use, which belong to the shell.
void dropNewNames(Host& h) {
    IndexedVunObjects* table = h.shell->objects;
    std::vector<std::string> names;
    for (int i = table->count - 1; i >= h.baseNames; --i) {
        VunObjectValue* object = table->atObj(i);
        if (object == nullptr || object->name.isEmpty() || madeByCatalogue(object) ||
            std::binary_search(h.startObjects.begin(), h.startObjects.end(), object))
            continue;
        names.emplace_back(object->name.cs());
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

// With a leak folder, the input is kept until its shell goes.
void noteInput(Host& h, const uint8_t* data, size_t size) {
    if (!h.leakFolder.empty()) h.served.emplace_back(reinterpret_cast<const char*>(data), size);
}

// With a leak folder, once a shell has gone: a leak check, which sees only
// what the inputs lost, as nothing of the shell is left. After a report the
// inputs that shell served are written to the folder, in order
// (input-0000, ...), and the process ends: replaying them names the leak.
void checkLeaks(Host& h) {
    if (h.leakFolder.empty()) return;
    std::vector<std::string> inputs;
    inputs.swap(h.served);
    if (__lsan_do_recoverable_leak_check == nullptr || __lsan_do_recoverable_leak_check() == 0)
        return;
    std::filesystem::create_directories(h.leakFolder);
    for (size_t i = 0; i < inputs.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/input-%04zu", i);
        if (FILE* out = std::fopen((h.leakFolder + name).c_str(), "wb")) {
            std::fwrite(inputs[i].data(), 1, inputs[i].size(), out);
            std::fclose(out);
        }
    }
    std::fprintf(stderr, "fuzz host: a shell lost memory; its %zu inputs are in %s\n",
                 inputs.size(), h.leakFolder.c_str());
    std::abort();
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
    noteInput(h, data, size);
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
    noteInput(h, data, size);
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
    checkLeaks(h);
    makeShell(h);
}

}  // namespace fuzzhost
