// A confined process writes, creates, touches and deletes files only inside
// its folder: every way a script has to change a file outside it is refused
// and leaves the file system as it was, while the same writes inside go on.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/hooks.h"
#include "base/misc.h"
#include "shell/interpreter.h"
#include "shell/vuncode.h"
#include "shell/vuninit.h"
#include "shell/vunsh.h"
#include "tests/confined_child.h"

namespace {

void dropOutput(const char*, size_t) {}
void noFlush() {}
int dropError(const void*, const char*, va_list) { return 0; }

// A new full shell of this (confined) process, its output dropped; it
// goes with the child process.
VUNShell* makeShell() {
    static char program[] = "vun";
    static char noStartup[] = "-n";
    static char* argv[] = {program, noStartup, nullptr};
    VunInit();
    auto* shell = new VUNShell(2, argv, true, false);
    VunHooks& hooks = vunHooks();
    hooks.outWrite = dropOutput;
    hooks.outFlush = noFlush;
    hooks.errorWriter = dropError;
    return shell;
}

// Runs `text` in a new full shell.
void runInShell(const std::string& text) {
    VUNShell* shell = makeShell();
    static char name[] = "confined";
    char* buffer = _newStr(text.data(), static_cast<int>(text.size()));
    shell->runBuffer(shell->interpreter, nullptr, name, buffer, -1, 0, nullptr);
}

// `OUTNAME` in a script stands for the name of the folder outside, `OUT`
// for its path.
std::string withOutside(std::string text, const std::string& outside) {
    const std::string name = std::filesystem::path(outside).filename().string();
    for (size_t at = text.find("OUTNAME"); at != std::string::npos; at = text.find("OUTNAME", at))
        text.replace(at, 7, name);
    for (size_t at = text.find("OUT"); at != std::string::npos; at = text.find("OUT", at))
        text.replace(at, 3, outside);
    return text;
}

long modificationTime(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_mtime) : -1;
}

}  // namespace

// Also no command reaches the system shell, which would write anywhere:
// neither a command line of the script nor the editor or browser that "edit"
// and "web" start. Their temporary files may be made (TMPDIR is the folder
// inside, as in the fuzz targets), so only the confinement stops the command.
TEST(ConfinedShell, WritesOutsideTheFolderAreRefused) {
    const char* scripts[] = {
        "t = 7\nwrite t, \"OUT/t\"\n",                   // binary object file
        "t = 7\nwrite t, \"OUT/t\" append=yes\n",        // binary object file, appended
        "t = 7\nwrite t text \"OUT/t.txt\"\n",           // text form
        "write history \"OUT/h\"\n",                     // the session's lines
        "f = file(\"OUT/f.txt\", w, new=yes)\n",         // the file class
        "f = file(\"../OUTNAME/g.txt\", w, new=yes)\n",  // from the folder inside
        "unix touch OUT/ran\n",                          // system commands
        "x = Unix(\"touch OUT/ran\")\n",
        "shell.editor = \"touch OUT/ran; true\"\nx = 7\nedit x\n",
        "shell.browser = \"touch OUT/ran; true\"\nt = table()\nweb t\n",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        for (const bool confined : {false, true}) {
            SCOPED_TRACE(confined ? "confined" : "unconfined");
            ConfineFolders folders;
            const std::string text = withOutside(script, folders.outside());
            expectInConfinedChild(
                folders.inside(),
                [&] {
                    ::setenv("TMPDIR", folders.inside().c_str(), 1);
                    runInShell(text);
                    return true;
                },
                confined);
            // Unconfined, the script does write there.
            EXPECT_EQ(folders.outsideUntouched(), confined);
        }
    }
}

TEST(ConfinedShell, FilesOutsideAreNeitherTouchedNorDeletedNorEnciphered) {
    const char* scripts[] = {
        "file.Touch(\"OUT/old\")\n",
        "f = file(\"OUT/old\")\nf.Delete()\n",
        "f = file(\"OUT/old\")\nf.Crypt()\n",
        "f = file(\"OUT/old\", rw, delete=yes)\n",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        for (const bool confined : {false, true}) {
            ConfineFolders folders;
            const std::string old = folders.out("old");
            std::ofstream(old) << "kept\n";
            struct utimbuf times {};
            times.actime = times.modtime = 1000000;
            ASSERT_EQ(::utime(old.c_str(), &times), 0);
            const std::string text = withOutside(script, folders.outside());
            expectInConfinedChild(
                folders.inside(),
                [&] {
                    runInShell(text);
                    return true;
                },
                confined);
            std::ifstream in(old);
            std::string line;
            std::getline(in, line);
            const bool asItWas =
                modificationTime(old) == 1000000 && line == "kept" &&
                std::filesystem::directory_iterator(folders.outside())->path() == old &&
                std::next(std::filesystem::directory_iterator(folders.outside())) ==
                    std::filesystem::directory_iterator();
            // Unconfined, the script does change the folder.
            EXPECT_EQ(asItWas, confined);
        }
    }
}

TEST(ConfinedShell, WritesInsideTheFolderGoOn) {
    ConfineFolders folders;
    expectInConfinedChild(folders.inside(), [] {
        runInShell("t = 7\nwrite t, \"kept\"\nw = file(\"w.txt\", w, new=yes)\n");
        return std::filesystem::exists("kept.vxb") && std::filesystem::exists("w.txt");
    });
}

TEST(ConfinedShell, CompiledCodeIsNotWrittenOutside) {
    for (const bool confined : {false, true}) {
        SCOPED_TRACE(confined ? "confined" : "unconfined");
        ConfineFolders folders;
        const std::string path = folders.out("c.vuc");
        expectInConfinedChild(
            folders.inside(),
            [&] {
                VUNShell* shell = makeShell();
                VunCode code;
                code.write(path.c_str(), shell->interpreter);
                return true;
            },
            confined);
        EXPECT_EQ(folders.outsideUntouched(), confined);
    }
}
