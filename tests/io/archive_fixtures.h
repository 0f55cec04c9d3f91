// Archive fixtures of the file tests, made by python3's zipfile module and
// by the zip program; the tests that need them skip when these are missing.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "io/io_test_files.h"

extern char** environ;

namespace iotest {

// Runs `argv` (searched on PATH, no shell) in `dir`; true when it exits 0.
inline bool runProgram(const std::vector<std::string>& argv, const std::string& dir) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline bool havePython() {
    static const bool have = [] {
        TempDir dir;
        return runProgram({"python3", "-c", "import zipfile"}, dir.path());
    }();
    return have;
}

// One member of a fixture archive as the maker listed it.
struct MemberInfo {
    std::string name;
    long comprSize = 0, uncomprSize = 0;
    unsigned int crc = 0;
    long offset = 0;
    long dataEnd = 0;  // offset + 30 + name + extra + compressed size
};

// Writes the archive `archive` in `dir` with python3's zipfile module: the
// members come from the Python expression `members`, a list of (name,
// bytes, comment) tuples; `comment` is the archive comment (a Python bytes
// literal). The listing of the written directory lands in `members`.
inline bool makeArchive(const TempDir& dir, const std::string& archive, const std::string& members,
                        const std::string& comment, std::vector<MemberInfo>* listing = nullptr) {
    const std::string script =
        "import sys, zipfile, random\n"
        "random.seed(28)\n"
        "def rnd(n): return bytes(random.getrandbits(8) for _ in range(n))\n"
        "out, listing = sys.argv[1], sys.argv[2]\n"
        "with zipfile.ZipFile(out, 'w') as z:\n"
        "    for name, data, comment in " +
        members +
        ":\n"
        "        info = zipfile.ZipInfo(name, (2026, 12, 17, 8, 0, 0))\n"
        "        info.compress_type = zipfile.ZIP_DEFLATED\n"
        "        info.comment = comment\n"
        "        z.writestr(info, data)\n"
        "    z.comment = " +
        comment +
        "\n"
        "with zipfile.ZipFile(out) as z, open(listing, 'w') as f:\n"
        "    for i in z.infolist():\n"
        "        end = i.header_offset + 30 + len(i.filename.encode()) + len(i.extra) "
        "+ i.compress_size\n"
        "        f.write('%s %d %d %d %d %d\\n' % (i.filename, i.compress_size, i.file_size,"
        " i.CRC, i.header_offset, end))\n";
    writeFile(dir / "make.py", script);
    if (!runProgram({"python3", dir / "make.py", dir / archive, dir / (archive + ".list")},
                    dir.path())) {
        return false;
    }
    if (listing != nullptr) {
        std::istringstream in(readFile(dir / (archive + ".list")));
        MemberInfo m;
        while (in >> m.name >> m.comprSize >> m.uncomprSize >> m.crc >> m.offset >> m.dataEnd)
            listing->push_back(m);
    }
    return true;
}

}  // namespace iotest
