// Tests of the code verifier: hand-made bodies it passes and refuses, the
// compiled code of every script of the script tests, a damaged code file
// refused when read, and the loop's own guard on code that was never
// verified.
#include "shell/codeverifier.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "arrays/collectionvalues.h"
#include "base/hooks.h"
#include "containers/array.h"
#include "shell/interpreter.h"
#include "shell/opcodes.h"
#include "shell/vuncode.h"
#include "shell/vuninit.h"
#include "shell/vunsh.h"
#include "tests/shell/codefilefixture.h"
#include "values/functionvalues.h"
#include "values/intvalues.h"
#include "values/userclassvalues.h"
#include "values/vunobjects.h"
#include "values/vunobjectvalue.h"
#include "values/wordvalues.h"

namespace codeverifier_test {

namespace {

// ---- hand-made bodies ----

// One instruction of a hand-made body.
struct Step {
    // Int pushes the integer 1 and Marker the argument marker; `op` and `arg` count only for Op.
    enum Kind { Int, Marker, Op } kind;
    // Kept as a plain int so that a step can also hold a number that no OpCode has.
    int op = 0;
    int arg = kNoAddr;
};
Step pushInt() { return {Step::Int}; }
Step pushMarker() { return {Step::Marker}; }
// For a jump, `arg` is the index of the target step, counted from 0 at the start of the list.
Step op(OpCode code, int arg = kNoAddr) { return {Step::Op, code, arg}; }
Step rawOp(int code) { return {Step::Op, code, kNoAddr}; }

struct BodyCase {
    const char* name;
    std::vector<Step> steps;
    const char* refusal;  // null: the body passes
};

// A code list holding `steps`.
void build(VunCode& code, const std::vector<Step>& steps) {
    // Each step becomes exactly one instruction, so on an empty list a step's index is its code
    // address. The jump targets in the cases rely on this.
    for (const Step& s : steps) {
        VunInstr* instr;
        switch (s.kind) {
        case Step::Int: instr = new VunInstr(BcPushOperand, new IntValue(1)); break;
        case Step::Marker:
            instr = new VunInstr(BcPushOperand, new RWordValue(VunString("term"), kArgMarkerWord));
            break;
        default: instr = new VunInstr(static_cast<OpCode>(s.op), s.arg); break;
        }
        code.append(instr);
    }
}

TEST(CodeVerifierTest, PassesBalancedBodiesAndRefusesTheOthers) {
    // The jump cases turn on addresses and depths. In "short on one path only" the jump from 2
    // reaches the add at 4 with one value, while the fall-through brings two. In "loop that eats a
    // value each time" the add at 2 finds two values at first, but the jump at 3 returns with only
    // one. "Loop back to its test" passes although each round leaves a value behind: a deeper
    // stack is allowed, a missing value is not. A jump to the index just past the last step counts
    // as leaving the body normally.
    const BodyCase cases[] = {
        {"empty", {}, nullptr},
        {"sum shown", {pushInt(), pushInt(), op(OcAdd), op(OcShow)}, nullptr},
        {"call with a marker",
         {pushInt(), pushMarker(), pushInt(), pushInt(), op(OcCall), op(OcDrop)},
         nullptr},
        {"collection in a call",
         {pushInt(), pushMarker(), pushMarker(), pushInt(), op(OcCollection), op(OcCall),
          op(OcShow)},
         nullptr},
        {"loop back to its test",
         {pushInt(), op(OcPopJumpIfFalse, 4), pushInt(), op(OcJump, 0), op(OcEnd)},
         nullptr},
        {"jump to the end", {op(OcJump, 1)}, nullptr},
        {"operator on an empty stack", {op(OcAdd)}, "value stack below its base"},
        {"one operand short", {pushInt(), op(OcAdd)}, "value stack below its base"},
        {"short on one path only",
         {pushInt(), pushInt(), op(OcPopJumpIfTrue, 4), pushInt(), op(OcAdd)},
         "value stack below its base"},
        {"loop that eats a value each time",
         {pushInt(), pushInt(), op(OcAdd), op(OcJump, 2)},
         "value stack below its base"},
        {"call without a marker", {pushInt(), pushInt(), op(OcCall)}, "no argument marker"},
        {"marker consumed before the call",
         {pushInt(), pushMarker(), op(OcDrop), pushInt(), op(OcCall)},
         "no argument marker"},
        {"nothing below the marker", {pushMarker(), op(OcCall)}, "value stack below its base"},
        {"jump past the end", {op(OcJump, 5)}, "jump outside its body"},
        {"jump before the start", {op(OcJump, -1)}, "jump outside its body"},
        {"unknown operation", {rawOp(768)}, "unknown operation"},
        {"unused operation", {rawOp(OcUnused27)}, "unknown operation"},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.name);
        VunCode code;
        build(code, c.steps);
        VunString why;
        // The end is exclusive, so the whole list is 0 to size(), and an empty list gives an empty
        // range that passes.
        const bool passed = verifyCodeBody(code, 0, code.size(), &why);
        if (c.refusal == nullptr) {
            EXPECT_TRUE(passed) << why.cs();
        } else {
            EXPECT_FALSE(passed);
            // Only part of the message is compared, which leaves the verifier free to add details
            // such as the place.
            EXPECT_NE(std::string(why.cs()).find(c.refusal), std::string::npos) << why.cs();
        }
    }
}

TEST(CodeVerifierTest, ErrorTargetsMustLieInsideTheBody) {
    VunCode code;
    build(code, {pushInt(), op(OcShow)});
    // 2 is the end of this two-instruction body and is as good a target as for an ordinary jump.
    code.at(1)->contAddr = 2;
    EXPECT_TRUE(verifyCodeBody(code, 0, 2, nullptr));
    // 7 lies beyond the end. The instruction never jumps there in normal running, yet the target
    // is checked all the same.
    code.at(1)->tryAddr = 7;
    VunString why;
    EXPECT_FALSE(verifyCodeBody(code, 0, 2, &why));
    EXPECT_NE(std::string(why.cs()).find("jump outside its body"), std::string::npos);
    // An error target is entered with the stack cut back to the base.
    VunCode handler;
    // In normal order the two shows use up the two values. If the show at 2 fails, control goes to
    // 3 with the stack cut back to empty, and the show there has nothing to take.
    build(handler, {pushInt(), pushInt(), op(OcShow), op(OcShow)});
    handler.at(2)->errorAddr = 3;
    EXPECT_FALSE(verifyCodeBody(handler, 0, 4, nullptr));
}

TEST(CodeVerifierTest, JumpTableEntriesAreCheckedToo) {
    VunCode code;
    build(code, {pushInt(), op(OcJumpTable, 3), op(OcJump, 4), op(OcDrop)});
    auto* table = new Array<VunInstr*>(1);
    // The entry's target 9 is outside the four instructions, while the other jumps in the body are
    // in range.
    table->data[0] = new VunInstr(OcJump, 9);
    // The pointer is put into the array directly, so the reference for it is counted by hand.
    table->data[0]->addRef();
    code.at(1)->jumpTable = table;
    VunString why;
    EXPECT_FALSE(verifyCodeBody(code, 0, 4, &why));
    EXPECT_NE(std::string(why.cs()).find("jump outside its body"), std::string::npos);
    // Changing only the entry's target to 2 makes the same body pass, which proves that the entry
    // alone caused the refusal.
    table->data[0]->arg = 2;
    EXPECT_TRUE(verifyCodeBody(code, 0, 4, &why)) << why.cs();
}

TEST(CodeVerifierTest, TheTableHasARowForEveryNamedOperation) {
    // Every operation the loop knows is in the table; the unused numbers are not.
    for (OpCode known : {OcAdd, OcJoin, OcCall, OcEndOfText, OcIndexInverted, OcMatchAssign,
                         OcAppendColAssignInd, OcDivAssignMulti, OcAppendAssignAttr}) {
        SCOPED_TRACE(static_cast<int>(known));
        // This has to be an assertion that stops the test, because the next line reads through the
        // pointer.
        ASSERT_NE(opInfo(known), nullptr);
        EXPECT_NE(opInfo(known)->family, OpFamily::Unused);
    }
    // Besides gaps in the numbering the list tries kOpCount and -1, the first numbers outside the
    // table on either side, which must give null and not an access out of bounds.
    for (int unused : {27, 29, 36, 76, 93, 165, 175, 179, 204, 209, 217, 229, kOpCount, -1})
        EXPECT_EQ(opInfo(unused), nullptr) << unused;
}

TEST(CodeVerifierTest, EveryOperationHasItsOwnListingName) {
    std::set<std::string> seen;
    // Walks the whole table and skips the gaps. A second operation with a name already seen makes
    // the insertion report false.
    for (int op = 0; op < kOpCount; ++op) {
        const OpInfo* info = opInfo(op);
        if (info == nullptr) continue;
        SCOPED_TRACE(op);
        EXPECT_TRUE(seen.insert(info->name).second) << info->name;
        EXPECT_NE(info->family, OpFamily::Unused);
    }
}

// ---- what the compiler makes ----

// Every body of script code a compiled program holds: the functions and
// classes of the object table, their nested functions and methods, and
// anonymous functions and classes that instructions push.
class Bodies {
public:
    void visit(Value* v) {
        // The value is noted before its parts are visited, so one that is reachable twice, or from
        // itself, is collected once and the recursion ends.
        if (v == nullptr || !seen_.insert(v).second) return;
        if (isScriptFunction(v)) {
            auto* f = static_cast<UserFunctionValue*>(v);
            // External functions and functions without a body have no instructions here; their
            // bounds would not form a range to verify.
            if (!f->isExternal() && f->bodyStart != UserFunctionValue::kNoBody)
                ranges.emplace_back(f->bodyStart, f->bodyEnd);
            if (f->children != nullptr)
                for (int i = 0; i < f->children->count; ++i)
                    visit(static_cast<Value*>(f->children->items[i]));
        } else if (isScriptClass(v)) {
            auto* cls = static_cast<UserClassValue*>(v);
            // A class may have code of its own for initialisation, apart from its methods; kNoInit
            // marks a class without any.
            if (cls->initStart != UserClassValue::kNoInit)
                ranges.emplace_back(cls->initStart, cls->initEnd);
            // Either list may be missing. Members that are neither script functions nor script
            // classes are passed over by visit itself.
            for (CollectionValue* list : {cls->members(), cls->classMethods}) {
                if (list == nullptr) continue;
                for (int i = 0, n = list->size(0, -1); i < n; ++i) visit(memberAt(list, i));
            }
        }
    }

