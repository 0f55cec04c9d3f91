// Tests of plug-in modules: completing library names, loading a module and
// its record, the loading order, libraries that others may write, and the
// libraries external functions of compiled code name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/modulelibrary.h"
#include "shell/modulevalues.h"
#include "tests/shell/codefilefixture.h"
#include "values/functionvalues.h"
#include "values/stringvalues.h"

namespace fs = std::filesystem;

namespace {

// A module library the build made.
fs::path builtModule(const char* name) {
    // The folder is fixed when the tests are compiled, through the macro VUN_TEST_MODULE_DIR. The
    // name is used as it stands, so "testmod" gives testmod.so in that folder, with no "lib" put
    // in front.
    return fs::path(VUN_TEST_MODULE_DIR) / (std::string(name) + ".so");
}

// Gives each test an empty work folder that is also the shell's current folder, so that tests can
// put libraries there under chosen names, modes and owners without touching the built ones.
class ModuleTest : public CodeFileFixture {
protected:
    void SetUp() override {
        CodeFileFixture::SetUp();
        // The folder's name is the same for each test, so whatever an interrupted run left there
        // is removed before the folder is made again.
        work = fs::temp_directory_path() / "modules";
        fs::remove_all(work);
        fs::create_directories(work);
        // The path must exist before it can be made canonical. Links in the temporary path are
        // resolved here because tests compare whole messages with paths built from `work`.
        work = fs::canonical(work);
        // A bare name such as "testmod" is then looked for in the work folder.
        ASSERT_TRUE(shell->chDir(VunString(work.string().c_str())));
        // A value inherited from the environment would make the test library leave a marker in
        // tests that did not ask for one.
        unsetenv("VUN_TESTMOD_MARKER");
    }
    void TearDown() override {
        // The environment belongs to the process, not to the fixture, so a marker path set by one
        // test would otherwise reach the next.
        unsetenv("VUN_TESTMOD_MARKER");
        CodeFileFixture::TearDown();
        fs::remove_all(work);
    }

    // Copies the built module `name` into the work folder as `as`, with
    // the permission bits `mode`.
    fs::path copyModule(const char* name, const std::string& as, fs::perms mode) {
        // `as` may contain folders: "gw/testmod.so" first makes the folder gw below the work
        // folder.
        const fs::path to = work / as;
        fs::create_directories(to.parent_path());
        fs::copy_file(builtModule(name), to, fs::copy_options::overwrite_existing);
        // Replacing the bits makes the mode exactly `mode`, whatever the built library had or the
        // umask took away.
        fs::permissions(to, mode, fs::perm_options::replace);
        return to;
    }
    // Counts the module objects in the shell's list. Tests use it to see that a second load adds
    // no object and that a failed load leaves none behind.
    int moduleCount() {
        int n = 0;
        for (int i = 0; i < shell->objects->count; ++i)
            if (shell->objects->atObj(i)->type() == VTModule) ++n;
        return n;
    }
    // Gives the string a global holds. A missing object or a value of another type comes back as a
    // marker text, so that a comparison fails with a readable message instead of a null access.
    std::string textOf(const char* name) {
        Value* v = object(name);
        if (v == nullptr) return "<none>";
        Value* held = v->getValue(I);
        return held != nullptr && held->type() == VTString
                   ? std::string(static_cast<StringValue*>(held)->asString(nullptr, nullptr).cs())
                   : "<not a string>";
    }

