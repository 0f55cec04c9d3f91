// A small program for the signal tests: installs the handlers, sets up a fake
// interpreter view for the crash report, and then takes the signal that the
// scenario named by its first argument asks for. The tests run it with a
// temporary HOME and watch its output, exit status and crash report.
//
//   vunsignal_probe <scenario> [input file] [more arguments...]
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/hooks.h"
#include "base/vunmessages.h"
#include "base/vunsignal.h"

namespace {

const char* inputFile = nullptr;

// ---- Fake views ----------------------------------------------------------------

struct FakeEntry {
    const char* type;
    const char* name;
};
const FakeEntry kStack[] = {{"integer", ""}, {"folder", "root"}};

bool fakeStackEntry(int index, char* type, size_t typeSize, char* name, size_t nameSize) {
    std::snprintf(type, typeSize, "%s", kStack[index].type);
    std::snprintf(name, nameSize, "%s", kStack[index].name);
    return true;
}

bool faultingStackEntry(int, char*, size_t, char*, size_t) {
    raise(SIGSEGV);
    return false;
}

bool hangingStackEntry(int, char*, size_t, char*, size_t) {
    for (;;) pause();
}

const char* const kTypedLines[] = {"x = 1", "y = 2", "z = x / 0"};
const char* const kCallLines[] = {"x = 1", "call(\"job.vun\")"};

const char* typedLine(int index) { return kTypedLines[index]; }

const char* callLine(int index) { return kCallLines[index]; }

// A script named on the command line fails at its second line.
bool scriptView(CrashView& view) {
    view.hasShell = true;
    view.programHome = "/opt/vun";
    view.currentDir = "/home/user";
    view.inputFile = inputFile;
    view.hasInstruction = true;
    view.line = 1;
    view.sourceName = inputFile;
    view.sourceText = "a = 1;\nb = a / 0;\nc = 3;\n";
    view.stackCount = 0;
    return true;
}

// Three lines typed at the prompt, the last one fails.
bool typedView(CrashView& view) {
    view.hasShell = true;
    view.hasInstruction = true;
    view.line = 0;
    view.sourceName = "stdin";
    view.sourceText = "z = x / 0";
    view.stackCount = 2;
    view.stackEntry = fakeStackEntry;
    view.historyCount = 3;
    view.historyLine = typedLine;
    return true;
}

bool callView(CrashView& view) {
    typedView(view);
    view.sourceName = "job.vun";
    view.sourceText = "p = 1;\nq = p / 0;";
    view.line = 1;
    view.historyCount = 2;
    view.historyLine = callLine;
    return true;
}

bool webView(CrashView& view) {
    typedView(view);
    view.webMode = true;
    return true;
}

bool noStackView(CrashView& view) {
    view.stackCount = -1;
    return true;
}

bool faultingView(CrashView& view) {
    typedView(view);
    view.stackEntry = faultingStackEntry;
    return true;
}

bool hangingView(CrashView& view) {
    typedView(view);
    view.stackEntry = hangingStackEntry;
    return true;
}

// ---- Session output with pending bytes -------------------------------------------

const char kPending[] = "pending output";

size_t pendingOutput(const char** bytes) {
    *bytes = kPending;
    return sizeof kPending - 1;
}

bool infoOff(ShellSwitch which) { return which != ShellSwitch::Info && which != ShellSwitch::Bug; }

void say(const std::string& text) {
    if (::write(STDOUT_FILENO, text.data(), text.size()) < 0) _exit(9);
}

// SIGQUIT: the process goes on; the progress routine reports the flag until
// its finish call.
int interruptScenario() {
    vunHooks().switchOn = infoOff;
    raise(SIGQUIT);
    const int flag = sigQuit;
    const int start = vun_rdots("Clustering", 10);
    const int step = vun_rdots(".", 1);
    const int finish = vun_rdots("\n", -1);
    const int after = vun_rdots(".", 2);
    say("alive " + std::to_string(flag) + " " + std::to_string(start) + " " + std::to_string(step) +
        " " + std::to_string(finish) + " " + std::to_string(after) + " " + std::to_string(sigQuit) +
        "\n");
    return 0;
}

volatile int* volatile nowhere = nullptr;

// Runs out of stack long before its depth limit.
int recurse(int depth) {
    if (depth > 1000000) return 0;
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    return recurse(depth + 1) + frame[0];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string scenario = argv[1];
    if (argc > 2) inputFile = argv[2];

    if (scenario == "damaged")
        set_vun_signal_handler(0, argv);
    else if (scenario == "options")
        set_vun_signal_handler(argc, argv, "mysql,int64,fast_alloc");
    else
        set_vun_signal_handler(argc, argv);

    if (scenario == "interrupt") return interruptScenario();
    if (scenario == "quit") raise(SIGINT);
    if (scenario == "quit-pending") {
        vunHooks().outPending = pendingOutput;
        raise(SIGINT);
    }

    if (scenario == "script" || scenario == "crashlog") vunHooks().crashView = scriptView;
    if (scenario == "typed" || scenario == "options") vunHooks().crashView = typedView;
    if (scenario == "call") vunHooks().crashView = callView;
    if (scenario == "web") vunHooks().crashView = webView;
    if (scenario == "nostack") vunHooks().crashView = noStackView;
    if (scenario == "second-fault") vunHooks().crashView = faultingView;
    if (scenario == "hang") vunHooks().crashView = hangingView;

    if (scenario == "signal") raise(argc > 3 ? std::atoi(argv[3]) : SIGSEGV);
    // Signal numbers that are never raised as faults reach the handler directly.
    if (scenario == "handler") vun_exception_handler(argc > 3 ? std::atoi(argv[3]) : 0);
    if (scenario == "bad-access") *nowhere = 1;
    if (scenario == "stack-overflow") return recurse(0);
    raise(SIGSEGV);
    say("still running\n");
    return 0;
}
