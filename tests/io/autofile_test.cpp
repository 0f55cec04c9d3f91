// The owning wrapper of a stdio stream.
#include "io/autofile.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/exceptions.h"

namespace {

// Checks that AUTO_FILE ties a stdio stream to a scope: the constructor opens it, and the
// destructor closes it and, for a temporary file, removes it. The inner braces in the tests
// therefore matter, since the checks after them rely on the destructor having run. Failures arrive
// as VunError, which errorOf turns into text to compare.
std::string str(const VunString& s) {
    return std::string(s.cs(), s.length());
}

std::string tempPath(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/" + name;
}

// The text of the VunError that `make` raises, or "" when none.
template <class Make>
std::string errorOf(Make make) {
    // Only VunError is caught; another exception passes through and fails the test. The code and
    // the null detail are checked here for every error caught.
    try {
        make();
    } catch (const VunError& e) {
        EXPECT_EQ(e.code(), 4674);
        EXPECT_TRUE(e.detail().isNull());
        return str(e.text());
    }
    // An empty result matches none of the expected messages, so a missing throw fails the
    // comparison in the caller.
    return "";
}

TEST(AutoFile, OpensAndClosesTheStream) {
    const std::string name = tempPath("owned.txt");
    {
        AUTO_FILE file(name.c_str(), "w", false);
        ASSERT_NE(file.file(), nullptr);
        EXPECT_EQ(str(file.fileName()), name);
        std::fputs("kept", file.file());
    }
    {
        AUTO_FILE file(name.c_str(), "r", false);
        char buf[8] = {};
        std::fgets(buf, sizeof buf, file.file());
        EXPECT_STREQ(buf, "kept");
        file.startPass("ignored");
        // All four characters were read above, so getting 'k' again shows that startPass went back
        // to the beginning.
        EXPECT_EQ(std::fgetc(file.file()), 'k');
    }
    EXPECT_EQ(::access(name.c_str(), F_OK), 0);
    ::unlink(name.c_str());
}

TEST(AutoFile, ATemporaryFileIsRemovedWithItsOwner) {
    const std::string name = tempPath("temporary.txt");
    {
        AUTO_FILE file(name.c_str(), "w+", true);
        EXPECT_EQ(::access(name.c_str(), F_OK), 0);
    }
    EXPECT_NE(::access(name.c_str(), F_OK), 0);
}

TEST(AutoFile, FailuresRaiseTheOperationWithTheQuotedName) {
    const std::string missing = tempPath("no\tsuch.txt");
    // The tab in the name appears in the message as a backslash and a t.
    EXPECT_EQ(errorOf([&] { AUTO_FILE file(missing.c_str(), "r", false); }),
              "Cannot open file \"" + tempPath("no\\tsuch.txt") + "\"");

    // A temporary file must be a new one: "r" is refused before anything is
    // opened, and an existing file is not removed.
    const std::string existing = tempPath("existing.txt");
    { AUTO_FILE create(existing.c_str(), "w", false); }
    EXPECT_EQ(errorOf([&] { AUTO_FILE file(existing.c_str(), "r", true); }),
              "Cannot make temporary file \"" + existing + "\"");
    EXPECT_EQ(::access(existing.c_str(), F_OK), 0);
    ::unlink(existing.c_str());
}

TEST(AutoFile, ThrowOperationNamesTheFile) {
    const std::string name = tempPath("op.txt");
    AUTO_FILE file(name.c_str(), "w", true);
    EXPECT_EQ(errorOf([&] { file.throwOperation("read"); }), "Cannot read file \"" + name + "\"");
}

}  // namespace
