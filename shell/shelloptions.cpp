// The program's shell: the command line (option letters, word options, the
// "#!" argument split), the usage text and version line, the terminal
// provider mode, and the services that add script folders, "-D" aliases and
// the inline help.
#include "shell/vunsh.h"

#include "arrays/sarrayvalues.h"
#include "base/ciphers.h"
#include "base/vundir.h"
#include "base/vunmessages.h"
#include "base/vunsignal.h"
#include "shell/interpreter.h"
#include "shell/vunio.h"
#include "values/functionvalues.h"
#include "values/vunobjects.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

// What the command line gives beyond the shell's own fields; discarded once
// the shell is built.
struct VUNShell::CommandLine {
    StringArray args{0};        // the program name and every argument after it
    StringArray defines{0};     // "-D" texts
    StringArray scriptArgs{0};  // the script name and its arguments
    StringArray modules{0};     // "-m" names, at most kMaxModules
    int scratchSize = 0;        // "-B" size; 0 when not given
};

namespace {

// The program's long name in the second usage line.
constexpr const char* kLongName = "Vun data shell";

constexpr const char* const kUsageLines[] = {
    "vun [options] [inputCommand_file [output file]]\n",
    nullptr,  // "VUN - " + long name, built below
    "Options: -b : inhibit Buffered output\n",
    "         -l : (log) automatically save ~/.vun/seslog.vun upon quit\n",
    "         -n : do Not execute $HOME/.vun/startup.vun file\n",
    "         -s : Silent and Script mode \n\t(shell.warn=no shell.commands=no shell.info=no "
    "shell.more=no error.action = 'quit')\n",
    "         -p : set path for VUNHOME and VUNSCRIPTDIR, e.g. -p/opt/vun/\n",
    "         -w : web cgi mode: combination of -p and -s, e.g. -w/opt/vun/\n",
    "         -d display-string : display to a remote machine\n",
    "         -v : show version\n",
    "         -d : debug mode (shell.bug=yes)\n",
    "         -x \"vun-commands\" : execute ';'-separated commands\n",
    "         -e \"vun-commands\" : execute vun-commands and quit\n",
    "         -g : starts gui shell. (alias for 'vun guishell.vun')\n",
    "         -m module,module,... : load specified modules at startup\n",
    "         -Bnnn[K|M] : set BufferSize to the specified size in bytes or K/Mbytes\n",
    "         -Dname     : define alias 'name' with the string `1' as its definition\n",
    "         -Dname=value : define alias 'name' with the value as its definition\n",
    "         -Ipath     : path to scripts\n",
};

constexpr int kMinScratchSize = 1024;
// The terminal provider's line: the terminal's name, the window and the
// process identifiers. A longer terminal name is refused.
constexpr int kTerminalLineRoom = 256;

void writeOut(const char* text) { vunout.write(text, static_cast<int>(std::strlen(text))); }

// The option bit of one letter of a letter group; 0 for any other
// character.
unsigned letterBit(char c) {
    switch (c) {
    case 'n': return VUNShell::kOptionNoStartup;
    case 's': return VUNShell::kOptionSilent;
    case 'w': return VUNShell::kOptionWeb;
    case 'b': return VUNShell::kOptionNoPager;
    case 't': return VUNShell::kOptionHelpEarly;
    case 'S': return VUNShell::kOptionStrict;
    case 'd': return VUNShell::kOptionDebug;
    default: return 0;
    }
}

bool startsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

void appendTo(StringArray& list, const VunString& text) { list.insertAt(list.size, text); }

[[noreturn]] void showVersion() {
    writeOut(versionLine().cs());
    std::exit(0);
}

}  // namespace

VunString versionLine() {
    char line[128];
    std::snprintf(line, sizeof line, "VUN version %d.%d built %s %s\n", kVunMajorVersion,
                  kVunMinorVersion, __DATE__, __TIME__);
    return VunString(line);
}

namespace {

struct PipeCloser {
    void operator()(FILE* f) const { pclose(f); }
};

// Asks the system shell for the terminal's device name and window
// identifier; false when the command cannot run or does not answer both.
bool queryTerminal(std::string& name, int& windowId) {
    std::unique_ptr<FILE, PipeCloser> pipe(popen("tty ; echo $WINDOWID", "r"));
    if (pipe == nullptr) return false;
    std::string answer;
    char chunk[256];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe.get())) > 0) answer.append(chunk, n);
    // The word can be no longer than the whole answer.
    std::string word(answer.size() + 1, '\0');
    if (std::sscanf(answer.c_str(), "%s%d", word.data(), &windowId) != 2) return false;
    name = word.c_str();
    return true;
}

