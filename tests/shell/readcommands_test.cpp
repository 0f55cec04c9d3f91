// The read command's handlers called directly: objects read from the bytes
// of a string variable, option refusals the call protocol lets through, no
// temporary file left on any way out, and damaged inputs that give an
// error, never a crash.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "arrays/sarrayvalues.h"
#include "language/declcompile.h"
#include "shell/binaryfile.h"
#include "shell/commandfixture.h"
#include "shell/commands.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/stringvalues.h"

namespace {

namespace fs = std::filesystem;

// Every cut of `good` (from `shortest` bytes on) and `rounds` seeded
// variants of it with one to three bytes changed.
std::vector<std::string> damagedVariants(const std::string& good, size_t shortest, int rounds,
                                         unsigned seed) {
    // The cuts include the whole of `good`: "abc" with `shortest` 1 gives "a", "ab" and "abc", and
    // 0 adds the empty input in front. `good` must not be empty when `rounds` is positive, because
    // positions are drawn modulo its size.
    std::vector<std::string> inputs;
    for (size_t cut = shortest; cut <= good.size(); ++cut) inputs.push_back(good.substr(0, cut));
    // A fixed seed repeats the same draws on each run, so an input that fails can be produced
    // again.
    std::mt19937 random(seed);
    for (int round = 0; round < rounds; ++round) {
        std::string bytes = good;
        const int flips = 1 + static_cast<int>(random() % 3);
        // The mask lies between 1 and 255 and is never 0, so each flip does change the byte it
        // hits. Positions are drawn independently and may coincide, so three flips can touch fewer
        // than three bytes.
        for (int k = 0; k < flips; ++k)
            bytes[random() % bytes.size()] ^= static_cast<char>(1 + random() % 255);
        inputs.push_back(bytes);
    }
    return inputs;
}

// Points TMPDIR at an empty directory of its own for each test, so that any temporary file a
// handler leaves behind can be found by counting entries. Tests set the options with
// `runningRead`, then invoke a handler through `call`.
class ReadCommandTest : public CommandFixture {
protected:
    void SetUp() override {
        CommandFixture::SetUp();
        shell_->objects->addDefObjects(nullptr, nullptr);
        installCompilerHooks(vunHooks());
        const char* saved = std::getenv("TMPDIR");
        // The value is copied now, because the pointer from `getenv` need not stay valid once
        // `setenv` changes the variable.
        savedTmp_ = saved != nullptr ? saved : "";
        // Must be worked out before TMPDIR is replaced, since the temporary path is itself looked
        // up through that variable. The process id keeps test processes running side by side
        // apart.
        tmp_ = fs::temp_directory_path() / ("vun_read_test_" + std::to_string(::getpid()));
        // Clears what an earlier process with the same id may have left, so the file count starts
        // at zero.
        fs::remove_all(tmp_);
        fs::create_directory(tmp_);
        setenv("TMPDIR", tmp_.c_str(), 1);
    }
    void TearDown() override {
        // The environment is put back before the directory is deleted, so TMPDIR does not go on
        // naming a directory that is gone.
        if (savedTmp_.empty()) {
            unsetenv("TMPDIR");
        } else {
            setenv("TMPDIR", savedTmp_.c_str(), 1);
        }
        fs::remove_all(tmp_);
        CommandFixture::TearDown();
    }

    // The read command running with its options at their defaults, those
    // given replacing them.
    void runningRead(std::vector<std::pair<const char*, Value*>> given) {
        // The complete option set is built every time, so a handler finds each option it asks for.
        // A null value marks an option that still needs its default.
        std::vector<std::pair<const char*, Value*>> options = {
            {"name", nullptr},      {"object", nullptr}, {"input", nullptr},
            {"delimiter", nullptr}, {"format", nullptr}, {"all", nullptr},
            {"confirm", nullptr},   {"header", nullptr}, {"unzip", nullptr}};
        for (auto& [word, value] : options) {
            // Words are compared by content. A word in `given` that is missing from the list above
            // has no effect, so a misspelt option would silently test the default.
            for (auto& [givenWord, givenValue] : given)
                if (std::string(word) == givenWord) value = givenValue;
            if (value != nullptr) continue;
            const std::string w = word;
            if (w == "input") {
                // The default input is a null-typed value and not a string, which keeps "no input
                // given" apart from any text.
                value = new Value(VTNull, kOrdinaryFlags);
            } else if (w == "all" || w == "confirm" || w == "header") {
                value = new LogicalValue(0, 1);
            } else if (w == "unzip") {
                // `unzip` is the one logical option that starts switched on.
                value = new LogicalValue(1, 1);
            } else {
                value = new StringValue("");
            }
        }
        running("read", options);
    }

