// The file handlers without script names, over the file class itself:
// opening into a variable or "tmp.f", reading through the method "Read",
// closing.
#include "builtins/filehandlers.h"

#include <filesystem>
#include <fstream>

#include "io/filevalues.h"
#include "io/vunfile.h"
#include "shellrunfixture.h"

namespace {

class FileHandlersTest : public ShellRunFixture {
protected:
    void SetUp() override {
        ShellRunFixture::SetUp();
        saved_ = std::filesystem::current_path();
        folder_ =
            std::filesystem::temp_directory_path() / ("filehandlers." + std::to_string(getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        std::filesystem::current_path(folder_);
        std::ofstream("data") << "x\ny\n";
        std::ofstream("other") << "z\n";
        handler("Open", fOpen);
        handler("ReadFile", fRead);
        handler("Close", fClose);
        out.clear();
    }
    void TearDown() override {
        ShellRunFixture::TearDown();
        std::filesystem::current_path(saved_);
        std::filesystem::remove_all(folder_);
    }

    // Enters `fn` as a built-in of that name taking any arguments.
    void handler(const char* name, BuiltinHandler fn) {
        shell->objects->Insert(new BuildFunctionValue(VunString(name), fn));
    }

    Value* global(const char* name) { return shell->objects->existObject(name, true)->getValue(I); }

    std::filesystem::path saved_;
    std::filesystem::path folder_;
};

TEST_F(FileHandlersTest, OpenReadAndCloseThroughTheClass) {
    ASSERT_EQ(run("f = 0\nOpen(\"data\", f)\n"), 0);
    auto* opened = dynamic_cast<FileClassInstanceValue*>(global("f"));
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->type(), vtFile);
    ASSERT_NE(opened->file(), nullptr);
    EXPECT_TRUE(opened->file()->Opened());
    ASSERT_EQ(run("r = ReadFile(\"\\n\", f)\nr2 = ReadFile(\"\\n\", f)\n"), 0);
    EXPECT_STREQ(global("r")->asString(nullptr, nullptr).cs(), "x");
    EXPECT_STREQ(global("r2")->asString(nullptr, nullptr).cs(), "y");
    // A buffer that names tmp.f would make "tmp" a variable before the call
    // could make the folder.
    ASSERT_EQ(run("Open(\"other\")\n"), 0);
    ASSERT_EQ(run("t = tmp.f\n"), 0);
    VunString name;
    ASSERT_EQ(geinar(global("t"), "name", I, "s", &name), 1);
    EXPECT_STREQ(name.cs(), "other");
    ASSERT_EQ(run("Close(f)\n"), 0);
    // Closing left the untyped empty value in the variable.
    Value* closed = global("f");
    ASSERT_NE(closed, nullptr);
    EXPECT_EQ(closed->type(), VTUnknown);
}

TEST_F(FileHandlersTest, ValuesThatAreNoFileAreRefused) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"g = 5\nClose(g)\n", "wrong arguments in 'Close'"},
        {"g = 5\nReadFile(\"a\", g)\n", "there is no open files"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        out.clear();
        EXPECT_NE(run(c.text), 0);
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
}

}  // namespace