// "-X": tells a graphical front end, through the file `path` (a named pipe
// it made; not created here), which terminal and window this process runs
// in, then waits for a signal and ends the process.
[[noreturn]] void terminalProviderMode(const char* path) {
    const int fd = path != nullptr ? open(path, O_WRONLY) : -1;
    std::string name;
    int windowId = 0;
    if (!queryTerminal(name, windowId)) std::exit(1);
    char line[kTerminalLineRoom];
    const int length = std::snprintf(line, sizeof line, "%s %d %d", name.c_str(), windowId,
                                     static_cast<int>(getpid()));
    if (length < 0 || length >= static_cast<int>(sizeof line)) {
        std::fprintf(stderr, "terminal name '%s' is too long\n", name.c_str());
        std::exit(1);
    }
    // The reader takes the line with its terminating NUL.
    if (write(fd, line, static_cast<size_t>(length) + 1) != length + 1)
        std::printf("failed to write to %d\n", fd);
    std::fflush(nullptr);
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGQUIT, SIG_IGN);
    pause();
    std::exit(0);
}

}  // namespace

int scratchSizeOption(const char* text) {
    const char* digits = text + (*text == '+' || *text == '-' ? 1 : 0);
    const bool hasNumber =
        std::isdigit(static_cast<unsigned char>(digits[0])) ||
        (digits[0] == '.' && std::isdigit(static_cast<unsigned char>(digits[1])));
    if (!hasNumber) return kMinScratchSize;
    // A decimal number only: strtod would also read "0x..." as hexadecimal.
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) return kMinScratchSize;
    char* end = nullptr;
    double size = std::strtod(text, &end);
    switch (std::toupper(static_cast<unsigned char>(*end))) {
    case 'K': size *= 1024.0; break;
    case 'M': size *= 1048576.0; break;
    case 'G': size *= 1073741824.0; break;
    default: break;
    }
    size = std::floor(size);
    if (!(size >= kMinScratchSize && size <= INT_MAX)) return kMinScratchSize;
    return static_cast<int>(size);
}

void split_argv(int index, StringArray& args) {
    const VunString text = args.data[index];
    args.Delete(index, 1);
    const char* p = text.cs();
    const int n = text.length();
    // Quotes stay in their piece, so every piece is a stretch of the text.
    int start = 0;
    bool quoted = false;
    for (int k = 0; k < n; ++k) {
        if (p[k] == '"') {
            quoted = !quoted;
        } else if (p[k] == ' ' && !quoted) {
            args.insertAt(index++, VunString(p + start, k - start));
            while (k + 1 < n && p[k + 1] == ' ') ++k;
            start = k + 1;
        }
    }
    if (n > start) args.insertAt(index, VunString(p + start, n - start));
}

VUNShell::VUNShell(int argc, char** argv, bool registerCatalogue, bool ignoreUnknownOptions) {
    initFields();
    CommandLine line;
    for (int i = 0; i < argc; ++i) appendTo(line.args, VunString(argv[i]));
    const int scriptAt = readOptions(line, ignoreUnknownOptions);
    if (homeDir.isEmpty()) {
        const char* home = std::getenv("VUNHOME");
        if (home != nullptr) homeDir = home;
    }
    if (homeDir.isEmpty()) homeDir = VunDir::current();
    // The script and every argument after it belong to the script.
    if (scriptAt < line.args.size) {
        scriptFile = line.args.data[scriptAt];
        for (int i = scriptAt; i < line.args.size; ++i)
            appendTo(line.scriptArgs, line.args.data[i]);
        line.args.Delete(scriptAt, line.args.size - scriptAt);
    }
    buildSession();
    if (line.scratchSize > 0) interpreter->arenaSize = line.scratchSize;
    installHooks();
    if (registerCatalogue) objects->addDefObjects(&line.args, &line.scriptArgs);
    // The cipher substitution tables, before any script can encipher.
    kboxinit();
    QuitShell = 0;
    exitStatus = 0;
    openLevel = 0;
    const char* scriptPath = std::getenv("VUNSCRIPTPATH");
    if (scriptPath != nullptr) add_search_path(scriptPath);
    interpreter->traceMode = (options & kOptionNoCommands) != 0 ? 1 : 0;
    add_defines(line.defines);
    for (int i = 0; i < line.modules.size; ++i) readModule(line.modules.data[i].cs());
    if ((options & kOptionHelpEarly) != 0) buildInlineHelp();
}

int VUNShell::readOptions(CommandLine& line, bool ignoreUnknownOptions) {
    int i = 1;
    // The list grows while the loop runs: a split argument becomes several.
    for (; i < line.args.size; ++i) {
        if (line.args.data[i].cs()[0] != '-') break;
        split_argv(i, line.args);
        const char* letters = line.args.data[i].cs() + 1;
        while (*letters != '\0' && letterBit(*letters) != 0) options |= letterBit(*letters++);
        if (*letters != '\0') readWordOption(line, i, ignoreUnknownOptions);
    }
    return i;
}

