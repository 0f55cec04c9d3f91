// The operand-mismatch messages: each function's exact text, the operands
// it releases and those that stay with the caller, and the edge cases of
// the printers seen through them.
#include "shell/runerrors.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/shell/runfixture.h"
#include "values/classvalues.h"
#include "values/intvalues.h"
#include "values/stringvalues.h"
#include "values/variablevalues.h"

namespace {

// Type texts come from the class table, as the catalogue fills it: the
// class hooks read the shell's table.
ClassValue** shellClasses = nullptr;
// Must run again for each test's shell: the hook's lambda captures nothing, so it finds the table
// only through shellClasses, which this call points at the current shell. A stale pointer would
// make the type texts come from another shell's table.
void registerTypeNames(VUNShell* shell) {
    shellClasses = shell->classes;
    // The classTable entry is assigned after the install, so the assignment below is the one that
    // stands.
    installClassHooks(vunHooks());
    vunHooks().classTable = [](void*) { return reinterpret_cast<void**>(shellClasses); };
    // Nothing here keeps the new objects, as each constructor is handed the table itself. The
    // first argument is the word the messages print, as in int(2) or string("v").
    new ClassValue("int", "i", VTInteger, shell->classes);
    new ClassValue("string", "s", VTString, shell->classes);
    new ClassValue("real", "r", VTReal, shell->classes);
    new ClassValue("logical", "l", VTLogical, shell->classes);
}

class RunErrors : public InterpreterFixture {
protected:
    // The base set-up goes first because registerTypeNames reads shell->classes.
    void SetUp() override {
        InterpreterFixture::SetUp();
        registerTypeNames(shell);
        makeCurrentKeepingOutput();
    }
    // The line an error without a source position prints.
    static std::string errorLine(const std::string& message) {
        // The tests compare the whole of `out` with this line, so the blanks at both ends count
        // and any further output fails them.
        return " Error> " + message + " \n";
    }
};

// The operands a row hands over: each is held by the test as well, so a
// released operand is back at one reference and a kept one at two.
struct Operands {
    Value* container;
    Value* index;
    Value* value;
    // Always three entries, matching the count of 3 that the calls below pass.
    Value* indexes[3];
};

// Every row runs on the same fresh set of operands, so a row differs only in the call, its text
// and the references it gives back. An operand the function isn't given must be marked false,
// since its count stays at two.
TEST_F(RunErrors, EachFunctionWritesItsMessageAndReleasesItsOperands) {
    using Call = std::function<bool(Operands&)>;
    struct Row {
        const char* name;
        Call call;
        const char* message;
        // One flag covers all three indexes: they are released together or not at all. The get and
        // set forms release them, while the compound assignment and delete forms leave them with
        // the caller.
        bool container, index, value, indexes;  // released?
    } rows[] = {
        {"UnaryOpError", [](Operands& o) { return UnaryOpError("-", o.value); },
         "type mismatch in: -string(\"v\")", false, false, true, false},
        {"BinaryOpError", [](Operands& o) { return BinaryOpError("+", o.index, o.value); },
         "type mismatch in: int(2) + string(\"v\")", false, true, true, false},
        // the target of a compound assignment is shown by its name
        {"BinaryOpAssignError",
         [](Operands& o) { return BinaryOpAssignError("+=", o.container, o.value); },
         "type mismatch in: m += string(\"v\")", true, false, true, false},
        {"OpAssignIndexError",
         [](Operands& o) { return OpAssignIndexError("-=", o.container, o.index, o.value); },
         "type mismatch in: m[int(2)] -= string(\"v\")", true, true, true, false},
        // an index of unknown type is left out of the list
        {"OpAssignMulIndexError",
         [](Operands& o) {
             // The count includes the untyped middle entry, yet the text shows two indexes with a
             // single comma between them.
             return OpAssignMulIndexError("*=", o.container, 3, o.indexes, o.value);
         },
         "type mismatch in: m[int(1),string(\"k\")] *= string(\"v\")", true, false, true, false},
        {"OpAssignAttError",
         [](Operands& o) { return OpAssignAttError("+=", o.container, o.index, o.value); },
         "type mismatch in: m::int(2) += string(\"v\")", true, true, true, false},
        {"GetIndexError", [](Operands& o) { return GetIndexError(o.container, o.index); },
         "bad index expression: m[int(2)]", true, true, false, false},
        {"GetMulIndexError",
         [](Operands& o) { return GetMulIndexError(o.container, 3, o.indexes); },
         "bad index expression: m[int(1),string(\"k\")]", true, false, false, true},
        {"SetIndexError", [](Operands& o) { return SetIndexError(o.container, o.index, o.value); },
         "wrong assignment: m[int(2)]=string(\"v\")", true, true, true, false},
        {"SetMulIndexError",
         [](Operands& o) { return SetMulIndexError(o.container, 3, o.indexes, o.value); },
         "wrong assignment: m[int(1),string(\"k\")]=string(\"v\")", true, false, true, true},
        {"DeleteIndexError", [](Operands& o) { return DeleteIndexError(o.container, o.index); },
         "error in: delete m[int(2)]", true, true, false, false},
        {"DeleteMulIndexError",
         [](Operands& o) { return DeleteMulIndexError(o.container, 3, o.indexes); },
         "error in: delete m[int(1),string(\"k\")]", true, false, false, false},
        {"AssignError to a value", [](Operands& o) { return AssignError(o.index, o.value); },
         "wrong assignment: int(2)=string(\"v\")", false, true, true, false},
        {"InlineError", [](Operands& o) { return InlineError("int", o.value); },
         "error while running: int(string(\"v\"))", false, false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        out.clear();
        // A variable, not a plain value, so the messages show the name m and not int(9).
        ValueRef container(new GlobalVariableValue("m", new IntValue(9)));
        ValueRef index(new IntValue(2));
        ValueRef value(new StringValue("v"));
        ValueRef first(new IntValue(1));
        // A bare Value has no type text. It stands between two typed indexes so that skipping it
        // also tests where the comma goes.
        ValueRef unknown(new Value(kOrdinaryFlags));
        ValueRef last(new StringValue("k"));
        Operands o{
            container.get(), index.get(), value.get(), {first.get(), unknown.get(), last.get()}};
        // Adds the reference that the call may use up, taking each count from one to two. Without
        // it a release would destroy an operand that is still to be checked.
        for (Value* v : {o.container, o.index, o.value, o.indexes[0], o.indexes[1], o.indexes[2]})
            v->addRef();
        EXPECT_FALSE(row.call(o));
        EXPECT_EQ(out, errorLine(row.message));
        // For UnaryOpError only the value is marked, so the counts expected here are container 2,
        // index 2, value 1 and each of the indexes 2.
        EXPECT_EQ(container->refCount(), row.container ? 1 : 2);
        EXPECT_EQ(index->refCount(), row.index ? 1 : 2);
        EXPECT_EQ(value->refCount(), row.value ? 1 : 2);
        // The untyped index is checked too: being left out of the text doesn't exempt it from the
        // release.
        for (Value* v : o.indexes) EXPECT_EQ(v->refCount(), row.indexes ? 1 : 2);
        // give back what the function kept
        for (Value* v : {o.container, o.index, o.value, o.indexes[0], o.indexes[1], o.indexes[2]})
            if (v->refCount() == 2) v->release();
    }
}

TEST_F(RunErrors, FailedAdditionOfIntegerAndStringShowsBothOperands) {
    // The only references: formatting must come before the release.
    BinaryOpError("+", new IntValue(1), new StringValue("ab"));
    EXPECT_EQ(out, errorLine("type mismatch in: int(1) + string(\"ab\")"));
}

TEST_F(RunErrors, LongStringOperandIsCut) {
    // Of the 40 letters 29 remain. With the opening quote that makes 30 characters, then the dots
    // follow and the closing quote is lost.
    BinaryOpError("+", new IntValue(1), new StringValue(std::string(40, 'x').c_str()));
    EXPECT_EQ(out,
              errorLine("type mismatch in: int(1) + string(\"" + std::string(29, 'x') + "...)"));
}

// A plain assignment shows the variable's declared type after its name, unlike the compound forms,
// which show the name alone.
TEST_F(RunErrors, AssignmentToTypedVariableShowsItsDeclaredType) {
    auto* x = new GlobalVariableValue("x", new IntValue(1));
    x->declType = VTInteger;
    // No declType is set, so the text says unknown even though the variable holds an integer.
    auto* y = new GlobalVariableValue("y", new IntValue(1));
    y->addRef();  // one reference kept by the test
    EXPECT_FALSE(AssignError(x, new StringValue("s")));
    EXPECT_EQ(out, errorLine("wrong assignment: x(int)=string(\"s\")"));
    out.clear();
    // This second reference is for the call. AssignError gives one of the two back, which leaves
    // the count of 1 checked below.
    y->addRef();
    AssignError(y, new IntValue(3));
    EXPECT_EQ(out, errorLine("wrong assignment: y(unknown)=int(3)"));
    EXPECT_EQ(y->refCount(), 1);
    y->release();
}

// The hint at the end depends on the container's type: the VTRarray row gets the m[1,2] form and
// the VTCollection row the t[1,"B"] one.
TEST_F(RunErrors, TemporaryContainerMessageCarriesItsHint) {
    struct Row {
        VType type;
        const char* message;
    } rows[] = {
        {VTRarray,
         "wrong assignment to temporary or constant object: test[int(2)]=string(\"v\") , use "
         "m[1,2]=.., assignment"},
        {VTCollection,
         "wrong assignment to temporary or constant object: test[int(2)]=string(\"v\") , use "
         "t[1,\"B\"]=.., or t.B[1]=.. assignments"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        out.clear();
        // Taken before the container is made, so an equal count afterwards means the call
        // destroyed it.
        const int before = TestValue::live;
        SetTempIndexError(new TestValue(row.type), new IntValue(2), new StringValue("v"));
        EXPECT_EQ(out, errorLine(row.message));
        EXPECT_EQ(TestValue::live, before);
    }
}

// A test value that notes its destruction in a shared log.
class Noted : public TestValue {
public:
    // The log is held by reference and must outlive the value, because the destructor still writes
    // to it.
    Noted(std::vector<std::string>& log, const char* name) : log_(log), name_(name) {}
    ~Noted() override { log_.push_back(name_); }

private:
    std::vector<std::string>& log_;
    std::string name_;
};

// Expects the getter to release the indexes from last to first and then the container, and the
// setter to release container and value before the indexes, again from last to first.
TEST_F(RunErrors, ListFormsReleaseInTheirOrder) {
    using Call = std::function<void(Value * c, Value * *x, Value * v)>;
    struct Row {
        const char* name;
        Call call;
        // The length matters as well: three entries tell the loop that the call left v alone, and
        // v is then released there. A new row with three entries must not release v itself.
        std::vector<std::string> order;
    } rows[] = {
        {"GetMulIndexError",
         [](Value* c, Value** x, Value*) { GetMulIndexError(c, 2, x); },
         {"x2", "x1", "c"}},
        {"SetMulIndexError",
         [](Value* c, Value** x, Value* v) { SetMulIndexError(c, 2, x, v); },
         {"c", "v", "x2", "x1"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> log;
        Value* v = new Noted(log, "v");
        Value* indexes[2] = {new Noted(log, "x1"), new Noted(log, "x2")};
        Value* c = new Noted(log, "c");
        // One reference each, so the first release destroys the value and the log shows the order
        // of the releases.
        for (Value* held : {v, indexes[0], indexes[1], c}) held->addRef();
        row.call(c, indexes, v);
        // Compared before the leftover v is released, which would add its own entry to the log.
        EXPECT_EQ(log, row.order);
        // the getter is given no value to release
        if (row.order.size() == 3) v->release();
    }
}

}  // namespace
