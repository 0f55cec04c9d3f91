// The run-buffer routine through which every script text runs (command
// strings, the start-up script, script files, standard input, typed lines,
// statements made at run time), the compile of a text without a run, and
// the run of appended code shared with compiled-code files.
#include "shell/runbuffer.h"

#include <memory>

#include "base/vunsignal.h"
#include "language/parser.h"
#include "shell/interpreter.h"
#include "shell/sources.h"
#include "shell/vuncode.h"
#include "shell/vunsh.h"
#include "values/rwords.h"
#include "values/vunobjects.h"

namespace {

// Buffers now running inside one another.
int bufferNesting = 0;

// Counts one buffer for as long as it runs. The outermost buffer clears the
// interrupt flag: an interrupt ends the buffer it arrived in at every
// nesting level, and the next buffer typed or read runs normally.
class BufferNesting {
public:
    BufferNesting() {
        if (bufferNesting++ == 0) sigQuit = 0;
    }
    ~BufferNesting() { --bufferNesting; }
    BufferNesting(const BufferNesting&) = delete;
    BufferNesting& operator=(const BufferNesting&) = delete;
};

// Sets the compiler's folder text to `folder` (when given) for as long as
// it lives, then puts the old text back.
class FolderText {
public:
    FolderText(Parser& parser, const char* folder) : parser_(parser), saved_(parser.scriptDir) {
        if (folder != nullptr) parser_.scriptDir = folder;
    }
    ~FolderText() { parser_.scriptDir = saved_; }
    FolderText(const FolderText&) = delete;
    FolderText& operator=(const FolderText&) = delete;

private:
    Parser& parser_;
    VunString saved_;
};

// A new source {text, name} in the shell's source list, which takes over
// `text`.
Source* addSource(VUNShell& shell, const char* name, char* text) {
    auto* source = new Source(text, VunString(name));
    shell.sources->Insert(source);
    return source;
}

// The compiler of one buffer: `given` retargeted to `source`, else a new
// one that `owned` keeps until the buffer ends.
Parser& bufferCompiler(VUNShell& shell, Parser* given, Source* source,
                       std::unique_ptr<Parser>& owned) {
    if (given != nullptr) {
        given->Reset(source, shell.sources, shell.code, shell.objects);
        return *given;
    }
    owned = std::make_unique<Parser>(source, shell.sources, shell.code, shell.objects, false);
    return *owned;
}

// The compile status of a failed compile; a failure that named no status
// counts as a syntax error.
int failedStatus(const Parser& parser) {
    return parser.status != EvalNone ? static_cast<int>(parser.status) : EvalReported;
}

}  // namespace

RunOutcome runAppendedCode(VUNShell& shell, int first) {
    Interpreter& interp = *shell.interpreter;
    const Interpreter::StackMarks marks = interp.stackMarks();
    int pcOut = -1;
    RunOutcome outcome;
    try {
        outcome = interp.runSubCode(first, -1, pcOut) != 0 ? RunOutcome::Ended : RunOutcome::Failed;
        // A run stopped on the way (quit, an interrupt, the end of an
        // operation budget) returns from wherever it was: the contexts of
        // the calls it was in and the operands of its unfinished
        // expressions go, as a finished run leaves them, so that a later
        // `this` finds no instance and nothing stays held.
        if (interp.stopFlag != 0 || sigQuit != 0) interp.resetAfterOverflow(marks);
    } catch (const EStackOverflow&) {
        interp.resetAfterOverflow(marks);
        interp.vun_wrer("stack overflow\n");
        // The run is abandoned as a failing instruction abandons it: only
        // "quit" has more to do, and a try block cannot catch an overflow.
        if (interp.errorActionSetting() == Interpreter::kActionQuit) interp.stopFlag = 1;
        outcome = RunOutcome::StackOverflow;
    }
    QuitShell = interp.stopFlag;
    return outcome;
}

int runLoadedCode(VUNShell& shell, int first) {
    shell.exitStatus = 0;
    const RunOutcome outcome = runAppendedCode(shell, first);
    if (outcome == RunOutcome::Ended) return 0;
    shell.exitStatus = 1;
    return outcome == RunOutcome::Failed ? 1 : kStatusStackOverflow;
}

int std_run_buffer_routine(Interpreter* interp, Parser* parser, char* name, char* text, int,
                           int show, char* folder) {
    const BufferNesting nesting;
    VUNShell& shell = *interp->shell;
    interp->cursor = nullptr;
    shell.parseStatus = 0;
    shell.exitStatus = 0;
    if (text == nullptr) return 0;

    Source* source = addSource(shell, name, text);
    std::unique_ptr<Parser> owned;
    Parser& compiler = bufferCompiler(shell, parser, source, owned);
    compiler.showFlag = show != 0;
    compiler.strict = shell.strict();

    const int before = shell.code->size();
    int first = before;
    bool compiled;
    {
        const FolderText folderText(compiler, folder);
        // The text's code ends with an end of text: a run of it stops there
        // and does not go on into the code of buffers run inside it, which
        // is appended after it.
        compiled = compiler.parse(first, 1) != 0;
    }
    const int status = compiled ? static_cast<int>(compiler.status) : failedStatus(compiler);
    if (!compiled && !isOpenCode(status)) {
        // The compiler has shown the message with its position.
        QuitShell = interp->errorActionSetting() == Interpreter::kActionQuit ? 1 : 0;
        shell.exitStatus = 1;
        return status;
    }

    shell.parseStatus = status;
    shell.openLevel = compiler.openDepth;
    RunOutcome outcome = RunOutcome::Ended;
    if (isOpenCode(status)) {
        // An unfinished statement: the prompt keeps its text and compiles it
        // again once it is complete.
        shell.code->truncate(before);
    } else {
        outcome = runAppendedCode(shell, first);
    }

    if (outcome == RunOutcome::StackOverflow) {
        shell.exitStatus = 1;
        return kStatusStackOverflow;
    }
    if (isOpenCode(status) || outcome == RunOutcome::Failed) {
        if (shell.parseStatus == 0) shell.parseStatus = 1;
        shell.exitStatus = 1;
    } else if (shell.parseStatus != 0) {
        shell.exitStatus = 1;
    }
    return shell.parseStatus;
}

int VUNShell::runBuffer(Interpreter* interp, Parser* parser, char* name, char* text, int unused,
                        int show, char* folder) {
    if (interp == nullptr) interp = interpreter;
    const auto routine = interp->runBuffer != nullptr ? interp->runBuffer : std_run_buffer_routine;
    return routine(interp, parser, name, text, unused, show, folder);
}

int VUNShell::compileBuffer(const char* name, char* text, bool announce) {
    parseStatus = 0;
    if (text == nullptr) return 0;
    Source* source = addSource(*this, name, text);
    Parser compiler(source, sources, code, objects, false);
    compiler.loadReport = announce;
    compiler.strict = strict();
    int first = 0;
    return compiler.parse(first, 0) != 0 ? static_cast<int>(compiler.status)
                                         : failedStatus(compiler);
}