void VUNShell::readWordOption(CommandLine& line, int& i, bool ignoreUnknownOptions) {
    const VunString word = line.args.data[i];
    const char* arg = word.cs();
    const bool hasNext = i + 1 < line.args.size;
    if (std::strcmp(arg, "-l") == 0) {
        logSession = true;
    } else if (std::strcmp(arg, "-X") == 0) {
        terminalProviderMode(hasNext ? line.args.data[i + 1].cs() : nullptr);
    } else if (std::strcmp(arg, "-g") == 0) {
        scriptFile = "guishell.vun";
    } else if (std::strcmp(arg, "-x") == 0 || std::strcmp(arg, "-e") == 0) {
        if (!hasNext) showCmdLineHelp();
        commandString = line.args.data[++i];
        if (arg[1] == 'e') {
            commandString += ";quit;";
            quitAfterCommand = true;
            options |= kOptionSilent;
        }
    } else if (startsWith(arg, "-p")) {
        homeDir = arg + 2;
    } else if (std::strcmp(arg, "-v") == 0) {
        showVersion();
    } else if (startsWith(arg, "-I")) {
        appendTo(*searchPath, VunString(arg + 2));
    } else if (startsWith(arg, "-D")) {
        appendTo(line.defines, VunString(arg + 2));
    } else if (startsWith(arg, "-B")) {
        line.scratchSize = scratchSizeOption(arg + 2);
        char text[32];
        std::snprintf(text, sizeof text, "BufferSize=%d\n", line.scratchSize);
        writeOut(text);
    } else if (std::strcmp(arg, "-h") == 0) {
        showCmdLineHelp();
    } else if (std::strcmp(arg, "-m") == 0) {
        if (!hasNext) showCmdLineHelp();
        addModuleNames(line, line.args.data[++i]);
    } else if (!ignoreUnknownOptions) {
        showCmdLineHelp();
    }
}

void VUNShell::addModuleNames(CommandLine& line, const VunString& names) {
    const char* text = names.cs();
    const int n = names.length();
    int start = 0;
    for (int k = 0; k <= n; ++k) {
        if (k < n && text[k] != ',') continue;
        const VunString name(text + start, k - start);
        if (line.modules.size < kMaxModules) {
            appendTo(line.modules, name);
        } else {
            vun_wrer("too many modules: '%s' is not loaded (at most %d can be given)\n", name.cs(),
                     kMaxModules);
        }
        start = k + 1;
    }
}

void VUNShell::showCmdLineHelp() {
    for (const char* usageLine : kUsageLines) {
        if (usageLine != nullptr) {
            writeOut(usageLine);
            continue;
        }
        const std::string title =
            std::string("VUN - ") + kLongName + ". Multipurpose interactive scripting language\n";
        writeOut(title.c_str());
    }
    std::exit(1);
}

void VUNShell::add_search_path(const VunString& folders) {
    const char* text = folders.cs();
    const int n = folders.length();
    int start = 0;
    for (int k = 0; k <= n; ++k) {
        if (k < n && text[k] != ';') continue;
        // An empty first piece and an empty last piece are dropped.
        const bool emptyEnd = k == start && (start == 0 || k == n);
        if (!emptyEnd) appendTo(*searchPath, VunString(text + start, k - start));
        start = k + 1;
    }
}

void VUNShell::add_defines(const StringArray& defines) {
    for (int i = 0; i < defines.size; ++i) {
        const VunString& text = defines.data[i];
        const char* bytes = text.cs();
        const char* equals = std::strchr(bytes, '=');
        if (equals == nullptr) {
            objects->add_define(text, VunString("1"));
            continue;
        }
        // "x=a=b": the part after a second '=' is dropped.
        const char* valueEnd = std::strchr(equals + 1, '=');
        if (valueEnd == nullptr) valueEnd = bytes + text.length();
        objects->add_define(VunString(bytes, static_cast<int>(equals - bytes)),
                            VunString(equals + 1, static_cast<int>(valueEnd - equals - 1)));
    }
}

void VUNShell::buildInlineHelp() {
    objects->complete();
    for (int i = 0; i < objects->count; ++i) {
        auto* function = dynamic_cast<BuildFunctionValue*>(objects->atObj(i));
        // Commands are built-ins too, but only functions get prompt help.
        if (function != nullptr && function->type() == VTFunction) function->buildPromptHelp();
    }
}

void* VUNShell::VUNshellMalloc(size_t size) { return std::malloc(size); }