    // Pairs of first index and exclusive end in the code list, ready for verifyCodeBody.
    std::vector<std::pair<int, int>> ranges;

private:
    // The pointers hold no references, so a collector is of use only while the shell whose values
    // it visited is alive.
    std::set<Value*> seen_;
};

std::vector<std::filesystem::path> scriptFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(VUN_SCRIPT_DIR))
        if (entry.path().extension() == ".vun") files.push_back(entry.path());
    // Directory order is unspecified; sorting gives the same order of scripts, and of failures, on
    // each run.
    std::sort(files.begin(), files.end());
    return files;
}

TEST(CodeVerifierTest, EveryScriptOfTheScriptTestsCompilesToVerifiedCode) {
    const std::vector<std::filesystem::path> files = scriptFiles();
    // Without any scripts the loop below would check nothing and still succeed.
    ASSERT_FALSE(files.empty());
    int bodies = 0;
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        std::ifstream in(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        const HooksGuard guard;
        // Every script gets its own start-up and shell, so nothing defined by one can affect the
        // next. The shell must be deleted before VunDone at the end of the round.
        VunInit();
        static char program[] = "vun";
        static char noStartup[] = "-n";
        static char* argv[] = {program, noStartup, nullptr};
        auto* shell = new VUNShell(2, argv, true, false);
        // Output is thrown away, since only the compiled code is of interest and some scripts
        // print errors on purpose.
        vunHooks().outWrite = [](const char*, size_t) {};
        vunHooks().outFlush = [] {};
        // A script that does not compile as a whole (a syntax error on
        // purpose) still leaves the code of the statements before it.
        (void)shell->compileBuffer(file.filename().c_str(), strdup(text.c_str()), false);
        VunCode& code = *shell->code;
        Bodies found;
        for (int i = 0; i < shell->objects->count; ++i) {
            VunObjectValue* object = shell->objects->atObj(i);
            // The collector sorts out the functions and classes; other objects of the table add no
            // range.
            if (object != nullptr) found.visit(object);
        }
        for (int i = 0; i < code.size(); ++i) {
            const VunInstr* instr = code.at(i);
            // These two kinds do not carry a value in `operand`, so it must not be visited as one.
            // The others may push an anonymous function or class that no table entry leads to.
            if (instr->kind != BcOperation && instr->kind != BcPushCell)
                found.visit(instr->operand);
        }
        // The whole list is also checked as one body, which covers the top-level statements
        // outside any function or class.
        found.ranges.emplace_back(0, code.size());
        for (const auto& [start, end] : found.ranges) {
            VunString why;
            EXPECT_TRUE(verifyCodeBody(code, start, end, &why)) << why.cs();
            ++bodies;
        }
        delete shell;
        VunDone();
    }
    // The whole-list range alone gives one body per file. A count above the number of files
    // therefore shows that function or class bodies were found too.
    EXPECT_GT(bodies, static_cast<int>(files.size()));
}