    // A group of ordinary users (above the system's own groups).
    static constexpr gid_t kUsersGroup = 4242;
    // Mode 0644: the group and others may read the file, but only its owner may write it. Tests
    // add single write bits to this, so group_write gives 0664 and others_write gives 0646.
    static constexpr fs::perms kPrivate = fs::perms::owner_read | fs::perms::owner_write |
                                          fs::perms::group_read | fs::perms::others_read;
    fs::path work;
};

TEST_F(ModuleTest, NamesAreCompletedAsTheLoaderIsToTakeThem) {
    // None of these files exists, so only the ending is completed. A name already ending in .so
    // stays as it is, and the dot in the folder of "a.b/mod" does not count as an ending.
    const struct {
        const char* given;
        const char* completed;
    } absent[] = {{"mymod", "mymod.so"},
                  {"x.so", "x.so"},
                  {"dir/x", "dir/x.so"},
                  {"/x", "/x.so"},
                  {"a.b/mod", "a.b/mod.so"}};
    for (const auto& row : absent) {
        SCOPED_TRACE(row.given);
        VunString name(row.given);
        checkModuleName(name);
        EXPECT_STREQ(name.cs(), row.completed);
    }
    // Only the file's presence matters here, not its content. The stream is a temporary, so the
    // file is closed before the name is checked.
    std::ofstream(work / "mymod.so") << "x";
    VunString name("mymod");
    checkModuleName(name);
    // The "./" is needed because the system's loader looks up a name without a slash in its
    // library folders, not in the current one.
    EXPECT_STREQ(name.cs(), "./mymod.so");
}

TEST_F(ModuleTest, ANameWithASlashIsNeverTriedWithLib) {
    fs::create_directories(work / "dir");
    // The library does exist under the "lib" name, so a null result shows that this name was not
    // taken in place of dir/x.so.
    fs::copy_file(builtModule("testmod"), work / "dir" / "libx.so");
    VunString error;
    EXPECT_EQ(openModuleLibrary(VunString("dir/x"), error), nullptr);
    EXPECT_NE(std::string(error.cs()).find("dir/x.so"), std::string::npos) << error.cs();
}

TEST_F(ModuleTest, AModuleInTheCurrentFolderLoadsOnceAndAddsItsFunction) {
    copyModule("testmod", "testmod.so", kPrivate);
    // The index counter may have moved before this test, so results are compared with its value
    // here and not with 0.
    const int first = cur_module_index;
    ASSERT_TRUE(shell->readModule("testmod")) << out;
    // The second read succeeds without loading again: there is still one module object, and the
    // counter has moved by one, not two.
    ASSERT_TRUE(shell->readModule("testmod")) << out;
    EXPECT_EQ(moduleCount(), 1);
    auto* module = static_cast<ModuleValue*>(object("testmod"));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->type(), VTModule);
    EXPECT_EQ(module->moduleIndex, first);
    EXPECT_EQ(cur_module_index, first + 1);
    EXPECT_STREQ(module->asString(nullptr, nullptr).cs(), "testmod");
    EXPECT_EQ(run("t = testmod_text()"), 0) << out;
    EXPECT_EQ(textOf("t"), "text of testmod");
}

TEST_F(ModuleTest, ReadModuleInAScriptLoadsTheModule) {
    // The command the compiler knows the statement by: the catalogue's,
    // or one made here when the catalogue made none.
    if (shell->readCommand == nullptr) {
        auto* read = new CommandValue(VunString("read"));
        shell->objects->Insert(read);
        shell->readCommand = read;
    }
    copyModule("testmod", "testmod.so", kPrivate);
    // The function is called in the same text that reads the module, so nothing before this run
    // could have made its name known.
    EXPECT_EQ(run("read module testmod\nt = testmod_text()\n"), 0) << out;
    EXPECT_EQ(textOf("t"), "text of testmod");
    auto* module = static_cast<ModuleValue*>(object("testmod"));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->type(), VTModule);
    EXPECT_EQ(module->flags(), 8u);
}

TEST_F(ModuleTest, ModulesGetIndexesInLoadingOrderAndCodeFilesListThemSo) {
    // The files are copied in the opposite order to the loading below, so the indexes cannot come
    // from the order in which the files were made.
    copyModule("testmod_b", "testmod_b.so", kPrivate);
    copyModule("testmod", "testmod.so", kPrivate);
    const int first = cur_module_index;
    ASSERT_TRUE(shell->readModule("testmod")) << out;
    ASSERT_TRUE(shell->readModule("testmod_b")) << out;
    ASSERT_NE(object("testmod"), nullptr) << out;
    ASSERT_NE(object("testmod_b"), nullptr) << out;
    EXPECT_EQ(static_cast<ModuleValue*>(object("testmod"))->moduleIndex, first);
    EXPECT_EQ(static_cast<ModuleValue*>(object("testmod_b"))->moduleIndex, first + 1);
    VunString body;
    ASSERT_GT(shell->code->write(body, I), 0) << out;
    const std::string bytes(body.cs(), body.length());
    // The body starts with a 16-bit zero and a 32-bit module count, here 2, which together take
    // six bytes.
    EXPECT_EQ(bytes.substr(0, 2 + 4), ImageBytes().u16(0).u32(2).text());
    // Each module adds two strings, which are equal here because each module was read by its plain
    // name. The list starts at offset 6, right after the count.
    const std::string modules =
        ImageBytes().str("testmod").str("testmod").str("testmod_b").str("testmod_b").text();
    EXPECT_EQ(bytes.substr(6, modules.size()), modules);
}

