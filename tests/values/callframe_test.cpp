// The built-in call frame: one table of cases over the code letters, the
// dereferencing of variables and views and the rules after the walk; the
// option words of the running call; the wrong-arguments report.
#include "values/callframe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "base/hooks.h"
#include "values/functionvalues.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"
#include "values/value_test_support.h"
#include "values/variablevalues.h"
#include "values/wordvalues.h"

namespace {

// A view (flag 0x80) whose reading makes a new integer each time.
class ViewValue : public Value {
public:
    // The type code stays that of a selection, so a row that ends in an integer or in "v=i" proves
    // that the call went through getValue and did not store the view itself.
    explicit ViewValue(int selected)
        : Value(VTSelection, kOrdinaryFlags | kFlagReference), selected_(selected) {}
    // The integer handed back carries no reference yet. Whoever reads the view has to give it a
    // holder, which ViewHandedOutReplacesItsArgument follows through the argument slot.
    Value* getValue(Interpreter*) override { return new IntValue(selected_); }

private:
    int selected_;
};

// Everything a row's call may store; fields start at values no row stores.
struct Outputs {
    int i1 = -7;
    int i2 = -7;
    long e = -7;
    double r = -7;
    VunString s{"unset"};
    // Borrowed, not held: the pointer refers to a value kept by the argument array, so text() has
    // to run before the arguments are released.
    Value* v = nullptr;