// ---- the reader and the loop ----

class CodeVerifierReadTest : public CodeFileFixture {};

TEST_F(CodeVerifierReadTest, ACodeFileThatPopsBelowTheBaseIsRefusedWhenRead) {
    // Top-level code "add" alone would take two values that are not there.
    const std::string image = ImageBytes().emptyHead().u32(0).operation(OcAdd).text();
    EXPECT_EQ(readImage(image), 0);
    EXPECT_NE(out.find("error reading code"), std::string::npos) << out;
    // A refused file must leave no instructions behind, or a later run could still reach them.
    EXPECT_EQ(shell->code->size(), 0);
}

TEST_F(CodeVerifierReadTest, AnIllegalOperationNumberIsRefusedWhenRead) {
    const std::string image = ImageBytes().emptyHead().u32(0).operation(768).text();
    EXPECT_EQ(readImage(image), 0);
    EXPECT_NE(out.find("error reading code"), std::string::npos) << out;
}

TEST_F(CodeVerifierReadTest, TheLoopStopsCodeThatWouldPopBelowItsBase) {
    // Code put on the list without the verifier: the loop's guard stops it
    // with a message instead of reading below the stack's block.
    const int first = shell->code->size();
    shell->code->append(new VunInstr(OcAdd, kNoAddr));
    // Gives the code a regular end after the add, so that the message can come only from the
    // guard.
    shell->code->append(new VunInstr(BcOperation, OcEndOfText));
    int pcOut = -1;
    EXPECT_EQ(I->runSubCode(first, -1, pcOut), 0);
    EXPECT_NE(out.find("too few values on the value stack"), std::string::npos) << out;
    // The failed add must leave the count at the base, neither negative nor with a leftover value.
    EXPECT_EQ(I->valueStack->count, 0);
}

TEST_F(CodeVerifierReadTest, AnIllegalOperationEndsTheRunEvenWhenItsErrorActionLoops) {
    const int first = shell->code->size();
    // The cast brings a number outside the enum onto the list, where appending does not check it.
    auto* bad = new VunInstr(static_cast<OpCode>(768), kNoAddr);
    bad->contAddr = first;  // an error action that leads back to it
    shell->code->append(bad);
    shell->code->append(new VunInstr(BcOperation, OcEndOfText));
    int pcOut = -1;
    // That the call returns at all is the main point: following the error action would go back to
    // the same instruction without end.
    EXPECT_EQ(I->runSubCode(first, -1, pcOut), 0);
    EXPECT_NE(out.find("illegal instruction code 768"), std::string::npos) << out;
}

}  // namespace

}  // namespace codeverifier_test