TEST_F(ModuleTest, ALibraryWithoutTheRecordGetsNoIndexAFailingInitUsesOne) {
    // The counter moves before the module's init runs and is not moved back when that fails. Index
    // numbers can therefore have gaps, and the counter is no measure of how many modules are
    // loaded.
    const struct {
        const char* name;
        const char* message;
        int indexesUsed;
    } rows[] = {
        {"testmod_norecord", " Error> cannot find external 'InitModuleStruct' \n", 0},
        {"testmod_fail", " Error> error while loading module 'testmod_fail' \n", 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row compares the whole output, so the messages of the row before must go first.
        out.clear();
        copyModule(row.name, std::string(row.name) + ".so", kPrivate);
        const int first = cur_module_index;
        EXPECT_FALSE(shell->readModule(row.name));
        // The specific cause is printed first, then the general line that names the module.
        EXPECT_EQ(out,
                  std::string(row.message) + " Error> can not read module '" + row.name + "' \n");
        EXPECT_EQ(cur_module_index, first + row.indexesUsed);
        EXPECT_EQ(moduleCount(), 0);
    }
}

TEST_F(ModuleTest, AMissingModuleSaysWhyAndIsNotLoaded) {
    EXPECT_FALSE(shell->readModule("nomod"));
    // A bare name is also tried with "lib" in front, and the reason printed is that of this try.
    // The rest of the first line is the system loader's own wording, so the test depends on it.
    EXPECT_EQ(out,
              " Error> libnomod.so: cannot open shared object file: No such file or "
              "directory \n"
              " Error> can not open module 'nomod' \n"
              " Error> can not read module 'nomod' \n");
}

TEST_F(ModuleTest, ALibraryOthersMayWriteIsRefusedBeforeItsCodeRuns) {
    const fs::path marker = work / "marker";
    // The test library creates the file named by this variable when it is loaded. A missing marker
    // therefore shows that the refusal came before any of its code ran.
    setenv("VUN_TESTMOD_MARKER", marker.c_str(), 1);
    const struct {
        const char* as;
        fs::perms extra;
    } rows[] = {{"gw/testmod.so", fs::perms::group_write},
                {"ow/testmod.so", fs::perms::others_write}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.as);
        out.clear();
        copyModule("testmod", row.as, kPrivate | row.extra);
        const std::string path = (work / row.as).string();
        // Run as root, the file is root's: give it a group of users, which
        // the system's own groups are not.
        if (geteuid() == 0) {
            ASSERT_EQ(chown(path.c_str(), 0, kUsersGroup), 0);
        }
        EXPECT_FALSE(shell->readModule(path.c_str()));
        EXPECT_EQ(out, " Error> module file '" + path +
                           "' is not safe to load: writable by group or others \n"
                           " Error> can not open module '" +
                           path +
                           "' \n"
                           " Error> can not read module '" +
                           path + "' \n");
        EXPECT_FALSE(fs::exists(marker)) << "the library's code ran";
    }
    // The counterpart of the rows above: the same library without the extra bit loads and leaves
    // its marker, so the marker's absence there means something.
    const fs::path file = copyModule("testmod", "ok/testmod.so", kPrivate);
    EXPECT_TRUE(shell->readModule(file.c_str())) << out;
    EXPECT_TRUE(fs::exists(marker));
}

