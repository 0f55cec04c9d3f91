// The wildcard listing of one folder as a string array.
#include "io/readdirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "arrays/sarrayvalues.h"
#include "base/vundir.h"
#include "io/io_test_files.h"
#include "tests/arrays/array_test_support.h"

namespace {

using iotest::str;

// The names of a listing, sorted, each followed by '|'.
std::string sortedNames(SarrayValue* list) {
    std::vector<std::string> names;
    // The listing's order is left open, so the names are sorted here before they are joined and
    // compared.
    for (int i = 0; i < list->storage().size; ++i) names.push_back(str(list->text(i)));
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& name : names) joined += name + "|";
    return joined;
}

TEST(ReadDirectory, ListsTheMatchingEntriesWithoutDotAndDotDot) {
    const std::string dir = std::string(VunDir::temporary().cs()) + "/readdir_test";
    ::mkdir(dir.c_str(), 0700);
    for (const char* name : {"a1.txt", "a2.txt", "b.txt", ".hidden", "a3.dat"})
        ::close(::open((dir + "/" + name).c_str(), O_CREAT | O_WRONLY, 0600));
    ::mkdir((dir + "/asub").c_str(), 0700);

    // "a?.*" takes exactly one character between the "a" and the dot, so a3.dat matches and asub,
    // which has no dot, does not. "*" takes .hidden as well, so a leading dot alone does not keep
    // an entry out.
    const struct {
        const char* mask;
        const char* names;
    } rows[] = {{"a*.txt", "a1.txt|a2.txt|"},
                {"*", ".hidden|a1.txt|a2.txt|a3.dat|asub|b.txt|"},
                {"a?.*", "a1.txt|a2.txt|a3.dat|"},
                {"zz*", ""}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mask);
        ValueRef list(ReadDirectory(VunString(dir.c_str()), VunString(row.mask), nullptr));
        // A mask that matches nothing, "zz*", must still give a list, an empty one; null is kept
        // for a folder that cannot be opened.
        ASSERT_TRUE(list);
        EXPECT_EQ(sortedNames(static_cast<SarrayValue*>(list.get())), row.names);
    }
    std::filesystem::remove_all(dir);
}

TEST(ReadDirectory, AOneCharacterNameIsOpenedAsItIs) {
    // "/" is not made "//"; "." lists the working directory.
    ValueRef root(ReadDirectory(VunString("/"), VunString("tmp"), nullptr));
    ASSERT_TRUE(root);
    // The mask has no wildcard, so just the entry of that very name is expected.
    EXPECT_EQ(sortedNames(static_cast<SarrayValue*>(root.get())), "tmp|");
    ValueRef here(ReadDirectory(VunString("."), VunString("*"), nullptr));
    EXPECT_TRUE(here);
}

TEST(ReadDirectory, AFolderThatCannotBeOpenedIsReported) {
    // The sink is made before the call, so that the message of the failed open is in its text
    // afterwards.
    ErrorSink errors;
    EXPECT_EQ(ReadDirectory(VunString("/no/such/folder"), VunString("*"), nullptr), nullptr);
    EXPECT_EQ(errors.text, "dir not found\n");
}

}  // namespace
