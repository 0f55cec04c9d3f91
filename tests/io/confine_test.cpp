// What a confined process refuses in the io layer: folders, files, file
// names and lock files made, removed or renamed outside its folder, and
// plug-in modules loaded at all.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/modulelibrary.h"
#include "base/vundir.h"
#include "io/vunfilelock.h"
#include "tests/confined_child.h"

// Checks that a confined process is refused changes outside its folder and module loading, while
// the same kinds of file change succeed inside. Each lambda joins its results with && into one
// answer, so the first unexpected result skips the remaining calls.
TEST(ConfinedIo, FolderAndFileChangesOutsideAreRefused) {
    ConfineFolders folders;
    const std::string kept = folders.out("kept");
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the child starts.
    std::ofstream(kept) << "x";
    const std::string outside = folders.outside();
    expectInConfinedChild(folders.inside(), [&] {
        // Starting at 0 makes the later fd < 0 meaningful: createTempFile itself must have set a
        // negative value.
        int fd = 0;
        bool denied = false;
        return !VunDir::createDirectory((outside + "/d").c_str()) &&
               !VunDir::deleteFile(kept.c_str(), &denied) && denied &&
               !VunDir::renameFile(kept.c_str(), (outside + "/moved").c_str()) &&
               !VunDir::renameFile(kept.c_str(), "moved") &&
               VunDir::createTempFile("t", VunString(outside.c_str()), &fd).isEmpty() && fd < 0 &&
               !VunFileLock(VunString(kept.c_str())).lock();
    });
    EXPECT_EQ(std::filesystem::directory_iterator(folders.outside())->path(), kept);
    EXPECT_TRUE(std::filesystem::exists(kept));
    EXPECT_FALSE(std::filesystem::exists(folders.inside() + "/moved"));
}

TEST(ConfinedIo, FolderAndFileChangesInsideGoOn) {
    ConfineFolders folders;
    expectInConfinedChild(folders.inside(), [] {
        std::ofstream("a") << "x";
        int fd = -1;
        const VunString temporary = VunDir::createTempFile("t", VunString("."), &fd);
        if (fd >= 0) ::close(fd);
        // The order matters: "d" must exist before "a" can move into it, and the deletion needs
        // the moved file.
        return VunDir::createDirectory("d") && VunDir::renameFile("a", "d/b") &&
               VunDir::deleteFile("d/b") && !temporary.isEmpty() && fd >= 0;
    });
}

TEST(ConfinedIo, ModulesAreNotLoaded) {
    ConfineFolders folders;
    expectInConfinedChild(folders.inside(), [] {
        VunString error;
        // This is the C maths library of glibc systems; comparing the exact message below tells a
        // refusal from a library that was not found.
        void* handle = openModuleLibrary(VunString("libm.so.6"), error);
        return handle == nullptr &&
               error == VunString(
                            "module 'libm.so.6' is not loaded: modules are refused in this "
                            "process");
    });
}
