// The scanner: raw tokens, classification, messages with and without a
// compiler attached, look-ahead, and the free helpers.
#include "values/scaner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "arrays/larrayvalues.h"
#include "values/aliasvalue.h"
#include "values/foldervalue.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/realvalues.h"
#include "values/regexpstringvalues.h"
#include "values/rwords.h"
#include "values/scanercompiler.h"
#include "values/stringvalues.h"
#include "values/value_test_support.h"
#include "values/vunobjects.h"
#include "values/wordvalues.h"

namespace scaner_test {

namespace {

// The compiler side of a scanner as the tests see it: records the status,
// the messages and the constants it is handed.
class StandInCompiler : public ScanerCompiler {
public:
    // Gives back the reference that addConstant took on each value.
    ~StandInCompiler() override {
        for (Value* v : constants) v->release();
    }
    bool emitting() const override { return emit; }
    // Counts calls, not changes of state, so a look-ahead that switches emission off and back adds
    // two.
    void setEmitting(bool on) override {
        emit = on;
        ++switches;
    }
    // Keeps the last code until a test resets it; nothing here returns it to 0 between scans.
    void setError(int code) override { status = code; }
    void writeError(const char* message) override { messages += message; }
    // Takes a reference, so a constant outlives its token and can still be compared after the
    // scanner has moved on. It also makes the count non-zero, which marks the value as not being a
    // loose temporary.
    void addConstant(Value* v) override {
        v->addRef();
        constants.push_back(v);
    }

    bool emit = true;
    int switches = 0;
    int status = 0;
    std::string messages;
    std::vector<Value*> constants;
};

// A scanner over a heap copy of exactly the text's size, so that reading
// past its end is caught by the address sanitizer. Values made without a
// compiler belong to the fixture, which drops them.
class ScanerTest : public ::testing::Test {
protected:
    // The shared yes and no values must exist before any text containing those words is scanned.
    void SetUp() override { InitLogicalValues(); }
    void TearDown() override {
        for (Value* v : owned_) dropTemporary(v);
    }

    // Uses attach_, so a ScanerBothWays test that calls this form runs with or without the
    // compiler according to its parameter.
    Scaner& scan(const std::string& text) { return scan(text, attach_); }
    Scaner& scan(const std::string& text, bool withCompiler) {
        // One extra byte holds the terminating NUL, the last byte the scanner may read. The
        // scanner points into this buffer, so each call replaces both, and a Scaner reference from
        // an earlier call must not be used afterwards.
        text_.reset(new char[text.size() + 1]);
        std::memcpy(text_.get(), text.c_str(), text.size() + 1);
        scaner_ = std::make_unique<Scaner>(text_.get(), objects_, true);
        if (withCompiler) scaner_->setCompiler(&compiler_);
        return *scaner_;
    }

    // The next token; a constant made without a compiler is kept to drop.
    Lexem next(bool makeValues = true) {
        Lexem token = scaner_->getLexem(makeValues);
        // Keeps only values that nobody else holds. With a compiler attached the constants list
        // has a reference, and the shared yes and no arrive with one of their own, so adding
        // either to owned_ would drop a value still in use.
        if ((token.kind == LexConstant || token.kind == LexShellCommand) &&
            token.value != nullptr && scaner_->compiler() == nullptr &&
            token.value->refCount() == 0)
            owned_.push_back(token.value);
        return token;
    }

    // Every token kind to the end.
    std::vector<int> kinds() {
        std::vector<int> out;
        // LexEnd itself is left out of the list. Scanning errors also produce LexEnd, so a text
        // that fails midway gives a shorter list and not a special entry.
        for (Lexem t = next(); t.kind != LexEnd; t = next()) out.push_back(t.kind);
        return out;
    }

    // Handed to the scanner when scan() constructs it, so a test with registered names must set
    // this before calling scan().
    IndexedVunObjects* objects_ = nullptr;
    bool attach_ = false;  // scan() attaches the stand-in compiler
    StandInCompiler compiler_;
    // Receives the messages of a scanner that has no compiler; with one attached they go to
    // compiler_.messages.
    MessageSink sink_;
    std::unique_ptr<Scaner> scaner_;

private:
    std::unique_ptr<char[]> text_;
    std::vector<Value*> owned_;
};

// The same readings with the stand-in compiler attached and without.
class ScanerBothWays : public ScanerTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        ScanerTest::SetUp();
        // Set before the test body runs, so the first scan() already sees the parameter.
        attach_ = GetParam();
    }
    // No message reached either writer.
    void expectSilence() {
        EXPECT_EQ(sink_.errors, "");
        EXPECT_EQ(compiler_.messages, "");
        EXPECT_EQ(compiler_.status, 0);
    }
};

// Bool() yields false and true, so each TEST_P of this class runs twice, first without and then
// with the compiler.
INSTANTIATE_TEST_SUITE_P(WithAndWithoutCompiler, ScanerBothWays, ::testing::Bool());

// Goes through a C string and so stops at the first NUL; tests with embedded NUL bytes compare by
// length instead.
std::string textOf(Value* v) { return std::string(v->asString(nullptr, nullptr).cs()); }

// Also accepts logicals, so the bit literal 101L can be compared as 5.
long intOf(Value* v) { return integerOperand(v); }

