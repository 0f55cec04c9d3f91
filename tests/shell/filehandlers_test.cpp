// The file handlers without script names, over a script class "file"
// standing in for the file class: opening into a variable or "tmp.f",
// reading through the method "Read", closing.
#include "builtins/filehandlers.h"

#include "shellrunfixture.h"

namespace {

class FileHandlersTest : public ShellRunFixture {
protected:
    void SetUp() override {
        ShellRunFixture::SetUp();
        handler("Open", fOpen);
        handler("ReadFile", fRead);
        handler("Close", fClose);
        ASSERT_EQ(run("class file\n"
                      "    name\n"
                      "    function Read(a)\n"
                      "        return \"read \" + a\n"
                      "    endfunction\n"
                      "endclass\n"),
                  0);
        out.clear();
    }

    // Enters `fn` as a built-in of that name taking any arguments.
    void handler(const char* name, BuiltinHandler fn) {
        shell->objects->Insert(new BuildFunctionValue(VunString(name), fn));
    }
};

TEST_F(FileHandlersTest, OpenReadAndCloseThroughTheClass) {
    struct Step {
        const char* text;
        const char* out;
    };
    const Step steps[] = {
        {"f = 0\nOpen(\"data\", f)\nf\n", "{name = data}"},
        {"r = ReadFile(\"a\", f)\n", ""},
        // A buffer that names tmp.f would make "tmp" a variable before the
        // call could make the folder.
        {"Open(\"other\")\n", ""},
        {"tmp.f\n", "{name = other}"},
        {"Close(f)\n", ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text);
        out.clear();
        EXPECT_EQ(run(step.text), 0);
        EXPECT_EQ(out, step.out);
    }
    Value* read = shell->objects->existObject("r", true)->getValue(I);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::string(read->asString(nullptr, nullptr).cs()), "read a");
    // Closing left the untyped empty value in the variable.
    Value* closed = shell->objects->existObject("f", true)->getValue(I);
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
