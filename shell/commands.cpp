// Handlers of the shell commands that end the run, hand work to the
// operating system or to the user, and check values: quit, unix, clear,
// edit, web, pause and test.
#include "shell/commands.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "arrays/matrixvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/tablevalues.h"
#include "containers/vunmatrix.h"
#include "language/liteparser.h"
#include "shell/commandsupport.h"
#include "shell/interpreter.h"
#include "shell/redirection.h"
#include "shell/system.h"
#include "shell/vunio.h"
#include "shell/vunsh.h"
#include "values/callframe.h"
#include "values/classvalues.h"
#include "values/functionvalues.h"
#include "values/intvalues.h"
#include "values/preferencevalue.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"
#include "values/vunobjects.h"

using namespace cmd;

namespace {

// The text of argument `i`; `fallback` when it is missing or not a string
// (an optional argument left out arrives as the no-value).
VunString textArgument(int n, Value** arguments, int i, const char* fallback, Interpreter* I) {
    if (i >= n) return VunString(fallback);
    Value* v = arguments[i]->getValue(I);
    VunString text = v != nullptr && v->type() == VTString
                         ? static_cast<const StringValue*>(v)->text()
                         : VunString(fallback);
    dropTemporary(v, arguments[i]);
    return text;
}

// Whether argument `i` of a call of `command` was written in the call: an
// optional argument left out arrives as the no-value or as the template's
// default.
bool isGiven(const Value* command, int n, Value** arguments, int i, Interpreter* I) {
    if (i >= n || arguments[i] == I->noValue) return false;
    const auto* builtin = dynamic_cast<const BuildFunctionValue*>(command);
    return builtin == nullptr || !builtin->isDefaultArgument(arguments[i]);
}

// The number of argument `i` as an integer; `fallback` when it is missing or
// not a number.
int integerArgument(int n, Value** arguments, int i, int fallback, Interpreter* I) {
    if (i >= n) return fallback;
    Value* v = arguments[i]->getValue(I);
    int number = fallback;
    if (v != nullptr && isIntegerValue(v))
        number = static_cast<int>(integerOperand(v));
    else if (v != nullptr && isNumericValue(v))
        number = static_cast<int>(numericOperand(v));
    dropTemporary(v, arguments[i]);
    return number;
}

}  // namespace

