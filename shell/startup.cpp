// The start-up sequence (command string, per-user start-up script, script
// file or all of standard input), script files found on the search path and
// run as text or as compiled code, the compile of a script without a run,
// compiled-code loading and plug-in module checks.
#include "shell/vunsh.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/select.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "arrays/sarrayvalues.h"
#include "base/descriptorcloser.h"
#include "base/misc.h"
#include "base/vundir.h"
#include "language/parser.h"
#include "shell/interpreter.h"
#include "shell/modulevalues.h"
#include "shell/runbuffer.h"
#include "shell/vuncode.h"
#include "shell/vuncodefile.h"
#include "values/vunobjects.h"

namespace {

constexpr const char* kStartupScript = "startup.vun";
// Flag word of a loaded module filed in the object table.
constexpr unsigned kModuleFlags = 8;
constexpr const char* kStartupText =
    "# Vun Shell startup file \n"
    "# You may add code to customize your VUN environment \n\n";

// Moves the shell into `folder` for as long as it lives (when `active`),
// then back to the directory it was in.
class DirectoryChange {
public:
    DirectoryChange(VUNShell& shell, bool active, const VunString& folder)
        : shell_(shell), active_(active), saved_(shell.currentDir) {
        if (active_) shell_.chDir(folder);
    }
    ~DirectoryChange() {
        if (active_) shell_.chDir(saved_);
    }
    DirectoryChange(const DirectoryChange&) = delete;
    DirectoryChange& operator=(const DirectoryChange&) = delete;

private:
    VUNShell& shell_;
    bool active_;
    VunString saved_;
};

// Counts the errors reported outside try blocks towards the exit status
// for as long as it lives: while a script file, a command string or
// standard input runs.
class ScriptErrorCount {
public:
    explicit ScriptErrorCount(Interpreter& interp) : interp_(interp) {
        interp_.countScriptErrors = true;
    }
    ~ScriptErrorCount() { interp_.countScriptErrors = false; }
    ScriptErrorCount(const ScriptErrorCount&) = delete;
    ScriptErrorCount& operator=(const ScriptErrorCount&) = delete;

private:
    Interpreter& interp_;
};

// The directory part of `path` ("" when it names none).
VunString directoryOf(const VunString& path) {
    VunString dir;
    VunDir::fileNameSplit(path, &dir);
    return dir.isNull() ? VunString("") : dir;
}

// The per-user folder's file `name`.
VunString homeFile(const char* name) { return getHomeDir() + "/.vun/" + name; }

}  // namespace

// ---- start-up ----

int VUNShell::startup(bool runCommandString) {
    if (runCommandString && !commandString.isEmpty()) {
        const char* text = commandString.cs();
        int length = commandString.length();
        if (length >= 2 && text[0] == '"' && text[length - 1] == '"') {
            ++text;
            length -= 2;
        }
        const ScriptErrorCount counting(*interpreter);
        const int status = runBuffer(interpreter, nullptr, const_cast<char*>("stdin"),
                                     _newStr(text, length), -1, 1, nullptr);
        exitStatus = scriptExitStatus();
        // A run of an "-e" string that fails before its appended "quit" ends
        // the session with its status, as a failed script file does.
        if (quitAfterCommand && status != 0 && exitStatus != 0) QuitShell = 1;
    }
    if (QuitShell) return exitStatus;
    if ((options & (kOptionNoStartup | kOptionSilent)) == 0) {
        VunString path;
        if (checkCreateStartup(path)) runScript(path.cs(), true, true, true);
    }
    if (!scriptFile.isEmpty()) {
        const ScriptErrorCount counting(*interpreter);
        if (runScript(scriptFile.cs(), false, false, true) != 0) QuitShell = 1;
        exitStatus = scriptExitStatus();
    }
    if (QuitShell || !scriptFile.isEmpty()) return exitStatus;
    // Input typed ahead at a terminal is the prompt's; only redirected input
    // is run as one script.
    if (checkForRead(0) && !isatty(0)) {
        const ScriptErrorCount counting(*interpreter);
        runScript(0);
        exitStatus = scriptExitStatus();
        QuitShell = 1;
    }
    return exitStatus;
}

int VUNShell::scriptExitStatus() const {
    if (quitCodeGiven || exitStatus != 0 || !interpreter->scriptErrorReported) return exitStatus;
    return 1;
}

bool checkCreateStartup(VunString& path) {
    path = homeFile(kStartupScript);
    if (VunDir::fileExists(path.cs())) return true;
    FILE* out = createFileInHome(kStartupScript);
    if (out == nullptr) return false;
    const bool written = std::fputs(kStartupText, out) >= 0;
    return std::fclose(out) == 0 && written;
}

bool checkForRead(int fd) {
    if (fd < 0 || fd >= FD_SETSIZE) return false;
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(fd, &ready);
    timeval wait{0, 1};
    return select(fd + 1, &ready, nullptr, nullptr, &wait) > 0 && FD_ISSET(fd, &ready);
}

// ---- script files ----

