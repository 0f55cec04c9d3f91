// Shell command handlers called directly: history over the typed lines,
// test with a not-a-number difference, connect on a server object, web
// with a stand-in table and a browser that copies the page, and the
// conversion of help topics to terminal text.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "shell/commandfixture.h"
#include "shell/commands.h"
#include "shell/lineeditor.h"
#include "shell/vunhelp.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/preferencevalue.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"
#include "values/wordvalues.h"
#include "whole_file.h"

namespace {

// ---- history ----

class HistoryTest : public CommandFixture {
protected:
    void SetUp() override {
        CommandFixture::SetUp();
        // The list is a global the handler reads, so the one found here is kept aside and put back
        // in TearDown.
        saved_ = HList;
        HList = new HistoryList;
        HList->Insert(new VunString("first line"));
        HList->Insert(new VunString("second line"));
    }
    void TearDown() override {
        // The test's own list must go before the pointer is set back; in the other order the saved
        // list would be deleted.
        delete HList;
        HList = saved_;
        CommandFixture::TearDown();
    }

    HistoryList* saved_ = nullptr;
};

// An argument of 1 leaves only the newest line, while 3 with two lines held gives both instead of
// an error. Numbers are padded to five places, so the first line starts with four blanks and "1".
TEST_F(HistoryTest, LinesFromTheEndNumberedOrNot) {
    const struct {
        const char* what;
        bool numbered;
        Value* argument;  // null: none
        const char* expected;
    } rows[] = {
        {"all", false, nullptr, " first line\n second line\n"},
        {"more than there are", false, new IntValue(3), " first line\n second line\n"},
        {"the last one", false, new IntValue(1), " second line\n"},
        {"numbered", true, new IntValue(3), "    1: first line\n    2: second line\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        out.clear();
        // Each row pushes a command of its own, so the one on top carries this row's option;
        // TearDown pops them all.
        running("history", {{"number", new LogicalValue(row.numbered ? 1 : 0, 1)}});
        // A null cannot stand for "no argument" in the vector, because call() takes a reference on
        // each element; the empty vector is used instead.
        Value* result =
            row.argument != nullptr ? call(cmdHistory, {row.argument}) : call(cmdHistory, {});
        EXPECT_EQ(result, I->noValue);
        EXPECT_EQ(out, row.expected);
    }
}

// The string "3" is not converted to a number. The refusal shows twice: as a null result and as
// error text in the captured output.
TEST_F(HistoryTest, AStringIsRefused) {
    running("history", {{"number", new LogicalValue(0, 1)}});
    EXPECT_EQ(call(cmdHistory, {new StringValue("3")}), nullptr);
    EXPECT_EQ(out, " Error> wrong arguments in 'history' \n");
}

// ---- test ----

class TestCommandTest : public CommandFixture {};

// Comparisons with a NaN are false, so a plain "difference too large" check would let 0.0 against
// NaN pass. The second call shows that a real difference of about 1e-7 is still accepted without
// output.
TEST_F(TestCommandTest, ANotANumberDifferenceFails) {
    running("test");
    EXPECT_EQ(call(cmdTest,
                   {new RWordValue("diff", 496), new RealValue(0.0), new RealValue(std::nan(""))}),
              nullptr);
    EXPECT_EQ(out, " Error> diff = nan \n");
    out.clear();
    EXPECT_EQ(
        call(cmdTest, {new RWordValue("diff", 496), new RealValue(1.0), new RealValue(1.0000001)}),
        I->noValue);
    EXPECT_EQ(out, "");
}

// ---- connect ----

// A value whose type name holds "Server" and whose member "Connect" (or
// "Disconnect") records `this` and gives 7.
class StandInServer : public Value {
public:
    StandInServer() : Value(VTCollection, kOrdinaryFlags) {}
    VunString Type(int) override { return "MyServer"; }
    // Any name but "Connect" gives null, which is how the disconnect call in the test below meets
    // a server lacking the member.
    Value* at(const char* name) override {
        if (std::string(name) != "Connect") return nullptr;
        auto* method = new BuildFunctionValue("Connect", [](int, Value**, Interpreter* I) {
            // The top of the this stack is read while the method runs, since the test expects the
            // stack to be empty again afterwards.
            seenThis() = I->thisStack->isEmpty() ? nullptr : I->thisStack->top();
            return static_cast<Value*>(new IntValue(7));
        });
        method->addRef();
        return method;
    }
    using Value::at;
    // The lambda captures nothing, so it hands the object it saw to the test through this static
    // slot.
    static Value*& seenThis() {
        static Value* seen = nullptr;
        return seen;
    }
};

class ConnectTest : public CommandFixture {};

TEST_F(ConnectTest, TheConnectMethodRunsWithTheServerAsThis) {
    // Held for the whole test: call() drops its own reference after each handler, and the server
    // is used again for the disconnect call and the comparison.
    ValueRef server(new StandInServer);
    running("connect");
    Value* result = call(cmdConnect, {server.get()});
    ASSERT_NE(result, nullptr);
    ValueRef held(result);
    EXPECT_EQ(static_cast<IntValue*>(result)->value(), 7);
    EXPECT_EQ(StandInServer::seenThis(), server.get());
    EXPECT_TRUE(I->thisStack->isEmpty());
    // A server without the member.
    EXPECT_EQ(call(cmdDisconnect, {server.get()}), nullptr);
    // The wording follows the handler, not the call stack, where "connect" is still the running
    // command.
    EXPECT_EQ(out, " Error> cannot disconnect this object \n");
}

// ---- web ----

// A value of the table type whose writer prints a fixed text per style.
class StandInTable : public Value {
public:
    StandInTable() : Value(VTTable, kOrdinaryFlags) {}
    // The style number and the name go into the text, so the page shows which style the handler
    // chose: 5 for html and 6 for xml.
    bool write(VunOut& stream, const char* name, const char*, const char*, bool,
               RWStyle style) override {
        const std::string text =
            "page " + std::to_string(static_cast<int>(style)) + " " + name + "\n";
        stream.write(text.data(), static_cast<int>(text.size()));
        return true;
    }
    VunString getDefName() override { return "table1"; }
};

class WebTest : public CommandFixture {
protected:
    void SetUp() override {
        CommandFixture::SetUp();
        // Kept as a string of its own, because setenv below replaces the value that getenv points
        // to.
        savedTmp_ = std::getenv("TMPDIR");
        // A temporary folder whose name needs quoting in a shell command.
        tmp_ = savedTmp_ + "/a b'c";
        // The result is not checked, as the folder may already exist from another test of this
        // fixture.
        mkdir(tmp_.c_str(), 0700);
        setenv("TMPDIR", tmp_.c_str(), 1);
        // The script lies outside the oddly named folder because its path enters the browser
        // command without quotes.
        copier_ = savedTmp_ + "/copier.sh";
        std::ofstream script(copier_);
        // The page is expected to be gone once the command returns, so the script saves its
        // content in "seen" and its path in "name" while it runs. printf adds no newline, which
        // lets the path be compared exactly.
        script << "#!/bin/sh\ncp \"$1\" \"" << savedTmp_ << "/seen\"\nprintf '%s' \"$1\" > \""
               << savedTmp_ << "/name\"\n";
        // Closing flushes the script to disk before a shell has to read it.
        script.close();
        chmod(copier_.c_str(), 0700);
        VunString browser("/bin/sh ");
        browser += copier_.c_str();
        I->objects->addUpdateVariable(I, "shell.browser", new StringValue(browser), false, true,
                                      true);
    }
    void TearDown() override {
        // Without this the next SetUp would take the odd folder as its base and nest another
        // inside it, and the script path would then contain the blank and the quote.
        setenv("TMPDIR", savedTmp_.c_str(), 1);
        CommandFixture::TearDown();
    }

    Value* web(Value* table, Value* style) {
        running("web", {{"name", new StringValue("")}, {"style", style}});
        return call(cmdViewInBrowser, {table});
    }

    std::string savedTmp_;
    std::string tmp_;
    std::string copier_;
};

TEST_F(WebTest, ThePageIsWrittenShownAndRemoved) {
    auto* styles = new PreferenceValue("html|xml", 0, kOrdinaryFlags, nullptr);
    // Keeps the preference alive over both rows, whose instances are built from it. Choice 0 is
    // html and choice 1 is xml.
    ValueRef held(styles);
    const struct {
        int choice;
        const char* extension;
        const char* text;
    } rows[] = {{1, ".xml", "page 6 table1\n"}, {0, ".htm", "page 5 table1\n"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.extension);
        // A copy left by the previous row must not pass for this row's page.
        std::remove((savedTmp_ + "/seen").c_str());
        EXPECT_EQ(
            web(new StandInTable, new PreferenceInstanceValue(styles, row.choice, kOrdinaryFlags)),
            I->noValue);
        EXPECT_EQ(out, "");
        EXPECT_EQ(readWhole(savedTmp_ + "/seen"), row.text);
        const std::string page = readWhole(savedTmp_ + "/name");
        // With fewer than four characters the subtraction below would wrap around and substr would
        // throw.
        ASSERT_GT(page.size(), 4u);
        EXPECT_EQ(page.substr(page.size() - 4), row.extension);
        // A match at position 0 means the path starts with the folder, so the blank and the quote
        // reached the script intact as one argument.
        EXPECT_EQ(page.rfind(tmp_, 0), 0u);
        struct stat st;
        EXPECT_NE(lstat(page.c_str(), &st), 0) << "page left behind";
        // The same path without its four-character extension is checked too, so a temporary file
        // created under the bare name would also be noticed.
        EXPECT_NE(lstat(page.substr(0, page.size() - 4).c_str(), &st), 0)
            << "temporary file left behind";
    }
}

TEST_F(WebTest, OnlyTablesAndTheTwoStyles) {
    // The style is a valid one here, so the refusal comes from the integer given in place of a
    // table; the second call reverses the roles.
    EXPECT_EQ(web(new IntValue(5), new StringValue("html")), nullptr);
    EXPECT_EQ(out, " Error> wrong arguments in 'web' \n");
    out.clear();
    EXPECT_EQ(web(new StandInTable, new StringValue("csv")), nullptr);
    EXPECT_EQ(out, " Error> available for styles 'html' and 'xml' only \n");
}

// ---- help text ----

TEST(OutHtml, TagsEscapesAndWrapping) {
    // Together with a blank these make 91 characters, which wrap after the blank and keep it at
    // the line end. The 90 characters without a blank stay on one line.
    const std::string sixty(60, 'a');
    const std::string thirty(30, 'b');
    const struct {
        const char* what;
        std::string html;
        std::string text;
    } rows[] = {
        {"plain text", "plain", "plain\n"},
        {"newline is a blank", "a\nb", "a b\n"},
        {"line break", "a<br>b", "a\nb\n"},
        {"preformatted", "<pre>a\nb</pre>\nc", "a\nb c\n"},
        {"bold", "x<b>ab</b>y", "x\033[1ma\033[1mb\033[my\n"},
        {"link", "<a href=\"t\">ab</a>.", "\033[4ma\033[4mb\033[m.\n"},
        {"unclosed tag ends the text", "ab<b", "ab\n"},
        {"wrapped at the last blank", sixty + " " + thirty, sixty + " \n" + thirty + "\n"},
        {"no blank, no wrap", sixty + thirty, sixty + thirty + "\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The result is copied into a std::string within the expression, before the temporary that
        // owns the characters goes away.
        EXPECT_EQ(std::string(outHtml(row.html.c_str()).cs()), row.text);
    }
}

// Help written to a file or a pipe carries no terminal escapes.
TEST(OutHtml, WithoutEscapesBoldAndLinksArePlainText) {
    EXPECT_EQ(std::string(outHtml("x<b>ab</b>y <a href=\"t\">cd</a>.", false).cs()), "xaby cd.\n");
}

}  // namespace
