// The write forms that hand their result to an object's Write method: the
// server form with a value, a file name and the word binary, and the text
// form with the text written and the file name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "shell/commands.h"
#include "shell/shellrunfixture.h"
#include "values/preferencevalue.h"
#include "values/functionvalues.h"
#include "values/intvalues.h"
#include "values/stringvalues.h"

namespace {

// Each test calls a write handler directly instead of running a write statement. SetUp defines the
// receiving objects by script, runningWith puts a write command on the call stack with one of them
// as its output, and call invokes the handler. What the object's Write method prints and what the
// handler reports are both looked for in `out`.
class WriteToObject : public ShellRunFixture {
protected:
    void SetUp() override {
        ShellRunFixture::SetUp();
        // Sink's Write prints what it received and returns its tag, so a successful hand-over
        // shows in the output. Broken's Write ends in fail() and gives the handler no result to
        // use.
        ASSERT_EQ(run("class Sink\n"
                      "    tag\n"
                      "    function Write(what, path, word)\n"
                      "        print \"got\", what, path\n"
                      "        return this.tag\n"
                      "    endfunction\n"
                      "endclass\n"
                      "class Broken\n"
                      "    tag\n"
                      "    function Write(what, path, word)\n"
                      "        return fail()\n"
                      "    endfunction\n"
                      "endclass\n"
                      "good = Sink(1)\n"
                      "bad = Broken(0)\n"),
                  0);
        // Anything printed while the script ran is dropped, so the tests search only the output of
        // their own calls.
        out.clear();
    }
    void TearDown() override {
        // The pointer is still null if a test stops before runningWith. The command leaves the
        // call stack before its reference is released, so the stack never refers to a command
        // already gone.
        if (command_ != nullptr) {
            I->callStack->pop();
            command_->release();
        }
        ShellRunFixture::TearDown();
    }

    // The write command running with `output` holding the global `sink`.
    void runningWith(const char* sink) {
        command_ = new CommandValue("write");
        // This reference belongs to the fixture and is the one TearDown releases.
        command_->addRef();
        Value* target = shell->objects->existObject(sink, true)->getValue(I);
        command_->addOptionalArg("output", target);
        command_->addOptionalArg("file", new StringValue(""));
        command_->addOptionalArg("name", new StringValue(""));
        I->callStack->push(command_);
    }

    Value* call(BuiltinHandler handler, std::vector<Value*> arguments) {
        // The arguments arrive newly made, so each gets a reference for the length of the call.
        // Releasing them afterwards frees whatever the handler did not keep.
        for (Value* v : arguments) v->addRef();
        Value* result = handler(static_cast<int>(arguments.size()), arguments.data(), I);
        for (Value* v : arguments) v->release();
        return result;
    }

    CommandValue* command_ = nullptr;
};

TEST_F(WriteToObject, TheServerFormHandsOverValueFileNameAndWord) {
    runningWith("good");
    EXPECT_EQ(call(cmdWriteToServerBinary, {new IntValue(5), new StringValue("f")}), I->noValue);
    // Sink prints its parts without spaces: "got", the value 5 and the file name. The handler has
    // added ".bin" to the name "f" before handing it over.
    EXPECT_NE(out.find("got5f.bin"), std::string::npos) << out;
    EXPECT_NE(out.find("object 'f.bin' is written to 'Sink' as binary"), std::string::npos) << out;
}

TEST_F(WriteToObject, TheServerFormReportsAMethodWithoutResult) {
    runningWith("bad");
    // A failing Write method is reported in the output, yet the handler still returns noValue. The
    // null result is for refused arguments, as the next test shows.
    EXPECT_EQ(call(cmdWriteToServerBinary, {new IntValue(5), new StringValue("f")}), I->noValue);
    EXPECT_NE(out.find("'Broken' returned some unknown error"), std::string::npos) << out;
}

TEST_F(WriteToObject, TheServerFormRefusesOtherArguments) {
    runningWith("good");
    // The second argument is an integer where the file name should be a string.
    EXPECT_EQ(call(cmdWriteToServerBinary, {new IntValue(5), new IntValue(6)}), nullptr);
    EXPECT_NE(out.find("wrong arguments in 'write'"), std::string::npos) << out;
    out.clear();
    // A value of unknown type is reported as an object not found, even though the file name is
    // missing from this call as well.
    EXPECT_EQ(call(cmdWriteToServerBinary, {new Value(VTUnknown, kOrdinaryFlags)}), nullptr);
    EXPECT_NE(out.find("object not found"), std::string::npos) << out;
}

TEST_F(WriteToObject, TheTextFormHandsOverTheTextAndWritesNoFile) {
    const std::string folder = std::string(std::getenv("TMPDIR")) + "/textobject";
    std::filesystem::create_directories(folder);
    // The file name passed below is relative, so a file written by mistake would land in this
    // folder, where the last check looks for it.
    std::filesystem::current_path(folder);
    runningWith("good");
    Value* style = shell->objects->atVar("table.options.style");
    ASSERT_NE(style, nullptr);
    // The type is checked first because the static_cast below does no checking of its own.
    ASSERT_EQ(style->type(), VTPreference);
    // The style word text: the preference's choice 2.
    Value* word =
        new PreferenceInstanceValue(static_cast<PreferenceValue*>(style), 2, kOrdinaryFlags);
    // The style word between the value and the file name selects the form and is not handed on:
    // Sink prints "got5res.txt", with the name unchanged, unlike the ".bin" of the server form.
    EXPECT_EQ(call(cmdWriteText, {new IntValue(5), word, new StringValue("res.txt")}), I->noValue);
    EXPECT_NE(out.find("got5res.txt"), std::string::npos) << out;
    EXPECT_NE(out.find("integer '' is written to file 'res.txt'"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(folder + "/res.txt"));
}

}  // namespace