namespace {

// Opens the script `path`, trying in this order: "./" + path, path as
// given, the home folder + "/" + path, the folder of the shell's script
// file + "/" + path, each search folder + "/" + path. The descriptor (-1
// when none exists); `found` receives "." for the first two, else the
// folder that matched.
int openScript(VUNShell& shell, const char* path, VunString& found) {
    int fd = open_file(path, VunString("."), VunString(), nullptr, found, nullptr);
    if (fd >= 0) return fd;
    if (!shell.homeDir.isEmpty()) {
        const VunString atHome = shell.homeDir + "/" + path;
        if (VunDir::fileExists(atHome.cs())) {
            found = shell.homeDir;
            return open(atHome.cs(), O_RDONLY | O_CLOEXEC);
        }
    }
    // With no first folder, open_file goes on with the script's folder and
    // the search path.
    return open_file(path, VunString(), VunString(), shell.searchPath.get(), found, &shell);
}

}  // namespace

int VUNShell::runScript(const char* path, bool changeDir, bool quietIfMissing,
                        bool allowChangeDir) {
    VunString found;
    const DescriptorCloser file(openScript(*this, path, found));
    if (file.get() < 0) {
        if (quietIfMissing) return 0;
        // Outside a run the message has no instruction to point at.
        if (interpreter->runDepth == 0) interpreter->cursor = nullptr;
        interpreter->vun_wrer("file '%s' not found\n", path);
        exitStatus = 1;
        return 1;
    }
    // A folder opens as a file does, and would read as an empty script.
    struct stat status;
    if (fstat(file.get(), &status) == 0 && S_ISDIR(status.st_mode)) {
        if (interpreter->runDepth == 0) interpreter->cursor = nullptr;
        interpreter->vun_wrer("'%s' is a folder, not a script file\n", path);
        exitStatus = 1;
        return 1;
    }
    char version = 0;
    if (isVunCodeFile(file.get(), version)) {
        const int first = code->size();
        if (readCode(file.get(), version, true) == 0) {
            exitStatus = 1;
            return kStatusCodeNotLoaded;
        }
        return runLoadedCode(*this, first);
    }
    const VunString folder = found.equals(".") ? directoryOf(path) : found;
    const DirectoryChange inFolder(*this, changeDir && allowChangeDir && !folder.isEmpty(), folder);
    return runBuffer(interpreter, nullptr, const_cast<char*>(path), readFile(file.get()), -1, 1,
                     nullptr);
}

int VUNShell::runScript(int fd) {
    // A pipe or socket is read to its end, a file as far as its size says.
    return runBuffer(interpreter, nullptr, const_cast<char*>("stdin"), readFile(fd), -1, 1,
                     nullptr);
}

int VUNShell::compileScript(const char* path) {
    VunString usedFolder;
    char* text = readFile(VunString(path), homeDir, usedFolder);
    if (text == nullptr) {
        interpreter->vun_wrer("can not open file '%s'\n", path);
        return 1;
    }
    const VunString folder = directoryOf(path);
    const DirectoryChange inFolder(*this, !folder.isEmpty(), folder);
    return compileBuffer(path, text, false);
}

int shellRunScriptFile(Interpreter* interp, const char* path, bool changeDir, bool quietIfMissing,
                       bool allowChangeDir) {
    VUNShell* shell = interp != nullptr && interp->shell != nullptr ? interp->shell : Current_Shell;
    return shell->runScript(path, changeDir, quietIfMissing, allowChangeDir);
}

// ---- compiled code ----

int VUNShell::runCompiledBuffer(char* data, int length) {
    constexpr int kVersionAt = 5;
    const int first = code->size();
    if (data == nullptr || length <= kVersionAt || readCode(data, length, data[kVersionAt]) == 0) {
        exitStatus = 1;
        return kStatusCodeNotLoaded;
    }
    return runLoadedCode(*this, first);
}

int VUNShell::readCode(int fd, char version, bool flag) {
    return code->read(fd, version, rootFolder, nullptr, flag);
}

int VUNShell::readCode(char* path) { return code->read(path, rootFolder, nullptr, false); }

int VUNShell::readCode(char* data, int length, char version) {
    return code->read(data, length, version, rootFolder, nullptr, false);
}

int VUNShell::writeCode(char* path, int) { return code->write(path, interpreter); }

// ---- plug-in modules ----

bool VUNShell::readModule(const char* name) {
    // A loaded module leaves its marker "_NAME_" in the object table.
    std::string marker = std::string("_") + name + "_";
    for (char& c : marker) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (objects->atObj(marker.c_str(), false) != nullptr) return true;
    ValueRef module(new ModuleValue("", name, objects));
    auto* loaded = static_cast<ModuleValue*>(module.get());
    if (!loaded->readModule()) {
        interpreter->vun_wrer("can not read module '%s'\n", name);
        return false;
    }
    loaded->setFlags(kModuleFlags);
    if (objects->Insert(loaded) < 0) loaded->library = nullptr;  // its objects may use it
    return true;
}