// Debian's /usr/local/lib is root's and writable by the system group staff:
// a file or folder root owns with a system group may be group-writable; the
// same bit with a group of users refuses the folder as it refuses the file.
TEST_F(ModuleTest, GroupWritableIsAcceptedOnlyForRootWithASystemGroup) {
    if (geteuid() != 0) GTEST_SKIP() << "giving files to root and its groups needs root";
    const fs::path marker = work / "marker";
    setenv("VUN_TESTMOD_MARKER", marker.c_str(), 1);
    // Mode 2775: the owner and the group may write, others may only read and enter, and the
    // set-group bit is on.
    const fs::perms folderMode = fs::perms::owner_all | fs::perms::group_all |
                                 fs::perms::others_read | fs::perms::others_exec |
                                 fs::perms::set_gid;
    // The group is given by number, so no group of that name needs to exist on the machine.
    const gid_t staff = 50;
    // Each refused row differs from the accepted first row in one group only, so the message shows
    // whether the folder or the file was the reason.
    const struct {
        const char* folder;
        gid_t folderGroup;
        gid_t fileGroup;
        const char* refused;  // null: loaded
    } rows[] = {
        {"sys", staff, staff, nullptr},
        {"usersfolder", kUsersGroup, staff, "folder"},
        {"usersfile", staff, kUsersGroup, "file"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.folder);
        out.clear();
        // The accepted row leaves a marker, which would make the refused rows after it look as if
        // the library had run.
        fs::remove(marker);
        const fs::path file = copyModule("testmod", std::string(row.folder) + "/testmod.so",
                                         kPrivate | fs::perms::group_write);
        const fs::path folder = work / row.folder;
        ASSERT_EQ(chown(folder.c_str(), 0, row.folderGroup), 0);
        fs::permissions(folder, folderMode, fs::perm_options::replace);
        ASSERT_EQ(chown(file.c_str(), 0, row.fileGroup), 0);
        const bool loaded = shell->readModule(file.c_str());
        if (row.refused == nullptr) {
            EXPECT_TRUE(loaded) << out;
            EXPECT_TRUE(fs::exists(marker));
            continue;
        }
        EXPECT_FALSE(loaded);
        // A refused file is described by its bits alone, while a refused folder is named in the
        // message, since it need not be the one directly above the file.
        const std::string why = std::string(row.refused) == "file"
                                    ? "writable by group or others"
                                    : "folder '" + folder.string() + "' is writable by its group";
        EXPECT_EQ(out, " Error> module file '" + file.string() + "' is not safe to load: " + why +
                           " \n Error> can not open module '" + file.string() +
                           "' \n Error> can not read module '" + file.string() + "' \n");
        EXPECT_FALSE(fs::exists(marker)) << "the library's code ran";
    }
}

TEST_F(ModuleTest, ALibraryOfAnotherUserOrBelowAnOpenFolderIsRefused) {
    // Such files were loaded: only the file's own permission bits were
    // looked at.
    const fs::path marker = work / "marker";
    setenv("VUN_TESTMOD_MARKER", marker.c_str(), 1);
    const fs::perms open = fs::perms::all;
    // Mode 1777, as a shared temporary folder commonly has. With the sticky bit, users who own
    // neither the folder nor a file in it cannot rename or delete that file, so such a folder is
    // accepted.
    const fs::perms sticky = fs::perms::all | fs::perms::sticky_bit;
    const fs::perms plain = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec;
    // In the "above" row the open folder is not the library's own but the one over it, which shows
    // that the check climbs the path and names the folder it stopped at.
    const struct {
        const char* as;
        const char* folder;  // relative to the work folder
        fs::perms folderMode;
        const char* refusedFolder;  // null: loaded
    } rows[] = {
        {"open/testmod.so", "open", open, "open"},
        {"above/below/testmod.so", "above", open, "above"},
        {"sticky/testmod.so", "sticky", sticky, nullptr},
        {"closed/testmod.so", "closed", plain, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.as);
        out.clear();
        fs::remove(marker);
        const fs::path file = copyModule("testmod", row.as, kPrivate);
        // The mode is set only now because copyModule makes the folders itself.
        fs::permissions(work / row.folder, row.folderMode, fs::perm_options::replace);
        const bool loaded = shell->readModule(file.c_str());
        // The result is already held in `loaded`, so the folder gets its ordinary mode back before
        // any expectation is checked.
        fs::permissions(work / row.folder, plain, fs::perm_options::replace);
        if (row.refusedFolder == nullptr) {
            EXPECT_TRUE(loaded) << out;
            EXPECT_TRUE(fs::exists(marker));
            continue;
        }
        EXPECT_FALSE(loaded);
        EXPECT_EQ(out, " Error> module file '" + file.string() + "' is not safe to load: folder '" +
                           (work / row.refusedFolder).string() +
                           "' is writable by others \n"
                           " Error> can not open module '" +
                           file.string() +
                           "' \n"
                           " Error> can not read module '" +
                           file.string() + "' \n");
        EXPECT_FALSE(fs::exists(marker)) << "the library's code ran";
    }
    // The rows above have run by now. For an ordinary user the test is reported as skipped, but a
    // failed expectation among them still counts as a failure.
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    out.clear();
    fs::remove(marker);
    const fs::path foreign = copyModule("testmod", "foreign/testmod.so", kPrivate);
    // The mode stays 0644 and the folder keeps its owner, so the file's owner is the only thing
    // left to refuse.
    ASSERT_EQ(chown(foreign.c_str(), 4242, 4242), 0);
    EXPECT_FALSE(shell->readModule(foreign.c_str()));
    EXPECT_EQ(out, " Error> module file '" + foreign.string() +
                       "' is not safe to load: owned by another user \n"
                       " Error> can not open module '" +
                       foreign.string() +
                       "' \n"
                       " Error> can not read module '" +
                       foreign.string() + "' \n");
    EXPECT_FALSE(fs::exists(marker)) << "the library's code ran";
}