// Two slashes are the append operator here, not a line comment, so the name after them must still
// come out as a token.
TEST_F(ScanerTest, AppendIsNoComment) {
    for (bool withCompiler : {false, true}) {
        SCOPED_TRACE(withCompiler);
        scan("a // b", withCompiler);
        Lexem a = next();
        Lexem op = next();
        Lexem b = next();
        EXPECT_EQ(a.kind, LexName);
        EXPECT_STREQ(a.text, "a");
        EXPECT_EQ(op.kind, LexOperator);
        EXPECT_EQ(op.op, OpAppend);
        EXPECT_EQ(b.kind, LexName);
        EXPECT_STREQ(b.text, "b");
        EXPECT_EQ(next().kind, LexEnd);
    }
}

TEST_P(ScanerBothWays, CommentsAreSkipped) {
    struct Row {
        const char* text;
        std::vector<int> kinds;
    } rows[] = {
        {"a # note\nb", {LexName, LexName}},
        {"#* one #* two *# still *# 42", {LexConstant}},
        {"/* one /* two */ 5", {LexConstant}},
        {"x #**#", {LexName}},
        {"x /**/", {LexName}},
        {"x#", {LexName}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        scan(row.text);
        EXPECT_EQ(kinds(), row.kinds);
    }
    expectSilence();
}

TEST_P(ScanerBothWays, NestedCommentThenNumber) {
    scan("#* a #* b *# c *#\n7");
    Lexem n = next();
    ASSERT_EQ(n.kind, LexConstant);
    EXPECT_EQ(intOf(n.value), 7);
    // line() counts from 0, so one line break gives 1.
    EXPECT_EQ(scaner_->line(), 1);
}

TEST_F(ScanerTest, UnterminatedCommentsAreReported) {
    struct Row {
        const char* text;
        SyntaxStyle style;
        const char* message;
    } rows[] = {
        {"x\n#* a #* b *#", ScriptSyntax,
         "unterminated comment block #* ... *#. Started at line 2\n"},
        {"/* a", ScriptSyntax, "unterminated comment block /* ... */. Started at line 1\n"},
        {"a\n\n<!-- b", MarkupSyntax,
         "unterminated comment block <!-- ... -->. Started at line 3\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        for (bool withCompiler : {false, true}) {
            sink_.errors.clear();
            compiler_.messages.clear();
            // Without this reset the status 1 left by a run with the compiler would carry over
            // into the next row's run without it, which expects 0.
            compiler_.status = 0;
            // Built directly because scan() offers no way to choose the syntax style.
            Scaner scaner(row.text, nullptr, false, row.style);
            if (withCompiler) scaner.setCompiler(&compiler_);
            Lexem token = scaner.getLexem();
            while (token.kind != LexEnd) token = scaner.getLexem();
            // A message reaches one writer only: the compiler if attached, otherwise the error
            // sink.
            EXPECT_EQ(withCompiler ? compiler_.messages : sink_.errors, row.message);
            EXPECT_EQ(compiler_.status, withCompiler ? 1 : 0);
        }
    }
}

TEST_F(ScanerTest, MarkupStyleNamesAndComments) {
    Scaner scaner("<!-- c --> xs:el-1.a # /*", nullptr, true, MarkupSyntax);
    EXPECT_STREQ(scaner.getNext(), "xs:el-1.a");
    EXPECT_STREQ(scaner.getNext(), "#");
    EXPECT_STREQ(scaner.getNext(), "/");
}

// How an open quote ends depends on the compiler. Without one, or with one that is not emitting,
// the string runs across line breaks to the end of the text. With an emitting compiler that is an
// error.
TEST_F(ScanerTest, UnclosedDoubleQuote) {
    scan("x = \"abc\ndef");
    next();
    next();
    Lexem s = next();
    ASSERT_EQ(s.kind, LexConstant);
    EXPECT_EQ(textOf(s.value), "abc\ndef");

    compiler_.emit = false;  // a compiler that is not emitting lets it span lines
    scan("\"abc\ndef", true);
    s = next();
    ASSERT_EQ(s.kind, LexConstant);
    EXPECT_EQ(textOf(s.value), "abc\ndef");
    EXPECT_EQ(compiler_.messages, "");

    compiler_.emit = true;
    // The second text does have a closing quote, but on the next line; for an emitting compiler
    // the line break alone makes it unbalanced.
    for (const char* text : {"\"abc", "\"abc\ndef\""}) {
        SCOPED_TRACE(text);
        compiler_.messages.clear();
        scan(text, true);
        EXPECT_EQ(next().kind, LexEnd);
        EXPECT_EQ(compiler_.messages, "unbalanced quotes\n");
        EXPECT_EQ(compiler_.status, 1);
    }
}

// Octal 101 and hex 41 are both 65, the letter A, and an unknown escape such as \q keeps just its
// letter. The last four rows cut an escape off at the end of the text: \x gives a NUL byte, \x4
// counts the missing digit as zero (4 * 16 = 64, "@"), a lone backslash vanishes, and \0 gives the
// character "0".
TEST_F(ScanerTest, StringEscapes) {
    struct Row {
        const char* text;
        std::string bytes;
    } rows[] = {
        {"\"a\\tb\\101\\x41\\q\\\"\\\\\"", "a\tbAAq\"\\"},
        {"\"n\\000ul\"", std::string("n\0ul", 4)},
        {"\"\\\n\"", "\n"},
        {"\"ab\\x", std::string("ab\0", 3)},
        {"\"ab\\x4", "ab@"},
        {"\"ab\\", "ab"},
        {"\"ab\\0", "ab0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        scan(row.text);
        Lexem s = next();
        ASSERT_EQ(s.kind, LexConstant);
        const VunString& t = static_cast<StringValue*>(s.value)->text();
        // Compared by length, since the value may contain a NUL byte that would end a C string
        // early.
        EXPECT_EQ(std::string(t.cs(), t.length()), row.bytes);
        EXPECT_EQ(next().kind, LexEnd);
    }
}

// A token longer than the first token buffer grows it and comes out whole,
// in any number of doublings, and the next token reads as usual.
TEST_F(ScanerTest, LongTokensGrowTheBuffer) {
    // The first three lengths straddle 256, where an error of one in the room for the terminator
    // would show; the last two go far beyond it.
    for (int length : {255, 256, 257, 4000, 70000}) {
        SCOPED_TRACE(length);
        const std::string body(static_cast<size_t>(length), 'x');
        // The pattern is one byte longer than the string before it, so length 255 also tests a
        // 256-byte token. The short number at the end checks that nothing of the long tokens is
        // left over.
        scan("\"" + body + "\" 'q" + body + "' 12");
        Lexem s = next();
        ASSERT_EQ(s.kind, LexConstant);
        const VunString& t = static_cast<StringValue*>(s.value)->text();
        EXPECT_EQ(std::string(t.cs(), t.length()), body);
        Lexem q = next();
        ASSERT_EQ(q.kind, LexConstant);
        const VunString& u = static_cast<StringValue*>(q.value)->text();
        EXPECT_EQ(std::string(u.cs(), u.length()), "q" + body);
        Lexem n = next();
        ASSERT_EQ(n.kind, LexConstant);
        EXPECT_EQ(intOf(n.value), 12);
        EXPECT_EQ(next().kind, LexEnd);
    }
}

// The escaped line break stays inside the string, yet it must still advance the line counter or
// later positions would be one line short.
TEST_P(ScanerBothWays, EscapedNewlineCountsAsALine) {
    scan("\"a\\\nb\" x");
    next();
    EXPECT_EQ(scaner_->line(), 1);
}

// A doubled quote inside a pattern stands for one quote. After the closing quote, a colon followed
// by flag letters is taken into the token: i is 1, and nq is 2 + 8 = 10. In 'a':x the letter is no
// flag, so the colon is left to be read as a token of its own. A missing closing quote at the end
// of the text is accepted.
TEST_P(ScanerBothWays, PatternLiterals) {
    struct Row {
        const char* text;
        const char* pattern;
        int flags;
        int nextKind;
    } rows[] = {
        {"'it''s'", "it's", 0, LexEnd}, {"'''x'''", "'x'", 0, LexEnd}, {"'a':i", "a", 1, LexEnd},
        {"'a':nq", "a", 10, LexEnd},    {"'a':x", "a", 0, LexChar},    {"'open", "open", 0, LexEnd},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        scan(row.text);
        Lexem p = next();
        ASSERT_EQ(p.kind, LexConstant);
        StringValue* s = static_cast<StringValue*>(p.value);
        EXPECT_EQ(std::string(s->text().cs()), row.pattern);
        EXPECT_EQ(s->text().optionByte(), row.flags);
        EXPECT_EQ(s->literalPattern(), 1);
        EXPECT_EQ(s->subtype(), kSubtypeRegexp);
        // The flags are stored both in the text's option byte and in the pattern value, and the
        // two must agree.
        EXPECT_EQ(static_cast<RegexpStringValue*>(s)->regexFlags(), row.flags);
        Lexem after = next();
        EXPECT_EQ(after.kind, row.nextKind);
        if (row.nextKind == LexChar) {
            EXPECT_EQ(after.ch, ':');
        }
    }
}

// Without values there is nothing to put flags on, so the scanner stops right after the closing
// quote and the colon becomes the next token.
TEST_F(ScanerTest, PatternFlagsAreNotReadWithoutValues) {
    scan("'a':i");
    Lexem p = next(false);
    EXPECT_EQ(p.kind, LexConstant);
    EXPECT_EQ(p.value, nullptr);
    Lexem colon = next();
    EXPECT_EQ(colon.kind, LexChar);
    EXPECT_EQ(colon.ch, ':');
}

// Unlike double quotes, these two forms may not span lines even when no compiler is attached. The
// error ends the stream.
TEST_F(ScanerTest, LineBreaksInPatternsAndShellCommandsAreErrors) {
    struct Row {
        const char* text;
        const char* message;
    } rows[] = {
        {"'ab\ncd'", "unbalanced quotes\n"},
        {"`ls\n`", "unquoted shell command constant\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        sink_.errors.clear();
        scan(row.text);
        EXPECT_EQ(next().kind, LexEnd);
        EXPECT_EQ(sink_.errors, row.message);
    }
}

TEST_P(ScanerBothWays, ShellCommand) {
    // The closing backquote may be missing at the end of the text; both spellings give the same
    // command.
    for (const char* text : {"`ls -l`", "`ls -l"}) {
        SCOPED_TRACE(text);
        scan(text);
        Lexem c = next();
        ASSERT_EQ(c.kind, LexShellCommand);
        EXPECT_EQ(textOf(c.value), "ls -l");
    }
}

// The change to the long subtype comes between 2147483647 and 2147483648. Leading zeros do not
// count towards the size. Hex digits fill a 32-bit pattern, so 0xFFFFFFFF is -1, and the e in 0x1e
// is a digit (16 + 14 = 30), not an exponent. A trailing L makes the digits bits: 101L is 5.
TEST_P(ScanerBothWays, Numbers) {
    struct Row {
        const char* text;
        int type;
        int subtype;
        long integer;  // integers and logicals
        double real;   // reals
    } rows[] = {
        {"0", VTInteger, 0, 0, 0},
        {"000", VTInteger, 0, 0, 0},
        {"2147483647", VTInteger, 0, 2147483647, 0},
        {"2147483648", VTInteger, VTLong, 2147483648L, 0},
        {"4294967296", VTInteger, VTLong, 4294967296L, 0},
        {"04294967296", VTInteger, VTLong, 4294967296L, 0},
        {"9223372036854775807", VTInteger, VTLong, 9223372036854775807L, 0},
        {"0xFFFFFFFF", VTInteger, 0, -1, 0},
        {"0x1e", VTInteger, 0, 30, 0},
        {"3.e2", VTReal, 0, 0, 300.0},
        {"3.", VTReal, 0, 0, 3.0},
        {"1.5", VTReal, 0, 0, 1.5},
        {"2e-1", VTReal, 0, 0, 0.2},
        {"101L", VTLogical, 0, 5, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        scan(row.text);
        Lexem n = next();
        ASSERT_EQ(n.kind, LexConstant);
        ASSERT_NE(n.value, nullptr);
        EXPECT_EQ(n.value->type(), row.type);
        EXPECT_EQ(n.value->subtype(), row.subtype);
        if (row.type == VTReal) {
            EXPECT_DOUBLE_EQ(static_cast<RealValue*>(n.value)->value(), row.real);
        } else {
            EXPECT_EQ(intOf(n.value), row.integer);
        }
        // Reaching the end here shows that the whole spelling was one token, with no dot or suffix
        // left behind.
        EXPECT_EQ(next().kind, LexEnd);
    }
    expectSilence();
}

// Forty bits do not fit the 32-bit int of a scalar logical, so the literal becomes an array with
// one element per digit.
TEST_F(ScanerTest, LongBitStringIsALogicalArray) {
    const std::string bits(40, '1');
    scan(bits + "L");
    Lexem n = next();
    ASSERT_EQ(n.kind, LexConstant);
    EXPECT_EQ(n.value->type(), VTLarray);
    EXPECT_EQ(n.value->size(0, 0), 40);
}

// A number has to start with a digit: "3." is a real, but ".5" is a dot followed by the integer 5.
TEST_P(ScanerBothWays, DotBeforeDigitsIsADelimiter) {
    scan(".5");
    Lexem dot = next();
    EXPECT_EQ(dot.kind, LexChar);
    EXPECT_EQ(dot.ch, '.');
    Lexem five = next();
    ASSERT_EQ(five.kind, LexConstant);
    EXPECT_EQ(intOf(five.value), 5);
}

// The trailing 1 is never read, because the error ends the stream.
TEST_F(ScanerTest, NumberTooBigForSixtyFourBitsIsAnError) {
    scan("99999999999999999999 1");
    EXPECT_EQ(next().kind, LexEnd);
    EXPECT_EQ(sink_.errors, "number 99999999999999999999 is too big for integer\n");

    // This is 2 to the power 63, one more than the largest value accepted in the Numbers table.
    scan("9223372036854775808", true);
    EXPECT_EQ(next().kind, LexEnd);
    EXPECT_EQ(compiler_.messages, "number 9223372036854775808 is too big for integer\n");
    EXPECT_EQ(compiler_.status, 1);
}

// Checks identity, not just equal values: the token and the compiler's list must hold the same
// objects in reading order.
TEST_F(ScanerTest, ConstantsGoToTheCompilersList) {
    scan("1 2.5 \"s\" 'p' `c` yes", true);
    std::vector<Value*> made;
    for (Lexem t = next(); t.kind != LexEnd; t = next()) made.push_back(t.value);
    ASSERT_EQ(made.size(), 6u);
    ASSERT_EQ(compiler_.constants.size(), 5u);  // not the shared "yes"
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(compiler_.constants[i], made[i]);
    // The shared "yes" comes with a reference of its own, which the
    // compiler does not take: left held, it raised the count that later
    // cases expect of the shared value.
    made[5]->release();
}

// Both words come with a reference that the receiver must release, even when no values are asked
// for, because the shared objects already exist and nothing is created.
TEST_F(ScanerTest, YesAndNoAreTheSharedValuesWithAReference) {
    for (bool makeValues : {true, false}) {
        SCOPED_TRACE(makeValues);
        // Counts are compared with these starting figures, since other holders of the shared
        // values may already exist.
        const int trueCount = LogicalValues[1]->refCount();
        const int falseCount = LogicalValues[0]->refCount();
        scan("yes no");
        Lexem yes = next(makeValues);
        Lexem no = next(makeValues);
        EXPECT_EQ(yes.value, LogicalValues[1]);
        EXPECT_EQ(no.value, LogicalValues[0]);
        EXPECT_EQ(LogicalValues[1]->refCount(), trueCount + 1);
        EXPECT_EQ(LogicalValues[0]->refCount(), falseCount + 1);
        LogicalValues[1]->release();
        LogicalValues[0]->release();
    }
}

// The kind is still reported, so a caller can tell constants apart from the end of the text
// although value is null.
TEST_F(ScanerTest, ConstantsWithoutValuesAreNull) {
    scan("1 2.5 \"s\" `c`");
    for (int i = 0; i < 4; ++i) {
        Lexem t = next(false);
        EXPECT_NE(t.kind, LexEnd);
        EXPECT_EQ(t.value, nullptr);
    }
}

// The longest known spelling wins, so <-> is one operator while <- splits into less-than and
// minus. A run that matches no operator, such as ==> or --, is consumed whole and reported as its
// first character; with a space between them the two minus signs are separate operators. Words
// such as in and shl are operators too.
TEST_P(ScanerBothWays, Operators) {
    struct Row {
        const char* text;
        std::vector<int> kinds;
        std::vector<int> values;  // op (operators) or character (single characters)
    } rows[] = {
        {"<=", {LexOperator}, {OpLse}},
        {"=>", {LexOperator}, {OpArrowAssign}},
        {"==", {LexOperator}, {OpEq}},
        {"==>", {LexChar}, {'='}},
        {"--", {LexChar}, {'-'}},
        {"- -", {LexOperator, LexOperator}, {OpSub, OpSub}},
        {">>", {LexOperator}, {OpPipe}},
        {"!in", {LexOperator}, {OpNotIn}},
        {"!~$", {LexOperator}, {OpNMatchEnd}},
        {"!~~", {LexOperator}, {OpNMatchAll}},
        {"<->", {LexOperator}, {OpCompare}},
        {"<-", {LexOperator, LexOperator}, {OpLs, OpSub}},
        {"->", {LexOperator}, {OpArrow}},
        {"///", {LexOperator}, {OpAppendCol}},
        {"::", {LexOperator}, {OpAttribute}},
        {"%%", {LexOperator}, {OpForEachDeep}},
        {"||", {LexOperator}, {OpBitOr}},
        {"in", {LexOperator}, {OpIn}},
        {"shl", {LexOperator}, {OpShl}},
        {"?", {LexChar}, {'?'}},
        {"( ;", {LexChar, LexChar}, {'(', ';'}},
        {"\\ x", {LexChar, LexName}, {'\\', 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        scan(row.text);
        for (size_t i = 0; i < row.kinds.size(); ++i) {
            Lexem t = next();
            ASSERT_EQ(t.kind, row.kinds[i]) << "token " << i;
            if (t.kind == LexOperator) {
                EXPECT_EQ(t.op, row.values[i]);
                // A plain operator carries -1 here; another value appears only in the op-assign
                // forms.
                EXPECT_EQ(t.op2, -1);
            }
            if (t.kind == LexChar) {
                EXPECT_EQ(t.ch, row.values[i]);
            }
        }
        EXPECT_EQ(next().kind, LexEnd);
    }
}

// For these forms op is OpAssign and op2 names the operation to apply first, so += gives OpAssign
// with OpAdd. Doubled spellings follow their own operator: **= goes with OpPower and //= with
// OpAppend. The <== row only has to avoid being read as an assignment.
TEST_P(ScanerBothWays, OpAssignForms) {
    struct Row {
        const char* text;
        int second;  // -1: no op-assign form
    } rows[] = {
        {"+=", OpAdd},    {"-=", OpSub},  {"*=", OpMul},   {"/=", OpDiv},
        {"&=", OpAnd},    {"|=", OpOr},   {"~=", OpMatch}, {"//=", OpAppend},
        {"**=", OpPower}, {"++=", OpAdd}, {"<==", -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        scan(row.text);
        Lexem t = next();
        ASSERT_EQ(t.kind, LexOperator);
        if (row.second == -1) {
            EXPECT_NE(t.op, OpAssign);
        } else {
            EXPECT_EQ(t.op, OpAssign);
            EXPECT_EQ(t.op2, row.second);
            EXPECT_EQ(next().kind, LexEnd);
        }
    }
}

TEST_P(ScanerBothWays, NamePlusAssignNumber) {
    scan("x += 1");
    Lexem x = next();
    Lexem op = next();
    Lexem one = next();
    EXPECT_EQ(x.kind, LexName);
    ASSERT_EQ(op.kind, LexOperator);
    EXPECT_EQ(op.op, OpAssign);
    EXPECT_EQ(op.op2, OpAdd);
    // The text of the token reflects op alone; the added operation in op2 does not appear in it.
    EXPECT_EQ(std::string(op.AsString().cs()), "=");
    ASSERT_EQ(one.kind, LexConstant);
    EXPECT_EQ(intOf(one.value), 1);
}

TEST_P(ScanerBothWays, PipeRecognitionOff) {
    Scaner& s = scan(">> >>");
    s.setPipeRecognition(false);
    // With recognition off the first >> comes out as two greater-than tokens, leaving the second
    // >> untouched for the check after the switch is turned on again. The switch therefore works
    // in the middle of a text.
    for (int i = 0; i < 2; ++i) {
        Lexem t = next();
        ASSERT_EQ(t.kind, LexOperator);
        EXPECT_EQ(t.op, OpGt);
    }
    s.setPipeRecognition(true);
    Lexem pipe = next();
    EXPECT_EQ(pipe.op, OpPipe);
}

TEST_P(ScanerBothWays, LineModeMakesEndOfLineTokens) {
    Scaner& s = scan("a\r\nb\n\n\nc");
    s.setLineMode(true);
    // A carriage return with line feed makes one token, and the three line breaks after b make
    // two, so end-of-line tokens must not be used to count lines.
    EXPECT_EQ(kinds(), (std::vector<int>{LexName, LexEol, LexName, LexEol, LexEol, LexName}));
}

// A backslash takes the following character into the name, even a space or an operator sign. At
// the end of the text there is nothing to take, and the backslash is dropped.
TEST_P(ScanerBothWays, NameWithBackslash) {
    struct Row {
        const char* text;
        const char* name;
    } rows[] = {
        {"a\\ b", "a b"},
        {"a\\+\\+", "a++"},
        {"ab\\", "ab"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        scan(row.text);
        Lexem t = next();
        ASSERT_EQ(t.kind, LexName);
        EXPECT_STREQ(t.text, row.name);
        EXPECT_EQ(next().kind, LexEnd);
    }
}

// The limit is 99 characters inclusive. One more is an error that ends the stream, so the b after
// it is not returned; the name is not cut down to fit.
TEST_F(ScanerTest, LongNamesAreErrors) {
    const std::string ok(99, 'a');
    scan(ok + " b");
    Lexem t = next();
    ASSERT_EQ(t.kind, LexName);
    EXPECT_EQ(std::string(t.text), ok);

    const std::string tooLong(100, 'a');
    for (bool withCompiler : {false, true}) {
        SCOPED_TRACE(withCompiler);
        sink_.errors.clear();
        compiler_.messages.clear();
        scan(tooLong + " b", withCompiler);
        EXPECT_EQ(next().kind, LexEnd);
        EXPECT_EQ(withCompiler ? compiler_.messages : sink_.errors,
                  "name is too long (more than 99 characters)\n");
    }
}

// A form feed and any byte of a UTF-8 letter count as unknown characters. Without a compiler the
// stream just ends with no message, so only an attached compiler tells this apart from the real
// end.
TEST_F(ScanerTest, ByteOutsideTheTableEndsTheStream) {
    for (const char* text : {"a \xFF b", "a \f b", "a \xC3\xA9"}) {
        SCOPED_TRACE(text);
        sink_.errors.clear();
        scan(text);
        EXPECT_EQ(kinds(), std::vector<int>{LexName});
        EXPECT_EQ(sink_.errors, "");
    }
    scan("a\n\xFF b", true);
    EXPECT_EQ(next().kind, LexName);
    EXPECT_EQ(next().kind, LexEnd);
    EXPECT_EQ(compiler_.messages, "unexpected character 0xFF\n");
    EXPECT_EQ(compiler_.status, 1);
}

// The backslash hides exactly one line break, with either line ending. In the last row the
// continued line is a comment whose own line break still counts, so one end-of-line token appears.
TEST_P(ScanerBothWays, LineContinuation) {
    struct Row {
        const char* text;
        std::vector<int> kinds;
    } rows[] = {
        {"a \\\nb", {LexName, LexName}},
        {"a \\\r\n   b", {LexName, LexName}},
        {"a \\\n  # c\n b", {LexName, LexEol, LexName}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        Scaner& s = scan(row.text);
        // Needed for the test to mean anything: with line mode off no line break would give a
        // token, continued or not.
        s.setLineMode(true);
        EXPECT_EQ(kinds(), row.kinds);
    }
}

TEST_P(ScanerBothWays, LineAndColumn) {
    Scaner& s = scan("ab\n cd\nef");
    next();
    EXPECT_EQ(s.line(), 0);
    EXPECT_EQ(s.column(), 2);
    next();
    EXPECT_EQ(s.line(), 1);
    EXPECT_EQ(s.column(), 4);
    // The first line takes offsets 0 to 2 with its line break, so the second starts at 3.
    EXPECT_EQ(s.lineStart(), s.source() + 3);
    EXPECT_EQ(s.prevLineStart(), s.source());
    EXPECT_EQ(s.tokenStart(), 2);
}

TEST_P(ScanerBothWays, LookForwardRestoresTheReadState) {
    Scaner& s = scan("a\nb c");
    next();
    const int pos = s.position();
    const int line = s.line();
    const int column = s.column();
    const char* lineStart = s.lineStart();
    const char* prevLineStart = s.prevLineStart();
    const int tokenStart = s.tokenStart();
    // Counting starts after the current token: b is 1 and c is 2. Reaching them crosses a line
    // break, so the line fields really change and have to be put back.
    Lexem ahead = s.lookForward(2);
    EXPECT_EQ(ahead.kind, LexName);
    EXPECT_STREQ(ahead.text, "c");
    EXPECT_EQ(s.position(), pos);
    EXPECT_EQ(s.line(), line);
    EXPECT_EQ(s.column(), column);
    EXPECT_EQ(s.lineStart(), lineStart);
    EXPECT_EQ(s.prevLineStart(), prevLineStart);
    EXPECT_EQ(s.tokenStart(), tokenStart);
    EXPECT_TRUE(compiler_.emit);
    EXPECT_EQ(compiler_.switches, GetParam() ? 2 : 0);  // switched off, then back
    // Looking zero tokens ahead reads nothing and gives LexEnd, which is not a sign that the text
    // is finished: b is still to come.
    EXPECT_EQ(s.lookForward(0).kind, LexEnd);
    EXPECT_STREQ(next().text, "b");
}

// The earlier setting has to be restored, not simply switched on, or a look-ahead would start
// emission in a compiler that had it off.
TEST_F(ScanerTest, LookForwardLeavesEmissionOffWhenItWasOff) {
    compiler_.emit = false;
    Scaner& s = scan("a b", true);
    EXPECT_STREQ(s.lookForward(1).text, "a");
    EXPECT_FALSE(compiler_.emit);
}

// Read normally by an emitting compiler, both the string with a line break and the 0xFF byte would
// be reported. Look-ahead switches emission off, so the string is simply passed over as token 2
// and the bad byte, token 4, gives a quiet LexEnd.
TEST_F(ScanerTest, LookForwardMakesNoValuesAndNoMessages) {
    Scaner& s = scan("x \"a\nb\" 12 \xFF", true);
    EXPECT_EQ(s.lookForward(2).kind, LexConstant);
    EXPECT_EQ(s.lookForward(2).value, nullptr);
    EXPECT_EQ(s.lookForward(4).kind, LexEnd);
    EXPECT_EQ(compiler_.messages, "");
    EXPECT_TRUE(compiler_.constants.empty());
    EXPECT_EQ(compiler_.status, 0);
}

TEST_P(ScanerBothWays, TokenBufferGrowsForLongStrings) {
    const std::string body(10000, 'z');
    scan("\"" + body + "\" 5");
    Lexem s = next();
    ASSERT_EQ(s.kind, LexConstant);
    EXPECT_EQ(textOf(s.value), body);
    EXPECT_EQ(intOf(next().value), 5);
}

// Reset returns every setting tested here to its default, so a caller that reuses a scanner must
// attach the compiler and set the modes again. The line break in the new text gives no token,
// which confirms that line mode is off.
TEST_F(ScanerTest, ResetRetargetsAndDetaches) {
    Scaner& s = scan("aaa bbb", true);
    s.setLineMode(true);
    s.setPipeRecognition(false);
    next();
    s.Reset("x\ny", false);
    EXPECT_EQ(s.compiler(), nullptr);
    EXPECT_FALSE(s.lineMode());
    EXPECT_TRUE(s.pipeRecognition());
    EXPECT_EQ(s.position(), 0);
    EXPECT_EQ(s.line(), 0);
    EXPECT_EQ(kinds(), (std::vector<int>{LexName, LexName}));
}

TEST_F(ScanerTest, BodyReaders) {
    Scaner& s = scan("a b \\\nc\\d\nrest");
    // An escaped line break continues the body: the backslash goes, the line break stays and is
    // counted in line(). Other backslashes are kept, and the first unescaped line break ends the
    // body.
    EXPECT_EQ(std::string(s.getAliasBody().cs()), "a b \nc\\d");
    EXPECT_EQ(s.line(), 1);
    Scaner& u = scan("ls -l \\\r\nnext");
    // Here a backslash does not continue the line. It is kept as ordinary text, and the carriage
    // return is left out.
    EXPECT_EQ(std::string(u.getUnixBody().cs()), "ls -l \\");
    Scaner& t = scan("key=value;more");
    // The second argument is the offset to start from, with -1 meaning the current position.
    // Offset 4 is just after "=" and 10 just after ";". If no stop character follows, the rest of
    // the text is returned.
    EXPECT_EQ(std::string(t.getUntilChar("=;", -1).cs()), "key");
    EXPECT_EQ(std::string(t.getUntilChar("=;", 4).cs()), "value");
    EXPECT_EQ(std::string(t.getUntilChar(";", 10).cs()), "more");
}

// ---- names of registered objects ----

// A named object of any type code, script-defined or built-in.
class TypedObject : public VunObjectValue {
public:
    TypedObject(const char* name, VType type, bool user = false, int plurals = 0)
        : VunObjectValue(name, type), user_(user), plurals_(plurals) {}
    bool isUser() override { return user_; }
    int hasPlurals() override { return plurals_; }

private:
    bool user_;
    int plurals_;
};

TEST_F(ScanerTest, NamesOfObjectsByType) {
    IndexedVunObjects table(nullptr);
    TypedObject* userFunction = new TypedObject("uf", VTFunction, true);
    TypedObject* builtin = new TypedObject("bf", VTFunction, false);
    TypedObject* command = new TypedObject("cmd", VTCommand);
    TypedObject* cls = new TypedObject("cls", VTClass, false, 1);
    TypedObject* macro = new TypedObject("mac", VTMacro);
    AliasValue* alias = new AliasValue("al", "text");
    FolderValue* folder = new FolderValue("fold", nullptr, true);
    RWordValue* word = new RWordValue("while", RwWhile);
    TypedObject* variable = new TypedObject("var", VTGlobalVariable);
    for (VunObjectValue* o : std::initializer_list<VunObjectValue*>{
             userFunction, builtin, command, cls, macro, alias, folder, word, variable})
        table.Insert(o);
    // Must come before scan(), which passes the pointer to the scanner it builds.
    objects_ = &table;

    struct Row {
        const char* text;
        int kind;
        VunObjectValue* object;  // null: not an object token
    } rows[] = {
        {"uf", LexFunction, userFunction}, {"bf", LexFunction, builtin},
        {"cmd", LexCommand, command},      {"cls", LexClass, cls},
        {"mac", LexMacro, macro},          {"al", LexAlias, alias},
        {"fold", LexFolder, folder},       {"var", LexName, nullptr},
        {"Cls", LexName, nullptr},         {"unknown", LexName, nullptr},
    };
    // Being registered is not enough: a global variable is still read as a plain name. "Cls" is
    // also a plain name here, because plural names are off by default.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        scan(row.text);
        Lexem t = next();
        EXPECT_EQ(t.kind, row.kind);
        if (row.object != nullptr) {
            EXPECT_EQ(t.object, row.object);
        }
    }
    scan("while");
    Lexem w = next();
    EXPECT_EQ(w.kind, LexRword);
    // For a reserved word op holds the word's id, not an operator code.
    EXPECT_EQ(w.op, RwWhile);
    EXPECT_EQ(std::string(w.asString().cs()), "while");

    Scaner& s = scan("Cls");
    // Once this is on, "Cls" resolves to the class named "cls", and the token points at the class
    // itself. It works because the object reports plurals.
    s.setPluralNames(true);
    Lexem plural = next();
    EXPECT_EQ(plural.kind, LexClass);
    EXPECT_EQ(plural.object, cls);

    VunObjectValue* found = nullptr;
    int id = -1;
    EXPECT_TRUE(s.isRword("while", id));
    EXPECT_EQ(id, RwWhile);
    EXPECT_TRUE(s.isFunction("uf", found));
    // The two function tests exclude each other: isFunction accepts script-defined functions only,
    // isBuildFunction takes the built-in ones.
    EXPECT_FALSE(s.isFunction("bf", found));
    EXPECT_TRUE(s.isBuildFunction("bf", found));
    EXPECT_TRUE(s.isCommand("cmd", found));
    EXPECT_TRUE(s.isMacro("mac", found));
    EXPECT_TRUE(s.isAlias("al", found));
    EXPECT_TRUE(s.isClass("cls", found));
    EXPECT_TRUE(s.isPlur("Cls", found));
    EXPECT_EQ(found, cls);
    EXPECT_FALSE(s.isClass("var", found));
    // The table is a local that ends with this test, so the fixture must not keep its address.
    objects_ = nullptr;
}

// ---- free helpers ----

TEST(ScanerHelpersTest, SmallHelpers) {
    // Strips leading zeros only; a text of nothing but zeros becomes empty, not "0".
    EXPECT_STREQ(pfnz("00120"), "120");
    EXPECT_STREQ(pfnz("000"), "");
    EXPECT_TRUE(isIdent("a1b"));
    EXPECT_FALSE(isIdent("1ab"));
    // An underscore is refused, and so is an empty text.
    EXPECT_FALSE(isIdent("a_b"));
    EXPECT_FALSE(isIdent(""));
    // Keeps the part before the bar, or the whole word when there is none.
    EXPECT_EQ(std::string(splitRword(VunString("global|g")).cs()), "global");
    EXPECT_EQ(std::string(splitRword(VunString("all")).cs()), "all");
    int flags = 0;
    EXPECT_TRUE(parse_regex_flag('i', flags));
    EXPECT_TRUE(parse_regex_flag('q', flags));
    EXPECT_FALSE(parse_regex_flag('x', flags));
    // Flags are added to what is already set, 1 for i and 8 for q, and the rejected x changes
    // nothing.
    EXPECT_EQ(flags, 9);
}

// Irregular plurals such as matrices are recognised as well as those with an added s. Case
// matters, so "Tables" does not match.
TEST(ScanerHelpersTest, ClassPlurals) {
    FakeClassTable classes;
    classes.add(5, "matrix");
    classes.add(7, "table");
    ClassValue* found = nullptr;
    EXPECT_TRUE(isClassPlural(VunString("tables"), classes.table(), found));
    EXPECT_EQ(static_cast<void*>(found), static_cast<void*>(classes.table()[7]));
    EXPECT_TRUE(isClassPlural(VunString("matrices"), classes.table(), found));
    EXPECT_FALSE(isClassPlural(VunString("Tables"), classes.table(), found));
}

TEST(ScanerHelpersTest, DelimiterTable) {
    // The table has to be filled before it is read; no scanner has been created in this test.
    Scaner::initsingleDivsTab();
    const std::string delimiters = "+-*/{}()&|:;,=<>![].?~$\r\n\\@^%`#";
    // Covers every byte value, so a character added to the table by accident fails too. Space, tab
    // and both quote marks are deliberately absent from the expected list, while the backquote and
    // the line break characters are in it.
    for (int c = 0; c < 256; ++c) {
        const bool expected = c != 0 && delimiters.find(static_cast<char>(c)) != std::string::npos;
        EXPECT_EQ(Scaner::singleDivsTab[c] != 0, expected) << c;
    }
}

}  // namespace

}  // namespace scaner_test