    // A binary object file holding b ("xyz") and a (5), b first.
    std::string twoObjects() {
        // Stored against alphabetical order, so the messages of the read show whether objects are
        // taken in file order. The references keep both values alive while their packets are
        // built.
        ValueRef b(new StringValue("xyz"));
        ValueRef a(new IntValue(5));
        return binfile::image({{"b", binfile::packetOf(b.get()), VTString},
                               {"a", binfile::packetOf(a.get()), VTInteger}});
    }

    void setGlobal(const char* name, Value* v) {
        // Keeps the value alive through the call and gives up this function's share of it
        // afterwards.
        ValueRef held(v);
        I->objects->addUpdateVariable(I, name, v, false, true, true);
    }

    std::size_t filesInTmp() const {
        // Counts the direct entries of the directory; the default-constructed iterator is the end
        // marker.
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(tmp_), fs::directory_iterator()));
    }

    // `cmdReadText` is called with this class as its argument to say that a function is to be
    // read.
    Value* functionClass() { return shell_->classes[VTFunction]; }

    std::string savedTmp_;
    fs::path tmp_;
};

TEST_F(ReadCommandTest, InputNamingAStringVariableReadsItsBytes) {
    const std::string bytes = twoObjects();
    // The length is passed explicitly, since binary data may hold zero bytes that would end a
    // plain C string early.
    setGlobal("buf", new StringValue(VunString(bytes.data(), static_cast<int>(bytes.size()))));
    runningRead({{"input", new StringValue("buf")}});
    // Success answers the interpreter's `noValue`; a refusal answers a null pointer, which the
    // tests below rely on.
    EXPECT_EQ(call(cmdReadBinary, {}), I->noValue);
    EXPECT_EQ(out, " Info> string 'b' (3 bytes) is loaded\n Info> integer 'a'  is loaded\n");
    ASSERT_NE(global("a"), nullptr);
    EXPECT_EQ(global("a")->type(), VTInteger);
    ASSERT_NE(global("b"), nullptr);
    EXPECT_EQ(static_cast<StringValue*>(global("b"))->text(), "xyz");
    EXPECT_EQ(filesInTmp(), 0u);
}