// ---- external functions ----

TEST_F(ModuleTest, AnExternalFunctionOpensItsLibraryAsAModuleWouldBe) {
    const fs::path good = copyModule("testmod", "ext/testmod.so", kPrivate);
    const fs::path open = copyModule("testmod", "ext/open.so", kPrivate | fs::perms::group_write);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(open.c_str(), 0, kUsersGroup), 0);
    }
    ValueRef f(new ExternalFunctionValue(UserFunctionValue::kNoBody, "ext"));
    auto* ext = static_cast<ExternalFunctionValue*>(f.get());
    EXPECT_TRUE(ext->set_module(VunString(good.c_str()), "sym", 2, VTString)) << out;
    EXPECT_NE(ext->library, nullptr);
    // Opening the library does not make the function callable: a run gives null and prints the
    // message below.
    EXPECT_EQ(ext->run(0, nullptr, I), nullptr);
    EXPECT_EQ(out, " Error> this feature is not supported in this release \n");
    out.clear();
    EXPECT_FALSE(ext->set_module(VunString(open.c_str()), "sym", 2, VTString));
    // A failed call also drops the library that the earlier successful call had opened, so the
    // function does not keep the old one.
    EXPECT_EQ(ext->library, nullptr);
    // The reason is the same text that reading a module gives, but here it stands inside a single
    // line after "Reason :".
    EXPECT_EQ(out, " Error> can not open module '" + open.string() + "'. Reason : module file '" +
                       open.string() + "' is not safe to load: writable by group or others \n");
    out.clear();
    const std::string missing = (work / "missing.so").string();
    EXPECT_FALSE(ext->set_module(VunString(missing.c_str()), "sym", 2, VTString));
    // The path contains a slash, so no "lib" name is tried and the loader's message repeats the
    // path as given.
    EXPECT_EQ(out, " Error> can not open module '" + missing + "'. Reason : " + missing +
                       ": cannot open shared object file: No such file or directory \n");
}

TEST_F(ModuleTest, ACodeFileNamingALibraryOpensItOrFails) {
    const fs::path good = copyModule("testmod", "lib/testmod.so", kPrivate);
    // The write bit for others is refused whatever the group is, so this file needs no change of
    // group when the test runs as root.
    const fs::path open = copyModule("testmod", "lib/open.so", kPrivate | fs::perms::others_write);
    // Builds a code file that lists no modules and holds the external function "ext". Only the
    // library's name varies, so the two readings below differ in nothing else.
    auto imageNaming = [](const std::string& library) {
        return ImageBytes()
            .bytes("VUC107")
            .u16(0)
            .u32(0)
            .u32(1)
            .u8(1)
            .u32(kCodeNoIndex)
            .u32(kCodeNoIndex)
            .str("ext")
            .u16(0)
            .u16(0)
            .u16(0)
            .u16(0)
            .u16('s')
            .str(library)
            .str("ext")
            .u32(0)
            .u32(0)
            .text();
    };
    const std::string loads = imageNaming(good.string());
    // readImage gives the number of bytes it took, so the full size means that nothing was left
    // over. A failed reading gives 0.
    ASSERT_EQ(readImage(loads), static_cast<int>(loads.size())) << out;
    auto* ext = static_cast<ExternalFunctionValue*>(object("ext"));
    ASSERT_NE(ext, nullptr);
    EXPECT_TRUE(ext->isExternal());
    EXPECT_NE(ext->library, nullptr);
    EXPECT_NE(run("y = ext()"), 0);
    EXPECT_NE(out.find("this feature is not supported in this release"), std::string::npos) << out;
    out.clear();
    // Without this removal the function from the first reading would still be found at the end,
    // and the last check could not show that the failed reading added none.
    shell->objects->remove("ext", I, 1);
    EXPECT_EQ(readImage(imageNaming(open.string())), 0);
    EXPECT_EQ(out, " Error> can not open module '" + open.string() + "'. Reason : module file '" +
                       open.string() + "' is not safe to load: writable by group or others \n");
    EXPECT_EQ(object("ext"), nullptr);
}

}  // namespace
