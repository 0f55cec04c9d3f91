// Test fixture for the compiler's file statements: the compiler fixture plus
// a fresh temporary folder per test in which scripts, compiled-code files
// and module files are written.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/vundir.h"
#include "tests/language/parsertest.h"

namespace parsertest {

class SourceFixture : public ParserFixture {
protected:
    void SetUp() override {
        ParserFixture::SetUp();
        std::string pattern = std::string(VunDir::temporary().cs()) + "/vunsrcXXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        parser.reset();
    }

    // Writes `text` to `name` inside the test folder (subfolders made as
    // needed); the file's full path.
    std::string writeFile(const std::string& name, const std::string& text) {
        const std::string path = dir + "/" + name;
        for (size_t slash = dir.size() + 1; (slash = path.find('/', slash)) != std::string::npos;
             ++slash)
            mkdir(path.substr(0, slash).c_str(), 0700);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // The whole message of `text` at `line` of `file` as the message writer
    // writes it.
    static std::string error(const std::string& text, const std::string& file, int line = 1) {
        return " Error> " + text + " (" + file + ":" + std::to_string(line) + ")\n";
    }

    // A compile whose scripts are resolved against the test folder.
    bool compileHere(const std::string& text, bool changeDir = false) {
        prepare(text.c_str());
        parser->scriptDir = VunString(dir.c_str());
        parser->changeDir = changeDir;
        return run();
    }

    // One refused text and its whole message.
    struct Refusal {
        std::string text;
        std::string message;
    };
    // Each text fails to compile (against the test folder) with status 1
    // and exactly its message.
    void expectRefused(const std::vector<Refusal>& cases) {
        for (const Refusal& c : cases) {
            SCOPED_TRACE(c.text);
            messages.clear();
            EXPECT_FALSE(compileHere(c.text));
            EXPECT_EQ(status, EvalReported);
            EXPECT_EQ(messages, c.message);
        }
    }

    std::string dir;
};

}  // namespace parsertest