Value* cmdQuit(int n, Value** arguments, Interpreter* I) {
    // The running code ends after this instruction, and no buffer runs
    // after it.
    I->pc = -1;
    I->stopFlag = 1;
    I->cursor = nullptr;
    QuitShell = 1;

    const VunString message = textArgument(n, arguments, 0, "", I);
    VUNShell* shell = I->shell != nullptr ? I->shell : Current_Shell;
    const bool codeGiven =
        shell != nullptr && isGiven(shell->catalogueRef(ShellRef::QuitCommand), n, arguments, 1, I);
    const int returnValue = integerArgument(n, arguments, 1, 0, I);
    if (!message.isEmpty()) {
        std::fwrite(message.cs(), 1, static_cast<size_t>(message.length()), stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
    if (shell != nullptr) {
        // Without a code of its own, a session in which a script reported
        // an error ends with 1.
        shell->quitCodeGiven = codeGiven;
        shell->exitStatus = returnValue;
        shell->exitStatus = shell->scriptExitStatus();
    }
    return I->noValue;
}

namespace {

// The exit status of a command run through the system shell (the high byte
// of the wait status), 0 to 255.
int exitStatusOf(int waitStatus) { return (waitStatus >> 8) & 0xff; }

}  // namespace

Value* cmdUnix(int n, Value** arguments, Interpreter* I) {
    VunString text;
    if (!gefuar(0, arguments, n, I, "s", &text)) return wrarer("");
    // The command text is the user's own: it runs as written, "$" names
    // expanded.
    VunString command;
    evalString(text.cs(), command, true, I);
    vunout.flushRoutine(vunout.fd);
    const int status = runShellCommand(command.isNull() ? "" : command.cs());
    Value* code = new IntValue(exitStatusOf(status));
    ValueRef held(code);
    I->objects->addUpdateVariable(I, "out.exitCode", code, false, true, true);
    return I->noValue;
}

Value* cmdClear(int, Value**, Interpreter* I) {
    vunout.flushRoutine(vunout.fd);
    // Whatever "clear" answers, the command has done its part.
    [[maybe_unused]] const int status = runShellCommand("clear");
    return I->noValue;
}

namespace {

// The page style the "style" option of "web" names: 5 for html, 6 for xml,
// -1 for anything else.
int webStyle(Value* option) {
    VunString name;
    if (option == nullptr) return -1;
    if (option->isPreferenceInstance()) {
        auto* instance = static_cast<PreferenceInstanceValue*>(option);
        name = instance->preference()->choiceName(instance->choice());
    } else if (option->type() == VTPreference) {
        auto* preference = static_cast<PreferenceValue*>(option);
        name = preference->choiceName(preference->current());
    } else if (option->type() == VTString) {
        name = static_cast<StringValue*>(option)->text();
    }
    if (name == "html") return 5;
    if (name == "xml") return 6;
    return -1;
}

// The page's name: the "name" option when it is a non-empty string, else
// the argument's name as written, else the value's default name.
VunString pageName(Value* argument, Value* table, Interpreter* I) {
    Value* option = geoptar("name", I);
    if (option != nullptr && option->type() == VTString &&
        !static_cast<StringValue*>(option)->text().isEmpty())
        return static_cast<StringValue*>(option)->text();
    if (argument->isNamedObject()) {
        const VunString written = argument->obj_name(false);
        if (!written.isEmpty()) return written;
    }
    return table->getDefName();
}

}  // namespace

Value* cmdViewInBrowser(int n, Value** arguments, Interpreter* I) {
    Value* table = nullptr;
    if (!gefuar(0, arguments, n, I, "T", &table)) return refuse(I, "wrong arguments in 'web'\n");
    const int style = webStyle(geoptar("style", I));
    if (style < 0) return refuse(I, "available for styles 'html' and 'xml' only\n");

    // A private file is made first (mode 0600), and the page beside it is
    // created exclusively, never through a link someone planted.
    RemovedFiles removed;
    const VunString base = getTmpFileName();
    removed.add(base);
    VunString page = base;
    if (page.isEmpty() || page[page.length() - 1] != '.') page += ".";
    page += style == 5 ? "htm" : "xml";
    const int fd =
        base.isEmpty()
            ? -1
            : ::open(page.cs(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = base.isEmpty() ? EACCES : errno;
        const VunString shown(page.cs(), page.length() < 50 ? page.length() : 50);
        I->vun_wrer("can not open file '%s'. %s%s.", shown.cs(), std::strerror(error),
                    error == EACCES ? " (file may be R/O)" : "");
        return nullptr;
    }
    removed.add(page);
    {
        VunOut stream;
        stream.fd = fd;
        stream.ownsFd = true;
        const VunString name = pageName(arguments[0], table, I);
        table->write(stream, name.cs(), "", "", false, static_cast<RWStyle>(style));
        if (!stream.finish()) return writeFailure(I, page, stream.writeError);
    }
    VunString command = systemText(I, "shell.browser", "");
    command += " ";
    command += shellQuoted(page);
    vunout.flushRoutine(vunout.fd);
    [[maybe_unused]] const int status = runShellCommand(command.cs());
    return I->noValue;
}

namespace {

// Writes `value` under `name` in the text style (header line, "\n" as the
// delimiter) into the file `path`, which must exist already: it is opened
// without following a link. 0, or the system's error number when it could
// not be opened or a write (its close included) failed: a cut file must
// never be read back as the definition.
int writeForEditing(Value* value, const VunString& name, const VunString& path) {
    constexpr RWStyle kTextStyle = static_cast<RWStyle>(2);
    const int fd = ::open(path.cs(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    VunOut stream;
    stream.fd = fd;
    // The text is read back when the editor is done: its reals keep every
    // digit.
    const ExactRealsScope exactReals;
    const bool made = value->write(stream, name.cs(), "", "\n", true, kTextStyle);
    int error = stream.finish() ? 0 : stream.writeError;
    if (::close(fd) != 0 && error == 0) error = errno;
    stream.fd = -1;
    if (error == 0 && !made) error = EIO;
    return error;
}

// Puts `command` on the call stack for the lifetime of the object, so that
// its options are the ones a handler reads.
class RunningAs {
public:
    RunningAs(Interpreter* I, Value* command) : I_(I) { I_->callStack->push(command); }
    ~RunningAs() { I_->callStack->pop(); }
    RunningAs(const RunningAs&) = delete;
    RunningAs& operator=(const RunningAs&) = delete;

private:
    Interpreter* I_;
};

}  // namespace

Value* cmdEdit(int n, Value** arguments, Interpreter* I) {
    if (n != 1) return wrarer("");
    ArgValue value(arguments[0], I);
    ClassValue* cls = value.get() != nullptr ? classOf(I, value->type()) : nullptr;
    VUNShell* shell = I->shell != nullptr ? I->shell : Current_Shell;
    if (cls == nullptr || shell == nullptr || shell->readCommand == nullptr) return wrarer("");
    const VunString name = arguments[0]->obj_name(true);

    RemovedFiles removed;
    const VunString file = getTmpFileName();
    removed.add(file);
    if (file.isEmpty()) return refuse(I, "IO error\n");
    const int error = writeForEditing(value.get(), name, file);
    if (error != 0) return writeFailure(I, file, error);

    // The file name is quoted: a temporary folder may hold blanks or quotes.
    VunString command = systemText(I, "shell.editor", "vi");
    command += " ";
    command += shellQuoted(file);
    vunout.flushRoutine(vunout.fd);
    [[maybe_unused]] const int status = runShellCommand(command.cs());

    // The reader learns that the text comes from an edit.
    cls->setFlags(cls->flags() | kFlagEditedClass);
    StringValue* fileArgument = new StringValue(file);
    Value* readArguments[2] = {cls, fileArgument};
    for (Value* v : readArguments) v->addRef();
    Value* result = nullptr;
    {
        RunningAs reading(I, shell->readCommand);
        result = cmdReadText(2, readArguments, I);
    }
    for (Value* v : readArguments) v->release();
    return result;
}

Value* cmdPause(int n, Value** arguments, Interpreter* I) {
    VunString message("");
    int seconds = -1;
    for (int k = 0; k < n; ++k) {
        ArgValue value(arguments[k], I);
        if (!value.exists()) continue;
        if (value->type() == VTString) message = static_cast<StringValue*>(value.get())->text();
        if (value->type() == VTInteger) seconds = static_cast<int>(integerOperand(value.get()));
    }
    if (!message.isEmpty()) {
        cmd::out(message);
        cmd::out("\n");
        cmd::flushOut();
    }
    if (message == "start debugger") I->stepMode |= Interpreter::kStepAsk;
    if (message == "stop debugger")
        I->stepMode &= static_cast<unsigned char>(~Interpreter::kStepAsk);
    if (seconds >= 0) {
        ::sleep(static_cast<unsigned>(seconds));
    } else {
        // At the end of the input no key can come: the command returns.
        char key = 0;
        vunin.readChar(key, 0);
    }
    return I->noValue;
}

namespace {

constexpr double kTestTolerance = 1e-6;

Value* testReals(double x, double y, Interpreter* I) {
    const double diff = std::fabs(x - y);
    if (diff < kTestTolerance) return I->noValue;
    I->vun_wrer("diff = %lg\n", diff);
    return nullptr;
}

Value* testRealArrays(Value* a, Value* b, Interpreter* I) {
    auto* x = static_cast<RarrayValue*>(a);
    auto* y = static_cast<RarrayValue*>(b);
    const int nx = x->size(0, 0);
    const int ny = y->size(0, 0);
    if (nx != ny) {
        I->vun_wrer("size mismatch (%d vs %d)\n", nx, ny);
        return nullptr;
    }
    for (int i = 0; i < nx; ++i) {
        const double diff = std::fabs(x->item(i) - y->item(i));
        if (!(diff < kTestTolerance)) {
            I->vun_wrer("diff[%d] = %lg\n", i + 1, diff);
            return nullptr;
        }
    }
    return I->noValue;
}

// The first element, row by row, in which the two matrices differ by 1e-6
// or more (a NaN difference included) is reported with its 1-based row
// and column.
Value* testMatrices(Value* a, Value* b, Interpreter* I) {
    const FloatMatrix& x = static_cast<MatrixValue*>(a)->floatMatrix();
    const FloatMatrix& y = static_cast<MatrixValue*>(b)->floatMatrix();
    if (x.sizeRow != y.sizeRow || x.sizeCol != y.sizeCol) {
        I->vun_wrer("size mismatch (%d,%d vs %d,%d)\n", x.sizeRow, x.sizeCol, y.sizeRow, y.sizeCol);
        return nullptr;
    }
    for (int i = 0; i < x.sizeRow; ++i) {
        for (int j = 0; j < x.sizeCol; ++j) {
            const double diff = std::fabs(x.data[i][j] - y.data[i][j]);
            if (!(diff < kTestTolerance)) {
                I->vun_wrer("diff[%d,%d] = %lg\n", i + 1, j + 1, diff);
                return nullptr;
            }
        }
    }
    return I->noValue;
}

}  // namespace

Value* cmdTest(int n, Value** arguments, Interpreter* I) {
    int truth = 0;
    int bits = 0;
    if (gefuar(0, arguments, n, I, "l", &truth, &bits)) {
        if (truth != 0) return I->noValue;
        I->vun_wrer("\n");
        return nullptr;
    }
    int word = 0;
    double x = 0;
    double y = 0;
    if (gefuar(0, arguments, n, I, "wZZ", &word, &x, &y)) return testReals(x, y, I);
    Value* a = nullptr;
    Value* b = nullptr;
    if (gefuar(0, arguments, n, I, "wRR", &word, &a, &b)) return testRealArrays(a, b, I);
    if (gefuar(0, arguments, n, I, "wMM", &word, &a, &b)) return testMatrices(a, b, I);
    if (gefuar(0, arguments, n, I, "wrr", &word, &x, &y)) return testReals(x, y, I);
    return wrarer("");
}