TEST_F(ReadCommandTest, OptionsOfTheWrongTypeAreRefused) {
    const std::string bytes = twoObjects();
    setGlobal("buf", new StringValue(VunString(bytes.data(), static_cast<int>(bytes.size()))));
    // Each of the two settings can arrive as an option or by position. In the argument list the
    // second place is the object and the third the name, so the first is only filled to reach
    // them. A wrong type must be refused either way.
    const struct {
        const char* what;
        const char* option;
        Value* value;
        std::vector<Value*> arguments;
        const char* message;
    } rows[] = {
        {"object a number", "object", new IntValue(5), {}, "wrong optinal argument 'object'"},
        {"name a number", "name", new IntValue(5), {}, "wrong optinal argument 'name'"},
        {"object argument a number",
         "object",
         new StringValue(""),
         {new StringValue("unused"), new IntValue(5)},
         "wrong optinal argument 'object'"},
        {"name argument a number",
         "name",
         new StringValue(""),
         {new StringValue("unused"), new StringValue("b"), new IntValue(5)},
         "wrong optinal argument 'name'"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        out.clear();
        runningRead({{"input", new StringValue("buf")}, {row.option, row.value}});
        EXPECT_EQ(call(cmdReadBinary, row.arguments), nullptr);
        EXPECT_EQ(out, std::string(" Error> ") + row.message + " \n");
        EXPECT_EQ(filesInTmp(), 0u);
    }
    // Checked once after all rows: the buffer holds a readable `a`, so its absence shows that each
    // refusal came before anything was stored.
    EXPECT_EQ(global("a"), nullptr);
}

TEST_F(ReadCommandTest, TheTextFormRefusesANameThatIsNotAStringAndDropsItsInputFile) {
    // The function text is readable by itself, as the first row of the next test shows, so the
    // refusal can only come from the name.
    runningRead({{"input", new StringValue("function k() return 1 endfunction")},
                 {"name", new IntValue(5)}});
    EXPECT_EQ(call(cmdReadText, {functionClass()}), nullptr);
    EXPECT_EQ(out, " Error> wrong optional argument 'name' \n");
    EXPECT_EQ(filesInTmp(), 0u);
}

TEST_F(ReadCommandTest, NoTemporaryFileIsLeftByAnyForm) {
    const std::string bytes = twoObjects();
    const VunString good(bytes.data(), static_cast<int>(bytes.size()));
    // Each of the three readers gets one input it accepts and one it refuses, so both ways out are
    // covered. A null `input` stands for the good binary image, and `all` switches `cmdReadBinary`
    // to the text format with "#>" header lines.
    const struct {
        const char* what;
        BuiltinHandler handler;
        bool all;
        const char* input;
        bool succeeds;
    } rows[] = {
        {"text, read", cmdReadText, false, "function k() return 1 endfunction", true},
        {"text, refused", cmdReadText, false, "no function", false},
        {"binary, read", cmdReadBinary, false, nullptr, true},
        {"binary, refused", cmdReadBinary, false, "not an object file", false},
        {"text objects, read", cmdReadBinary, true, "#>f m\nfunction m() return 2 endfunction",
         true},
        {"text objects, refused", cmdReadBinary, true, "plain", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        out.clear();
        // A new value is made for every row, so no row depends on what the handler did with the
        // previous one.
        Value* input = row.input != nullptr ? new StringValue(row.input) : new StringValue(good);
        runningRead({{"input", input}, {"all", new LogicalValue(row.all ? 1 : 0, 1)}});
        std::vector<Value*> arguments;
        if (row.handler == cmdReadText) arguments.push_back(functionClass());
        Value* result = call(row.handler, arguments);
        EXPECT_EQ(result != nullptr, row.succeeds) << out;
        EXPECT_EQ(filesInTmp(), 0u);
    }
}

// Seeded byte flips and every cut of a good object file read through the
// input option: an error or values, never a crash.
TEST_F(ReadCommandTest, DamagedObjectFilesNeverCrash) {
    // This gives one input per length from 0 to the full size, and 300 altered copies.
    const std::vector<std::string> inputs = damagedVariants(twoObjects(), 0, 300, 1917);
    for (const std::string& bytes : inputs) {
        setGlobal("buf", new StringValue(VunString(bytes.data(), static_cast<int>(bytes.size()))));
        runningRead({{"input", new StringValue("buf")}});
        // The result is ignored on purpose: a changed byte may still leave a readable file, so a
        // value and an error are both acceptable. What counts is that the call returns.
        call(cmdReadBinary, {});
    }
    // One count at the end is enough, as nothing empties the directory between the inputs.
    EXPECT_EQ(filesInTmp(), 0u);
}

// The same for a text object file: its header lines and a function's text.
TEST_F(ReadCommandTest, DamagedTextObjectFilesNeverCrash) {
    // The cuts start at one byte, so the empty input is left out here. They end inside the header
    // line, the parameter list and the body in turn.
    const std::vector<std::string> inputs =
        damagedVariants("#>f m\nfunction m(a)\n    return a + 1\nendfunction\n", 1, 200, 1918);
    for (const std::string& bytes : inputs) {
        // The bytes are given directly as the input text, not through a variable as in the binary
        // test, and `all` selects the text object format.
        runningRead(
            {{"input", new StringValue(VunString(bytes.data(), static_cast<int>(bytes.size())))},
             {"all", new LogicalValue(1, 1)}});
        call(cmdReadBinary, {});
    }
    EXPECT_EQ(filesInTmp(), 0u);
}

}  // namespace