    // Puts all outputs into one line, so a row also shows which targets a call left alone. A null
    // pointer prints as '-', the untyped value as '0' and any other value as its type code, such
    // as 's' for a string. A call of "si" on "a" and 3.9 gives "i=3,-7 e=-7 r=-7 s=a v=-".
    std::string text() const {
        char buf[200];
        std::snprintf(buf, sizeof buf, "i=%d,%d e=%ld r=%g s=%s v=%c", i1, i2, e, r, s.cs(),
                      v == nullptr             ? '-'
                      : v->type() == VTUnknown ? '0'
                                               : static_cast<char>(v->type()));
        return buf;
    }
};

using Make = std::function<Value*()>;
using Call = std::function<bool(Value** a, int n, Outputs& o)>;

// The makers answer functions, not values, so the table of rows owns no Value objects. Each
// argument is built when its row runs and is released at the end of that row.
Make integer(int n) {
    return [n] { return new IntValue(n); };
}
Make wide(long n) {
    return [n] { return new BigIntValue(n); };
}
Make real(double d) {
    return [d] { return new RealValue(d); };
}
Make text(const char* s) {
    return [s] { return new StringValue(s); };
}
// A plain base Value with nothing but the ordinary flags is how an omitted argument arrives. The
// rows see it accepted for "i" and "l" without a store, and handed out as it is by "_".
Make absent() {
    return [] { return new Value(kOrdinaryFlags); };
}
Make logical(int bits, short count) {
    return [=] { return new LogicalValue(bits, count); };
}
// The letter "w" stores the number given here and not the text, so word(494) ends as i=494.
Make word(int id) {
    return [id] { return new RWordValue("rmsd", id); };
}
Make view(int n) {
    return [n] { return new ViewValue(n); };
}
// The content is made inside the returned function, so makers nest: variable(view(6)) builds a
// fresh view and then the variable around it each time the row runs.
Make variable(Make content) {
    return [content] { return new GlobalVariableValue("x", content()); };
}
Make intArray() {
    return [] { return new IarrayValue(3, 1); };
}

// The calls of the rows, by code string and output types.
Call codes(const char* c) {
    // The closure keeps its own copy of the code string, and the pointer passed to gefuar refers
    // to that copy while the call runs.
    std::string k(c);
    return [k](Value** a, int n, Outputs& o) {
        const char* s = k.c_str();
        // The letters are known only at run time, while the output pointers have to be written out
        // in the source. Each code string therefore picks the call whose pointers agree with its
        // letters in number and type.
        if (k == "si") return gefuar(0, a, n, nullptr, s, &o.s, &o.i1);
        if (k == "s?" || k == "s") return gefuar(0, a, n, nullptr, s, &o.s);
        if (k == "ii") return gefuar(0, a, n, nullptr, s, &o.i1, &o.i2);
        if (k == "i" || k == "z" || k == "u" || k == "w") return gefuar(0, a, n, nullptr, s, &o.i1);
        if (k == "e") return gefuar(0, a, n, nullptr, s, &o.e);
        if (k == "r" || k == "Z") return gefuar(0, a, n, nullptr, s, &o.r);
        // One letter "l" takes two targets, the bits and the bit count: a logical with bits 5 and
        // count 8 ends as i=5,8. In "lr" the real's target is therefore the third pointer.
        if (k == "l") return gefuar(0, a, n, nullptr, s, &o.i1, &o.i2);
        if (k == "?" || k == "") return gefuar(0, a, n, nullptr, s);
        if (k == "lr") return gefuar(0, a, n, nullptr, s, &o.i1, &o.i2, &o.r);
        // The fallback passes a Value pointer. A new code string that stores anything else needs a
        // branch of its own above, or it would write through a pointer of the wrong type.
        return gefuar(0, a, n, nullptr, s, &o.v);  // "@", "_", "N", type codes
    };
}

// One call and its outcome. `stored` is checked for refused calls too, because targets filled
// before the failing letter keep what they got: "si" on two strings is refused, yet s=a is already
// stored.
struct Row {
    const char* what;
    Call call;
    std::vector<Make> arguments;
    bool matches;
    const char* stored;
};

TEST(Gefuar, LettersDereferencingAndAfterWalkRules) {
    // The rows come in groups: the walk as a whole (counts, the final "?", absent arguments), then
    // the single letters with their conversions and refusals, then variables and views, and at the
    // end the calls without arguments. An unchanged target reads -7, "unset" or '-', so "ii" on
    // the single integer 4 is refused with i=4,-7.
    const Row rows[] = {
        {"string then real truncated",
         codes("si"),
         {text("a"), real(3.9)},
         true,
         "i=3,-7 e=-7 r=-7 s=a v=-"},
        {"second string refused, first kept",
         codes("si"),
         {text("a"), text("b")},
         false,
         "i=-7,-7 e=-7 r=-7 s=a v=-"},
        {"final ? with nothing after", codes("s?"), {text("a")}, true, "i=-7,-7 e=-7 r=-7 s=a v=-"},
        {"final ? with one more",
         codes("s?"),
         {text("a"), integer(1)},
         true,
         "i=-7,-7 e=-7 r=-7 s=a v=-"},
        {"final ? with three more",
         codes("s?"),
         {text("a"), integer(1), real(2), text("c")},
         true,
         "i=-7,-7 e=-7 r=-7 s=a v=-"},
        {"one letter, two arguments",
         codes("s"),
         {text("a"), integer(1)},
         false,
         "i=-7,-7 e=-7 r=-7 s=a v=-"},
        {"two letters, one argument",
         codes("ii"),
         {integer(4)},
         false,
         "i=4,-7 e=-7 r=-7 s=unset v=-"},
        {"absent optional keeps the target",
         codes("ii"),
         {integer(4), absent()},
         true,
         "i=4,-7 e=-7 r=-7 s=unset v=-"},
        {"absent logical passes both outputs",
         codes("lr"),
         {absent(), integer(2)},
         true,
         "i=-7,-7 e=-7 r=2 s=unset v=-"},
        {"i: low 32 bits of a 64-bit integer",
         codes("i"),
         {wide(0x100000005L)},
         true,
         "i=5,-7 e=-7 r=-7 s=unset v=-"},
        {"i: negative real toward zero",
         codes("i"),
         {real(-2.9)},
         true,
         "i=-2,-7 e=-7 r=-7 s=unset v=-"},
        {"i: a logical is no integer",
         codes("i"),
         {logical(1, 1)},
         false,
         "i=-7,-7 e=-7 r=-7 s=unset v=-"},
        {"z: integer", codes("z"), {integer(-3)}, true, "i=-3,-7 e=-7 r=-7 s=unset v=-"},
        {"z: real refused", codes("z"), {real(3.0)}, false, "i=-7,-7 e=-7 r=-7 s=unset v=-"},
        {"u: -1 refused", codes("u"), {integer(-1)}, false, "i=-7,-7 e=-7 r=-7 s=unset v=-"},
        {"u: -0.5 refused", codes("u"), {real(-0.5)}, false, "i=-7,-7 e=-7 r=-7 s=unset v=-"},
        {"u: NaN refused",
         codes("u"),
         {real(std::nan(""))},
         false,
         "i=-7,-7 e=-7 r=-7 s=unset v=-"},
        {"u: 2.7 gives 2", codes("u"), {real(2.7)}, true, "i=2,-7 e=-7 r=-7 s=unset v=-"},
        {"u: 0", codes("u"), {integer(0)}, true, "i=0,-7 e=-7 r=-7 s=unset v=-"},
        {"e: full 64-bit value",
         codes("e"),
         {wide(5000000000L)},
         true,
         "i=-7,-7 e=5000000000 r=-7 s=unset v=-"},
        {"e: integer widened with its sign",
         codes("e"),
         {integer(-3)},
         true,
         "i=-7,-7 e=-3 r=-7 s=unset v=-"},
        {"e: real toward zero", codes("e"), {real(-2.9)}, true, "i=-7,-7 e=-2 r=-7 s=unset v=-"},
        {"r: 64-bit integer in full",
         codes("r"),
         {wide(5000000000L)},
         true,
         "i=-7,-7 e=-7 r=5e+09 s=unset v=-"},
        {"r: string refused", codes("r"), {text("1")}, false, "i=-7,-7 e=-7 r=-7 s=unset v=-"},
        {"Z: real", codes("Z"), {real(1.5)}, true, "i=-7,-7 e=-7 r=1.5 s=unset v=-"},
        {"Z: integer refused", codes("Z"), {integer(1)}, false, "i=-7,-7 e=-7 r=-7 s=unset v=-"},
        {"l: value and bit count",
         codes("l"),
         {logical(5, 8)},
         true,
         "i=5,8 e=-7 r=-7 s=unset v=-"},
        {"l: integer refused", codes("l"), {integer(1)}, false, "i=-7,-7 e=-7 r=-7 s=unset v=-"},
        {"w: reserved-word number",
         codes("w"),
         {word(494)},
         true,
         "i=494,-7 e=-7 r=-7 s=unset v=-"},
        {"@: plain value refused",
         codes("@"),
         {integer(1)},
         false,
         "i=-7,-7 e=-7 r=-7 s=unset v=-"},
        {"@: the variable itself",
         codes("@"),
         {variable(integer(1))},
         true,
         "i=-7,-7 e=-7 r=-7 s=unset v=&"},
        {"_: the untyped empty value itself",
         codes("_"),
         {absent()},
         true,
         "i=-7,-7 e=-7 r=-7 s=unset v=0"},
        {"_: a variable's content",
         codes("_"),
         {variable(text("a"))},
         true,
         "i=-7,-7 e=-7 r=-7 s=unset v=s"},
        {"N: an array", codes("N"), {intArray()}, true, "i=-7,-7 e=-7 r=-7 s=unset v=I"},
        {"N: an integer refused", codes("N"), {integer(1)}, false, "i=-7,-7 e=-7 r=-7 s=unset v=-"},
        {"I: type code", codes("I"), {intArray()}, true, "i=-7,-7 e=-7 r=-7 s=unset v=I"},
        {"R: other type refused", codes("R"), {intArray()}, false, "i=-7,-7 e=-7 r=-7 s=unset v=-"},
        {"variable read through its content",
         codes("i"),
         {variable(integer(4))},
         true,
         "i=4,-7 e=-7 r=-7 s=unset v=-"},
        {"view read through what it selects",
         codes("i"),
         {view(9)},
         true,
         "i=9,-7 e=-7 r=-7 s=unset v=-"},
        {"view handed out as its selection",
         codes("_"),
         {view(9)},
         true,
         "i=-7,-7 e=-7 r=-7 s=unset v=i"},
        {"view refused by its selection's type",
         codes("s"),
         {view(9)},
         false,
         "i=-7,-7 e=-7 r=-7 s=unset v=-"},
        {"variable holding a view",
         codes("i"),
         {variable(view(6))},
         true,
         "i=6,-7 e=-7 r=-7 s=unset v=-"},
        {"no arguments, no letters", codes(""), {}, true, "i=-7,-7 e=-7 r=-7 s=unset v=-"},
        {"no arguments, one letter", codes("s"), {}, false, "i=-7,-7 e=-7 r=-7 s=unset v=-"},
        {"? alone skips one argument",
         codes("?"),
         {integer(1)},
         true,
         "i=-7,-7 e=-7 r=-7 s=unset v=-"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new sink for each row keeps messages apart. It has to stay empty for refused calls as
        // well, since reporting wrong arguments is left to wrarer.
        MessageSink sink;
        std::vector<Value*> arguments;
        // Without the reserve, data() of an empty vector may be null, and a null array is a case
        // of its own: with no arguments it matches even "s", while an empty array is refused
        // there.
        arguments.reserve(4);  // an array even for no arguments
        for (const Make& make : row.arguments) {
            arguments.push_back(make());
            // The array holds one reference to each argument, as a caller would, so a value
            // survives the call and can be released afterwards.
            arguments.back()->addRef();
        }
        Outputs out;
        EXPECT_EQ(row.call(arguments.data(), static_cast<int>(arguments.size()), out), row.matches);
        // Compared before the release below, because the output pointer may refer to one of the
        // arguments.
        EXPECT_EQ(out.text(), row.stored);
        EXPECT_EQ(sink.errors, "");
        // Released through the array and not through pointers kept from before the call: a view
        // that was resolved has been replaced in its slot by the value it selected.
        for (Value* v : arguments) v->release();
    }
}

TEST(Gefuar, StartSkipsTheObjectArgument) {
    std::vector<Value*> arguments{new StringValue("object"), new IntValue(4)};
    for (Value* v : arguments) v->addRef();
    int n = 0;
    // The count is that of the whole array, object included. With start 1 and count 2 one argument
    // is left for the one letter, so n gets 4 and the string in front is not looked at.
    EXPECT_TRUE(gefuar(1, arguments.data(), 2, nullptr, "i", &n));
    EXPECT_EQ(n, 4);
    // Only the object: the arguments from `start` are none.
    EXPECT_FALSE(gefuar(1, arguments.data(), 1, nullptr, ""));
    for (Value* v : arguments) v->release();
}

TEST(Gefuar, WithoutArgumentArrayOnlyNoArgumentsMatch) {
    // A null array with no arguments matches although a letter is waiting. The table's row "no
    // arguments, one letter" passes a real array and is refused.
    EXPECT_TRUE(gefuar(0, nullptr, 0, nullptr, "s"));
    // A count of 1 without an array to read it from is refused, even though no letter asks for
    // anything.
    EXPECT_FALSE(gefuar(0, nullptr, 1, nullptr, ""));
}

TEST(Gefuar, ViewHandedOutReplacesItsArgument) {
    Value* arguments[1] = {new ViewValue(3)};
    arguments[0]->addRef();
    Value* out = nullptr;
    ASSERT_TRUE(gefuar(0, arguments, 1, nullptr, "_", &out));
    // The slot now holds the integer the view produced, and the output is the same object. A
    // handler can thus use the output for as long as the argument array lives.
    EXPECT_EQ(arguments[0], out);
    // The single reference belongs to the slot; the output pointer adds none of its own.
    EXPECT_EQ(out->refCount(), 1);
    EXPECT_EQ(static_cast<IntValue*>(out)->value(), 3);
    // Releases what stands in the slot now, the integer, and not the view put there at the start.
    arguments[0]->release();
}

// The short read of a handler's common call: an argument it takes is read
// to the very value the "_" letter hands out (and a plain integer to what
// "z" stores), leaving the argument array as it is; any argument that needs
// resolving (absent, a view, a variable holding a view) is handed back.
TEST(PlainArguments, AgreeWithTheLettersOrHandBack) {
    // `plain` is the answer expected of plainArguments for the argument, `integer` the one
    // expected of plainInteger.
    struct Case {
        const char* what;
        Make make;
        bool plain;
        bool integer;
    };
    // The 64-bit integer is plain but no integer here, as plainInteger stores into an int. A
    // variable counts as plain as long as its content does.
    const Case cases[] = {
        {"text", text("a_b"), true, false},
        {"integer", integer(-5), true, true},
        {"integer past 32 bits", wide(1L << 40), true, false},
        {"real", real(2.0), true, false},
        {"integer array", intArray(), true, false},
        {"variable holding a text", variable(text("v")), true, false},
        {"variable holding an integer", variable(integer(9)), true, true},
        {"absent", absent(), false, false},
        {"view", view(3), false, false},
        {"variable holding a view", variable(view(4)), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first argument is a plain text in every case, so the second one alone decides the
        // answer.
        Value* arguments[2] = {new StringValue("first"), c.make()};
        for (Value* v : arguments) v->addRef();
        Value* before = arguments[1];
        Value* read[2] = {nullptr, nullptr};
        ASSERT_EQ(plainArguments(arguments, 2, nullptr, read), c.plain);
        // The short read must not put a resolved value into the slot as gefuar does. When it hands
        // an argument back, the letters still find the view or the absent value untouched.
        EXPECT_EQ(arguments[1], before);
        if (c.plain) {
            EXPECT_EQ(read[0], arguments[0]);
            Value* lettered = nullptr;
            // Start 1 leaves the "_" to the second argument. For a variable both ways have to give
            // its content, the same object and not merely an equal one.
            ASSERT_TRUE(gefuar(1, arguments, 2, nullptr, "_", &lettered));
            EXPECT_EQ(read[1], lettered);
            int n = -7;
            // Gets the argument as it stands in the array, so for a variable it has to look
            // through to the content itself: the variable holding 9 gives 9.
            EXPECT_EQ(plainInteger(arguments[1], nullptr, n), c.integer);
            int z = -7;
            if (c.integer) {
                ASSERT_TRUE(gefuar(1, arguments, 2, nullptr, "z", &z));
                EXPECT_EQ(n, z);
            }
        }
        if (!c.plain) {
            int n = -7;
            EXPECT_FALSE(plainInteger(arguments[1], nullptr, n));
            // A refused read leaves the target alone, so a caller may keep a default in it.
            EXPECT_EQ(n, -7);
        }
        // Only the first argument, a plain text, is read in every case.
        EXPECT_TRUE(plainArguments(arguments, 1, nullptr, read));
        for (Value* v : arguments) v->release();
    }
    // Refused without an array even for a count of zero, whereas gefuar matches the same call; the
    // caller then falls back to the letters.
    EXPECT_FALSE(plainArguments(nullptr, 0, nullptr, nullptr));
}

// Installs a running callable through the hooks.
class RunningCallable {
public:
    // The hook captures nothing and reads the callable from a static slot. The guard is a member,
    // so it is constructed before this body changes the hook and destroyed after the destructor
    // has cleared the slot.
    explicit RunningCallable(Value* callable) {
        current() = callable;
        vunHooks().runningCallable = [](void*) -> void* { return current(); };
    }
    // The slot is cleared, not put back to an earlier callable, so two objects of this class
    // should not live at the same time.
    ~RunningCallable() { current() = nullptr; }

private:
    static Value*& current() {
        static Value* running = nullptr;
        return running;
    }
    HooksGuard guard_;
};

class OptionWords : public ::testing::Test {
protected:
    // The tests rely on the order of these options: "only" (no) at position 0, "password" (yes) at
    // 1 and "count" (1) at 2. The reference added here is the one the destructor releases.
    OptionWords() : function_(new BuildFunctionValue("Ask", nullptr)) {
        function_->addRef();
        function_->addOptionalArg("only", new LogicalValue(0, 1));
        function_->addOptionalArg("password", new LogicalValue(1, 1));
        function_->addOptionalArg("count", new IntValue(1));
    }
    ~OptionWords() override { function_->release(); }

    BuildFunctionValue* function_;
};

TEST_F(OptionWords, ReadByNameAndPosition) {
    RunningCallable running(function_);
    Value* only = geoptar("only", nullptr);
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(only->type(), VTLogical);
    // Positions count from 0, and a read by position gives the same object as the read by name,
    // not a copy.
    EXPECT_EQ(geoptar(1, nullptr), geoptar("password", nullptr));
    EXPECT_EQ(geoptar("zz", nullptr), nullptr);
    // Position 3 is one past the last option. It answers null just as a negative position or an
    // unknown name does.
    EXPECT_EQ(geoptar(3, nullptr), nullptr);
    EXPECT_EQ(geoptar(-1, nullptr), nullptr);

    // Only a logical that is set counts as yes: "count" holds the integer 1 and still answers
    // false, and so does an option that does not exist.
    const struct {
        const char* name;
        int index;
        bool yes;
    } logicals[] = {
        {"only", 0, false}, {"password", 1, true}, {"count", 2, false}, {"zz", 7, false}};
    for (const auto& row : logicals) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(geoptlar(row.name, nullptr), row.yes);
        EXPECT_EQ(geoptlar(row.index, nullptr), row.yes);
    }
}

TEST_F(OptionWords, NothingWhenNothingRuns) {
    // The fixture's function exists here but is not installed as the running callable, so its
    // options must not be found.
    EXPECT_EQ(geoptar("only", nullptr), nullptr);
    EXPECT_EQ(geoptar(0, nullptr), nullptr);
    EXPECT_FALSE(geoptlar("password", nullptr));
}

// A remembered option word answers as the lookup by name whatever runs:
// other callables with the options in another order or without the name,
// an option added under the same name later, nothing running.
TEST_F(OptionWords, RememberedWordAnswersAsTheName) {
    // The same two words serve all rows, so what they remember from one callable is carried into
    // the read of the next.
    static OptionWord count{"count"};
    static OptionWord password{"password"};
    BuildFunctionValue* other = new BuildFunctionValue("Other", nullptr);
    other->addRef();
    // "count" comes first here and third in the fixture's function. A remembered position used
    // without checking the name would read the wrong option or none.
    other->addOptionalArg("count", new IntValue(7));
    other->addOptionalArg("password", new LogicalValue(0, 1));
    BuildFunctionValue* bare = new BuildFunctionValue("Bare", nullptr);
    bare->addRef();
    bare->addOptionalArg("only", new LogicalValue(1, 1));
    // Gives -1 both for a missing option and for one that is no integer, so picking up a
    // neighbouring logical would fail the row as well.
    const auto countOf = [](Value* v) {
        return v != nullptr && v->type() == VTInteger ? static_cast<IntValue*>(v)->value() : -1;
    };
    // The repeated first row reads with the position already remembered. The later rows switch to
    // another order, to a callable without the names and to nothing running, and back again after
    // the first two switches.
    const struct {
        BuildFunctionValue* running;
        int count;  // -1: no such option
        bool password;
    } rows[] = {
        {function_, 1, true}, {function_, 1, true}, {other, 7, false},    {function_, 1, true},
        {bare, -1, false},    {other, 7, false},    {nullptr, -1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.running != nullptr ? row.running->name.cs() : "nothing");
        RunningCallable running(row.running);
        EXPECT_EQ(countOf(geoptar(count, nullptr)), row.count);
        EXPECT_EQ(geoptar(count, nullptr), geoptar("count", nullptr));
        EXPECT_EQ(geoptlar(password, nullptr), row.password);
    }
    // The same name added again: the lookup by name finds the later entry.
    function_->addOptionalArg("count", new IntValue(9));
    {
        RunningCallable running(function_);
        EXPECT_EQ(geoptar(count, nullptr), geoptar("count", nullptr));
        EXPECT_EQ(geoptlar(password, nullptr), true);
    }
    bare->release();
    other->release();
}

// Option words read together answer as each name read alone, whatever
// runs: the callables of different option orders, one without some of the
// names, nothing running, and an option added again under its name.
TEST_F(OptionWords, GroupReadAnswersAsEachName) {
    // The group asks in an order that none of the callables uses, and "zz" is an option none of
    // them has, so its value must come back null.
    static OptionWord words[] = {{"password"}, {"count"}, {"zz"}, {"only"}};
    const char* names[] = {"password", "count", "zz", "only"};
    BuildFunctionValue* other = new BuildFunctionValue("Other", nullptr);
    other->addRef();
    other->addOptionalArg("count", new IntValue(7));
    other->addOptionalArg("only", new LogicalValue(1, 1));
    other->addOptionalArg("password", new LogicalValue(0, 1));
    BuildFunctionValue* bare = new BuildFunctionValue("Bare", nullptr);
    bare->addRef();
    bare->addOptionalArg("only", new LogicalValue(1, 1));
    // The order makes the remembered positions stale at most steps, with returns to a callable
    // seen before, and the run without a callable stands in the middle to show that the reads
    // recover after it.
    BuildFunctionValue* order[] = {function_, other, function_, bare, nullptr, other, function_};
    for (BuildFunctionValue* callable : order) {
        SCOPED_TRACE(callable != nullptr ? callable->name.cs() : "nothing");
        RunningCallable running(callable);
        Value* values[4] = {};
        geoptars(words, 4, values, nullptr);
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(names[k]);
            EXPECT_EQ(values[k], geoptar(names[k], nullptr));
            // The yes or no taken from the value must agree with the read by name, for the null of
            // a missing option too.
            EXPECT_EQ(isOptionYes(values[k]), geoptlar(names[k], nullptr));
        }
    }
    // The function now has two entries named "only", and the words still remember positions from
    // the last round of the loop. The group has to pick the entry that the look-up by name picks.
    function_->addOptionalArg("only", new LogicalValue(1, 1));
    {
        RunningCallable running(function_);
        Value* values[4] = {};
        geoptars(words, 4, values, nullptr);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(values[k], geoptar(names[k], nullptr)) << names[k];
    }
    bare->release();
    other->release();
}

// The remembered position of an option word answers only while its entry
// has the name: after the options are renamed in place (the collection and
// its size unchanged) or an item is replaced, the read gives what the name
// gives now, step after step.
TEST_F(OptionWords, RememberedPositionFollowsRenamesAndNewItems) {
    static OptionWord word{"count"};
    BuildFunctionValue* f = new BuildFunctionValue("Renamed", nullptr);
    f->addRef();
    f->addOptionalArg("count", new IntValue(1));
    f->addOptionalArg("width", new IntValue(2));
    // The two calls used on this collection count differently: rename takes positions from 0 and
    // set_at from 1, so rename(1, ...) and set_at(2, ...) address the same second entry.
    auto* options = static_cast<CollectionValue*>(f->options);
    RunningCallable running(f);
    // Each step builds on the state left by the ones before it. After the third step the names are
    // "height" (1) and "count" (2), and the item replacement turns the 2 into 5. That 5 is found
    // again once the entry gets its name back.
    const struct {
        const char* what;
        std::function<void()> change;
        int expected;  // the integer read; -1: no such option
    } steps[] = {
        {"first read", [] {}, 1},
        {"read again", [] {}, 1},
        {"the name moves to the other entry",
         [&] {
             options->rename(0, "height");
             options->rename(1, "count");
         },
         2},
        {"its item replaced", [&] { options->set_at(2, new IntValue(5)); }, 5},
        {"renamed to a name of its length", [&] { options->rename(1, "counx"); }, -1},
        {"renamed to a longer name it begins", [&] { options->rename(1, "counts"); }, -1},
        {"renamed to a shorter name", [&] { options->rename(1, "coun"); }, -1},
        {"its name again", [&] { options->rename(1, "count"); }, 5},
        {"the name gone", [&] { options->rename(1, "other"); }, -1},
        {"the name back at the first entry", [&] { options->rename(0, "count"); }, 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        Value* value = nullptr;
        geoptars(&word, 1, &value, nullptr);
        // The look-up by name is the reference for each step; `expected` then pins down the value
        // itself.
        EXPECT_EQ(value, geoptar("count", nullptr));
        if (step.expected < 0) {
            EXPECT_EQ(value, nullptr);
        } else {
            ASSERT_NE(value, nullptr);
            EXPECT_EQ(integerOperand(value), step.expected);
        }
    }
    f->release();
}

// A remembered option word holds the bytes of the name it found, which a
// copy of the options shares: each callable still answers by its own
// options, and a name renamed away and back between two reads, or moved to
// another place of a copy, answers where it is now.
TEST_F(OptionWords, SharedNameBytesAnswerByTheRunningCallable) {
    static OptionWord count{"count"};
    auto* options = static_cast<CollectionValue*>(function_->options);
    BuildFunctionValue* twin = new BuildFunctionValue("Twin", nullptr);
    twin->addRef();
    CollectionValue* copy = options->makeIncRefCopy();
    // The twin takes the copy through a plain pointer assignment, so the reference it keeps has to
    // be added by hand.
    copy->addRef();
    twin->options = copy;
    // Position 3 counted from 1 is "count". The item is replaced in the copy alone, so the
    // function still answers 1 and the twin 4 for the same name.
    copy->set_at(3, new IntValue(4));
    const struct {
        const char* what;
        BuildFunctionValue* running;
        std::function<void()> change;
        int expected;  // the integer read; -1: no such option
    } steps[] = {
        {"the first callable", function_, [] {}, 1},
        {"its twin", twin, [] {}, 4},
        {"the first again", function_, [] {}, 1},
        {"renamed away and back", function_,
         [&] {
             options->rename(2, "other");
             options->rename(2, "count");
         },
         1},
        {"the twin's name moved to another entry", twin,
         [&] {
             // "count" leaves the third entry and goes to the first, whose item is the logical of
             // "only". This is the case the expected value -2 stands for.
             copy->rename(2, "x");
             copy->rename(0, "count");
         },
         -2},
        {"the twin's name gone", twin, [&] { copy->rename(0, "y"); }, -1},
        {"the first once more", function_, [] {}, 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // Installed after the change, so the read is the first thing that happens with the new
        // names in force.
        RunningCallable running(step.running);
        Value* value = nullptr;
        geoptars(&count, 1, &value, nullptr);
        EXPECT_EQ(value, geoptar("count", nullptr));
        if (step.expected == -1) {
            EXPECT_EQ(value, nullptr);
        } else if (step.expected == -2) {
            // The first entry's item: a logical, not the integer.
            ASSERT_NE(value, nullptr);
            EXPECT_EQ(value->type(), VTLogical);
        } else {
            ASSERT_NE(value, nullptr);
            EXPECT_EQ(integerOperand(value), step.expected);
        }
    }
    twin->release();
}

TEST(Wrarer, NamesTheHandlerOrTheRunningCallable) {
    BuildFunctionValue* mean = new BuildFunctionValue("Mean", nullptr);
    BuildFunctionValue* unnamed = new BuildFunctionValue("", nullptr);
    mean->addRef();
    unnamed->addRef();
    // A name that is given wins over the running callable; an empty or null one falls back to it.
    // When that yields no name either, no message is written at all.
    const struct {
        const char* what;
        Value* running;
        const char* name;
        const char* message;
    } rows[] = {
        {"own name", mean, "File", "wrong arguments in 'File'"},
        {"running callable", mean, "", "wrong arguments in 'Mean'"},
        {"null name", mean, nullptr, "wrong arguments in 'Mean'"},
        {"nothing runs", nullptr, "", ""},
        {"running callable without a name", unnamed, "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        MessageSink sink;
        RunningCallable running(row.running);
        // The answer is null in every row, with or without a message, so a handler can report and
        // return in one statement.
        EXPECT_EQ(wrarer(row.name), nullptr);
        EXPECT_EQ(sink.errors, row.message);
    }
    mean->release();
    unnamed->release();
}

}  // namespace
