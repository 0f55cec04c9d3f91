// Instruction records (defaults, constructors, ownership by kind, source
// lines) and the code list (append, index, giving back the tail).
#include "shell/vuncode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "arrays/collectionvalues.h"
#include "shell/sources.h"
#include "values/functionvalues.h"
#include "values/intvalues.h"
#include "values/optable.h"
#include "values/stringvalues.h"
#include "values/values.h"
#include "values/variablevalues.h"
#include "values/wordvalues.h"

namespace {

// A value that counts its destructions.
class ProbeValue : public Value {
public:
    // The counter is held by reference, so it must outlive the probe. Several probes may share one
    // counter, and the tests then read the total, as in the jump table test, where two probes
    // bring it to 2.
    explicit ProbeValue(int& deaths) : Value(VTInteger, kOrdinaryFlags), deaths_(deaths) {}
    ~ProbeValue() override { ++deaths_; }

private:
    int& deaths_;
};

// A held value: one reference taken, as a holder would.
ProbeValue* heldProbe(int& deaths) {
    auto* v = new ProbeValue(deaths);
    // A new value starts with no reference, so after this line the count is 1. Whoever receives
    // the probe must either release it or hand the reference on to a record; otherwise the
    // destructor never runs and the counter stays at 0.
    v->addRef();
    return v;
}

// Every field that `init_defaults` sets.
void expectDefaults(const VunInstr& instr) {
    // Kind, operation number, argument and operand are left out because the constructors differ in
    // them; a caller checks those four itself. A new field with a default belongs here, since the
    // tests of all the constructors come through this function.
    EXPECT_EQ(instr.refCount, 0);
    EXPECT_EQ(instr.contAddr, kNoAddr);
    EXPECT_EQ(instr.exitAddr, kNoAddr);
    EXPECT_EQ(instr.tryAddr, kNoAddr);
    EXPECT_EQ(instr.errorAddr, kNoAddr);
    EXPECT_EQ(instr.declType, VTUnknown);
    EXPECT_EQ(instr.source, nullptr);
    EXPECT_EQ(instr.line, -1);
    EXPECT_EQ(instr.column, -1);
    EXPECT_EQ(instr.lineStart, nullptr);
    EXPECT_EQ(instr.flags, 0);
    EXPECT_EQ(instr.function, nullptr);
    EXPECT_EQ(instr.substFlag, 0);
}

TEST(VunInstrTest, DefaultRecordIsThePlaceholderNoOpWithNoTargets) {
    VunInstr instr;
    EXPECT_EQ(instr.kind, BcOperation);
    // The number is written out rather than named, so the test also notices a change of the
    // placeholder itself. It is the number that the file format table further down gives to OcNop.
    EXPECT_EQ(instr.opCode, 119);
    EXPECT_EQ(instr.arg, 0x7fffffff);
    EXPECT_EQ(instr.operand, nullptr);
    expectDefaults(instr);
}

TEST(VunInstrTest, OperationConstructorsSetKindOpAndArgument) {
    // The table creates its records while it is being built, and the loop deletes each one after
    // its checks. The row with -1 shows that a negative argument is stored as given and not turned
    // into kNoAddr, while the constructor that takes no argument leaves kNoAddr there.
    const struct {
        const char* name;
        VunInstr* instr;
        ByteCodeType kind;
        OpCode op;
        int arg;
    } rows[] = {
        {"(OpCode, int)", new VunInstr(OcJump, 17), BcOperation, OcJump, 17},
        {"(OpCode, int) negative", new VunInstr(OcJump, -1), BcOperation, OcJump, -1},
        {"(ByteCodeType, OpCode)", new VunInstr(BcOperation, OcCall), BcOperation, OcCall, kNoAddr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.instr->kind, row.kind);
        EXPECT_EQ(row.instr->opCode, row.op);
        EXPECT_EQ(row.instr->arg, row.arg);
        EXPECT_EQ(row.instr->operand, nullptr);
        expectDefaults(*row.instr);
        delete row.instr;
    }
}

// The count is 1 before and after construction, so the constructor takes no reference of its own.
// Deleting the record brings the count from 1 to 0 and destroys the probe. If the constructor did
// add one, the count would read 2 and the probe would survive the deletion.
TEST(VunInstrTest, PushConstructorsTakeOverTheCallersReference) {
    const ByteCodeType kinds[] = {BcPushOperand, BcPushValue, BcPushVariable};
    for (ByteCodeType kind : kinds) {
        SCOPED_TRACE(kind);
        int deaths = 0;
        ProbeValue* v = heldProbe(deaths);
        auto* instr = new VunInstr(kind, v);
        EXPECT_EQ(instr->kind, kind);
        EXPECT_EQ(instr->operand, v);
        EXPECT_EQ(instr->arg, kNoAddr);
        expectDefaults(*instr);
        EXPECT_EQ(v->refCount(), 1);
        delete instr;
        EXPECT_EQ(deaths, 1);
    }
}

TEST(VunInstrTest, PushReleasesOnlyItsOwnReference) {
    int deaths = 0;
    ProbeValue* v = heldProbe(deaths);
    v->addRef();  // a second holder
    // Two references exist here, one for the record and one for the second holder. Deleting the
    // record takes the count from 2 to 1, so the probe lives until the explicit release below.
    delete new VunInstr(BcPushValue, v);
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(v->refCount(), 1);
    v->release();
    EXPECT_EQ(deaths, 1);
}

// The second argument picks the kind. With false the record points at the value directly, while
// with true it points at a cell that in turn points at the value, which is why the check needs one
// more dereference. Both probes share one counter, so the deletions show up as 1 and then 2.
TEST(VunInstrTest, ValueConstructorMakesAPlainPushOrACell) {
    int deaths = 0;
    ProbeValue* plain = heldProbe(deaths);
    auto* push = new VunInstr(plain, false);
    EXPECT_EQ(push->kind, BcPushOperand);
    EXPECT_EQ(push->operand, plain);
    expectDefaults(*push);

    ProbeValue* celled = heldProbe(deaths);
    auto* throughCell = new VunInstr(celled, true);
    EXPECT_EQ(throughCell->kind, BcPushCell);
    ASSERT_NE(throughCell->cell, nullptr);
    EXPECT_EQ(*throughCell->cell, celled);
    expectDefaults(*throughCell);

    delete push;
    EXPECT_EQ(deaths, 1);
    // The cell and the value's reference both go (the sanitizer sees the cell).
    delete throughCell;
    EXPECT_EQ(deaths, 2);
}

TEST(VunInstrTest, KindFourMadeFromAKindHoldsItsValueThroughACell) {
    int deaths = 0;
    ProbeValue* v = heldProbe(deaths);
    // This constructor receives a kind instead of a flag, yet for this kind it must build the cell
    // as well. Storing the value directly would make the dereference below read the probe's own
    // memory as a pointer.
    auto* instr = new VunInstr(BcPushCell, v);
    ASSERT_NE(instr->cell, nullptr);
    EXPECT_EQ(*instr->cell, v);
    delete instr;
    EXPECT_EQ(deaths, 1);
}

TEST(VunInstrTest, JumpTableReleasesEachEntryOnceAndSparesEntriesHeldElsewhere) {
    int deaths = 0;
    // Entry 0 is held by the table only; entry 1 also by the caller; entry 2
    // stands twice (two references); entry 3 is empty.
    auto* tableOnly = new VunInstr(BcPushOperand, heldProbe(deaths));
    auto* shared = new VunInstr(OcJump, 5);
    auto* twice = new VunInstr(BcPushOperand, heldProbe(deaths));
    shared->addRef();

    auto* table = new VunInstr(BcOperation, OcJumpTable);
    table->jumpTable = new Array<VunInstr*>(0);
    for (VunInstr* entry : {tableOnly, shared, twice, twice, static_cast<VunInstr*>(nullptr)}) {
        // A table gives back one reference per entry when it is destroyed, so one must be taken
        // per entry here. The entry listed twice gets two and the empty one is skipped. The shared
        // entry stands at 2, one from the table and one from the caller.
        if (entry != nullptr) entry->addRef();
        table->jumpTable->insertAt(-1, entry);
    }
    // The releases run as follows: the first entry goes from 1 to 0 and takes its probe along, the
    // shared one from 2 to 1, and the doubled one from 2 to 1 to 0. A destructor that deleted
    // entries outright would free the doubled one twice.
    delete table;

    EXPECT_EQ(deaths, 2);  // the pushes of entries 0 and 2 are gone with them
    EXPECT_EQ(shared->refCount, 1);
    EXPECT_EQ(shared->arg, 5);
    shared->release();
}

// For these operation records the operand is borrowed. The probe keeps its count of 1 when the
// declaring record is deleted and dies at the test's own release. The substitution record carries
// a length and a start instead, and deleting it with both filled in must not release anything.
TEST(VunInstrTest, OtherOperationsOwnNothingThroughTheOperand) {
    int deaths = 0;
    ProbeValue* variable = heldProbe(deaths);
    auto* declare = new VunInstr(BcOperation, OcDeclType);
    declare->operand = variable;
    delete declare;
    EXPECT_EQ(deaths, 0);
    variable->release();

    auto* subst = new VunInstr(BcOperation, OcSubst);
    subst->subst = {12, 3};
    subst->substFlag = 1;
    EXPECT_EQ(subst->subst.length, 12);
    EXPECT_EQ(subst->subst.start, 3);
    delete subst;
}

TEST(VunInstrTest, OwningFunctionIsReleased) {
    auto* f = new UserFunctionValue(0, "f");
    f->addRef();
    auto* instr = new VunInstr(OcEnd, 0);
    // This second reference is the one handed to the record, since plain assignment to the field
    // counts nothing. Deletion gives it back, taking the count from 2 to 1, and the test's own
    // reference keeps the function alive for the check.
    f->addRef();
    instr->function = f;
    delete instr;
    EXPECT_EQ(f->refCount(), 1);
    f->release();
}

// A new record has a count of 0, so the two holders bring it to 2. The first release leaves 1 and
// the second reaches 0, which destroys the record and, through it, the pushed probe.
TEST(VunInstrTest, ReleaseDestroysAtZero) {
    int deaths = 0;
    auto* instr = new VunInstr(BcPushOperand, heldProbe(deaths));
    instr->addRef();
    instr->addRef();
    instr->release();
    EXPECT_EQ(deaths, 0);
    instr->release();
    EXPECT_EQ(deaths, 1);
}

TEST(VunInstrTest, SourceLineRunsToTheNewlineAndKeepsACarriageReturn) {
    const char text[] = "first\r\nsecond\nlast";
    // The offsets follow from the text: "first", the carriage return and the newline take 7
    // characters, and "second" with its newline another 7, which puts "last" at 14 and the
    // terminator at 18. A start at the terminator gives an empty line, while a null start gives
    // the caller's default text.
    const struct {
        const char* lineStart;
        const char* expected;
    } rows[] = {
        {nullptr, "default"}, {text, "first\r"}, {text + 7, "second"},
        {text + 14, "last"},  {text + 18, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.expected);
        VunInstr instr;
        instr.lineStart = row.lineStart;
        EXPECT_STREQ(instr.sourceLine("default").cs(), row.expected);
    }
}

TEST(VunInstrTest, SourceLinePrevSkipsBlankLinesAndStopsAtTheTextStart) {
    // Each offset is the start of the current line, and the search runs backwards from there. In
    // the first row "b" stands at 4, and the empty lines before it are passed over to reach "a".
    // The second row drops the carriage return, which sourceLine keeps. A line of two spaces does
    // not count as blank and is returned as it is.
    const struct {
        const char* text;
        int offset;  // of the line start; -1: none
        const char* expected;
    } rows[] = {
        {"a\n\n\nb", 4, "a"},
        {"x = 1\r\n\r\ny", 9, "x = 1"},
        {"one\ntwo\nthree", 8, "two"},
        {"one\ntwo\nthree", 4, "one"},
        {"only", 0, ""},
        {"\n\n\nz", 3, ""},
        {"  \nz", 3, "  "},
        {"a\nb", -1, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        Source* source = Source::copyOf(row.text, "stdin");
        VunInstr instr;
        instr.source = source;
        // An offset of -1 leaves the line start null, as in a record without a position; the
        // result must then be empty even though a source is set.
        if (row.offset >= 0) instr.lineStart = source->text + row.offset;
        EXPECT_STREQ(instr.sourceLinePrev().cs(), row.expected);
        // The record only borrows its source. It still points at it here and is destroyed after
        // it, at the end of the loop body, so its destructor must not touch the source.
        delete source;
    }
}

// The line start points at "d" in an unrelated array, so a search that simply walked backwards
// would return "c". It must first find that the pointer does not lie in the text of the record's
// source. The second check keeps the same line start but has no source at all.
TEST(VunInstrTest, SourceLinePrevOfALineStartOutsideItsSourceIsEmpty) {
    Source* source = Source::copyOf("a\nb", "stdin");
    const char other[] = "c\nd";
    VunInstr instr;
    instr.source = source;
    instr.lineStart = other + 2;
    EXPECT_STREQ(instr.sourceLinePrev().cs(), "");
    instr.source = nullptr;
    EXPECT_STREQ(instr.sourceLinePrev().cs(), "");
    delete source;
}

// The compiler emits operator numbers as operation numbers, and the
// compound assignments as a base plus the operator number.
TEST(OpCodeTest, OperatorsCarryTheirOperatorNumbers) {
    // Equality of the two numbers is what counts, not of the names: OcJoin pairs with OpCompare
    // and OcAssignExpr with OpAssign. Whoever inserts an operator into either enumeration shifts
    // the numbers after it and must keep both in step.
    const struct {
        OpCode op;
        OpType type;
    } rows[] = {
        {OcAdd, OpAdd},
        {OcSub, OpSub},
        {OcMul, OpMul},
        {OcDiv, OpDiv},
        {OcAnd, OpAnd},
        {OcOr, OpOr},
        {OcBitAnd, OpBitAnd},
        {OcBitOr, OpBitOr},
        {OcShl, OpShl},
        {OcShr, OpShr},
        {OcEq, OpEq},
        {OcLs, OpLs},
        {OcGt, OpGt},
        {OcLse, OpLse},
        {OcGte, OpGte},
        {OcNeg, OpNeg},
        {OcNot, OpNot},
        {OcBitNot, OpBitNot},
        {OcNeq, OpNeq},
        {OcAppend, OpAppend},
        {OcAppendCol, OpAppendCol},
        {OcMatch, OpMatch},
        {OcNMatch, OpNMatch},
        {OcAssignExpr, OpAssign},
        {OcArrowAssign, OpArrowAssign},
        {OcPower, OpPower},
        {OcIn, OpIn},
        {OcJoin, OpCompare},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(opStr[row.type]);
        EXPECT_EQ(static_cast<int>(row.op), static_cast<int>(row.type));
    }
}

TEST(OpCodeTest, CompoundAssignmentsAreABasePlusTheOperator) {
    const struct {
        OpCode op;
        int base;
        OpType type;
    } rows[] = {
        {OcAddAssign, kOpAssignVariableBase, OpAdd},
        {OcBitOrAssign, kOpAssignVariableBase, OpBitOr},
        {OcAppendAssign, kOpAssignVariableBase, OpAppend},
        {OcAppendColAssign, kOpAssignVariableBase, OpAppendCol},
        {OcMatchAssign, kOpAssignVariableBase, OpMatch},
        {OcAddAssignInd, kOpAssignIndexBase, OpAdd},
        {OcBitOrAssignInd, kOpAssignIndexBase, OpBitOr},
        {OcAppendAssignInd, kOpAssignIndexBase, OpAppend},
        {OcAppendColAssignInd, kOpAssignIndexBase, OpAppendCol},
        {OcAddAssignMulti, kOpAssignMultiBase, OpAdd},
        {OcDivAssignMulti, kOpAssignMultiBase, OpDiv},
        {OcAddAssignAttr, kOpAssignAttributeBase, OpAdd},
        {OcOrAssignAttr, kOpAssignAttributeBase, OpOr},
        {OcAppendAssignAttr, kOpAssignAttributeBase, OpAppend},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.op);
        // The operator number is added to the base of the assignment's target form, so one
        // operator gives a different operation for a variable, an index, several indexes or an
        // attribute. OpAdd, for example, appears under all four bases.
        EXPECT_EQ(static_cast<int>(row.op), row.base + row.type);
    }
    // The rows above compare operations with the bases and would still pass if both moved
    // together. Written-out numbers pin the bases themselves.
    EXPECT_EQ(kOpAssignVariableBase, 157);
    EXPECT_EQ(kOpAssignIndexBase, 183);
    EXPECT_EQ(kOpAssignMultiBase, 205);
    EXPECT_EQ(kOpAssignAttributeBase, 211);
}

// Compiled-code files store these numbers: a renumbering breaks every file.
TEST(OpCodeTest, FileFormatNumbersAreFixed) {
    // The numbers are literals on purpose, so that a change in the enumeration cannot carry the
    // expectation along with it. The list has gaps, for example 31 to 33, 36, 76 and 93, which
    // this table does not check. A new operation should get a free number and a row here rather
    // than shift its neighbours.
    const struct {
        OpCode op;
        int number;
    } rows[] = {
        {OcCondEq, 30},
        {OcCondGte, 34},
        {OcSwitchCompare, 35},
        {OcTempItem, 37},
        {OcAssign, 38},
        {OcTempSet, 39},
        {OcAssignIfUnknown, 40},
        {OcRestore, 41},
        {OcDelete, 42},
        {OcDeleteSelection, 43},
        {OcDeleteClass, 44},
        {OcJump, 45},
        {OcJumpTable, 46},
        {OcPopJumpIfTrue, 47},
        {OcJumpIfTrue, 48},
        {OcPopJumpIfFalse, 49},
        {OcJumpIfFalse, 50},
        {OcRunScript, 51},
        {OcRunScriptLocal, 52},
        {OcCall, 53},
        {OcCall2, 54},
        {OcCallBase, 55},
        {OcEnd, 56},
        {OcReturnValue, 57},
        {OcJumpIfCond, 58},
        {OcJumpIfNotCond, 59},
        {OcAttribute, 60},
        {OcAttributeAssign, 61},
        {OcAttributeAssign2, 62},
        {OcForEach, 63},
        {OcForEachDeep, 64},
        {OcMethod, 65},
        {OcClassMethod, 66},
        {OcBind, 67},
        {OcIndex, 68},
        {OcSelect, 69},
        {OcIndexApart, 70},
        {OcMultiIndex, 71},
        {OcMultiSelect, 72},
        {OcIndexAssign, 73},
        {OcTempIndexSet, 74},
        {OcMultiIndexAssign, 75},
        {OcDeleteItem, 77},
        {OcDeleteMultiItem, 78},
        {OcCurrentObject, 79},
        {OcIndexAssignExpr, 80},
        {OcMultiIndexAssignExpr, 81},
        {OcIndexAssignIfNull, 82},
        {OcTempPush, 83},
        {OcTempMove, 84},
        {OcTempCopy, 85},
        {OcTempPrivate, 86},
        {OcTempDrop, 87},
        {OcIteratorDrop, 88},
        {OcSwap, 89},
        {OcDrop, 90},
        {OcSetLink, 91},
        {OcRestoreLink, 92},
        {OcLoopStep, 94},
        {OcTryStart, 95},
        {OcClearError, 96},
        {OcChDir, 97},
        {OcPushDir, 98},
        {OcPopDir, 99},
        {OcPipeOut, 100},
        {OcPipeIn, 101},
        {OcNop102, 102},
        {OcPrefHolder, 103},
        {OcDeclType, 104},
        {OcInName, 105},
        {OcIndexNeg, 106},
        {OcSubst, 107},
        {OcSubstFirst, 108},
        {OcForInFirst, 109},
        {OcForInNext, 110},
        {OcForInCurrent, 111},
        {OcLoopPosStore, 112},
        {OcLoopPos, 113},
        {OcLoopIterator, 114},
        {OcCollection, 115},
        {OcCollectionAppend, 116},
        {OcTargetList, 117},
        {OcRange, 118},
        {OcNop, 119},
        {OcNop120, 120},
        {OcNop121, 121},
        {OcShow, 122},
        {OcSize, 123},
        {OcEval, 124},
        {OcSubstApply, 125},
        {OcSubstValue, 126},
        {OcSubstValue2, 127},
        {OcSubstExpr, 128},
        {OcToText, 129},
        {OcEnterContext, 130},
        {OcLeaveContext, 131},
        {OcThis, 132},
        {OcObjectItem, 133},
        {OcObjectItemThis, 134},
        {OcEnterPlain, 135},
        {OcLeavePlain, 136},
        {OcThisClass, 137},
        {OcDerefValue, 138},
        {OcDerefVariable, 139},
        {OcPointer, 140},
        {OcEndOfText, 141},
        {OcEndGuard, 142},
        {OcQuit, 143},
        {OcSetFolder, 144},
        {OcProfileStart, 145},
        {OcProfileEnd, 146},
        {OcNop147, 147},
        {OcNop148, 148},
        {OcNof, 149},
        {OcToInt, 150},
        {OcToReal, 151},
        {OcToString, 152},
        {OcToChar, 153},
        {OcOrd, 154},
        {OcIndexOf, 155},
        {OcIndexInverted, 156},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.number);
        EXPECT_EQ(static_cast<int>(row.op), row.number);
    }
}

// The list takes its reference itself: a new record has a count of 0 and shows 1 once appended.
// The argument equals the position, so the second loop would notice a record lost or moved while
// the array grew from its room for two.
TEST(VunCodeTest, AppendIndexesAndHoldsOneReference) {
    VunCode code(2);
    const int n = 1000;  // well past the first room: the array grows
    for (int i = 0; i < n; ++i) {
        auto* instr = new VunInstr(OcJump, i);
        EXPECT_EQ(code.append(instr), i);
    }
    ASSERT_EQ(code.size(), n);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(code[i]->arg, i);
        EXPECT_EQ(code.at(i)->refCount, 1);
    }
}

TEST(VunCodeTest, LoweringTheCountGivesBackTheTail) {
    int deaths = 0;
    VunCode code;
    for (int i = 0; i < 5; ++i) code.append(new VunInstr(BcPushOperand, heldProbe(deaths)));
    VunInstr* keptElsewhere = code[4];
    keptElsewhere->addRef();

    // Five records become two. Records 2 and 3 fall from 1 to 0 and take their probes along, while
    // record 4 falls from 2 to 1 because the test holds it too.
    code.truncate(2);
    EXPECT_EQ(code.size(), 2);
    EXPECT_EQ(deaths, 2);  // records 2 and 3; record 4 is still held
    EXPECT_EQ(keptElsewhere->refCount, 1);

    code.truncate(7);  // raising is refused
    EXPECT_EQ(code.size(), 2);
    // The position returned is 2, the first free one after the cut, which also shows that the
    // refused call left no gap. The list now has its own reference to the record, so the test can
    // give its own back.
    EXPECT_EQ(code.append(keptElsewhere), 2);
    keptElsewhere->release();
}

// The decoded entries run beside the records, one for each position and one more for the end of
// the list. The test marks every entry and record as read, cuts the list from 30 to 24, then grows
// it again, checking each time which marks survive.
TEST(VunCodeTest, DecodedEntriesPastTheEndAreUnreadAndThoseCutIntoAreForgotten) {
    VunCode code(4);
    constexpr int kCount = 30, kCut = 24;
    for (int i = 0; i < kCount; ++i) code.append(new VunInstr(OcNop, i));
    DecodedInstr* decoded = code.decoded(kCount);
    for (int i = 0; i < kCount; ++i) {
        decoded[i].op = kDecodedRecord;
        code[i]->fusion = kFusionMethodCall;
    }
    EXPECT_EQ(decoded[kCount].op, kDecodedUnread) << "the end of the list";
    // Cutting forgets the entries and the sequences read from records whose
    // reading may reach past the new end (kFusionLookAhead of them, the
    // farthest any sequence reads) and those given back.
    code.truncate(kCut);
    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE(i);
        // An entry survives if its farthest look ahead still ends inside the shortened list, hence
        // the bound of kCut less kFusionLookAhead. Those between that bound and the cut still have
        // a record but must be read again, since their sequence may have included records now
        // gone.
        EXPECT_EQ(decoded[i].op, i < kCut - kFusionLookAhead ? kDecodedRecord : kDecodedUnread);
        // Records from the cut on have been given back, so their fusion field may be looked at
        // only below it. The decoded entries have no such limit, as their array keeps its room.
        if (i < kCut) {
            EXPECT_EQ(code[i]->fusion, i < kCut - kFusionLookAhead ? kFusionMethodCall : 0);
        }
    }
    // Growing keeps what was decoded.
    for (int i = 0; i < 1000; ++i) code.append(new VunInstr(OcNop, i));
    // The pointer has to be fetched again after the list has grown, because the array may have
    // moved. The size is now 24 plus 1000, and the loop includes the extra entry at the end.
    // Nothing that was forgotten at the cut may come back as decoded.
    decoded = code.decoded(static_cast<unsigned>(code.size()));
    for (int i = 0; i <= code.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(decoded[i].op, i < kCut - kFusionLookAhead ? kDecodedRecord : kDecodedUnread);
    }
}

// The shared record has three references, one from the test and two from its positions. Leaving
// the block takes both of the list's away, so its count ends at 1 and the unshared record's probe
// is the one death.
TEST(VunCodeTest, DestructionReleasesRecordsAndSparesSharedOnes) {
    int deaths = 0;
    auto* shared = new VunInstr(BcPushOperand, heldProbe(deaths));
    shared->addRef();
    {
        VunCode code;
        code.append(new VunInstr(BcPushOperand, heldProbe(deaths)));
        code.append(shared);
        code.append(shared);  // a shared jump stands at two positions
    }
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(shared->refCount, 1);
    shared->release();
    EXPECT_EQ(deaths, 2);
}

TEST(VunCodeTest, FreeItemDestroysWhateverTheCount) {
    int deaths = 0;
    VunCode code;
    auto* instr = new VunInstr(BcPushOperand, heldProbe(deaths));
    instr->addRef();
    instr->addRef();
    // The record was never appended, so the list's destructor will not meet it again. FreeItem
    // must destroy it despite its count of 2; a plain release would leave it at 1 and the probe
    // alive.
    code.FreeItem(instr);
    EXPECT_EQ(deaths, 1);
}

TEST(SourcesTest, KeepsEachRecordOnceAndFreesThem) {
    auto* sources = new Sources;
    Source* a = Source::copyOf("x = 1", "stdin");
    Source* b = new Source(nullptr, "from code file");
    EXPECT_GE(sources->Insert(a), 0);
    EXPECT_GE(sources->Insert(b), 0);
    // A second insertion of the same pointer is refused with -1 and leaves the count alone.
    // Without this the record would stand in the list twice and be freed twice on deletion. The
    // other record has no text, which must not trouble the destructor either.
    EXPECT_EQ(sources->Insert(a), -1);
    EXPECT_EQ(sources->count, 2);
    EXPECT_STREQ(a->text, "x = 1");
    EXPECT_STREQ(a->name.cs(), "stdin");
    delete sources;  // the sanitizer checks both records and the text are freed
}

// Positions follow insertion, never the records' addresses: the command
// string's source was once read back at the wrong position in Release
// builds, where the allocator reuses lower addresses.
TEST(SourcesTest, KeepsInsertionOrderWhateverTheAddresses) {
    Sources sources;
    std::vector<Source*> records;
    for (int i = 0; i < 4; ++i) records.push_back(new Source(nullptr, "s"));
    std::sort(records.begin(), records.end(), std::greater<Source*>());
    // Sorting and then swapping the middle two makes the address order neither rising nor falling.
    // With addresses 40, 30, 20 and 10 the insertion order becomes 40, 20, 30, 10, so a list kept
    // sorted in either direction would fail the comparison.
    std::swap(records[1], records[2]);
    for (Source* record : records) ASSERT_GE(sources.Insert(record), 0);
    ASSERT_EQ(sources.count, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(sources.items[i], records[i]) << i;
    // Freeing position 1 closes the gap: the record from position 2 moves down to 1, and the next
    // insertion lands at 3. The duplicate check must go on working after the removal, which the
    // refused insertion shows.
    sources.Free(1);
    EXPECT_EQ(sources.Insert(records[0]), -1);
    Source* again = new Source(nullptr, "t");
    EXPECT_EQ(sources.Insert(again), 3);
    EXPECT_EQ(sources.items[1], records[2]);
}

// ---- the code's constants ----

TEST(CodeConstantTest, DataAndEveryNestedItemAreMarked) {
    // {{1, "a"}, 2}: the outer collection, the inner one and every item.
    ValueRef inner(new CollectionValue(0, nullptr));
    ValueRef one(new IntValue(1));
    ValueRef text(new StringValue(VunString("a")));
    auto* innerList = static_cast<CollectionValue*>(inner.get());
    innerList->Insert(one.get(), "", -1, false);
    innerList->Insert(text.get(), "", -1, false);
    ValueRef outer(new CollectionValue(0, nullptr));
    ValueRef two(new IntValue(2));
    auto* outerList = static_cast<CollectionValue*>(outer.get());
    outerList->Insert(inner.get(), "", -1, false);
    outerList->Insert(two.get(), "", -1, false);
    markCodeConstant(outer.get());
    // The flags are read from the values made above and not through the collections. The marking
    // must therefore reach the very objects that were inserted, going down two levels to get to 1
    // and "a".
    for (Value* v : {outer.get(), inner.get(), one.get(), text.get(), two.get()})
        EXPECT_TRUE(v->hasFlag(kFlagCodeConstant)) << v->Type(0).cs();
    markCodeConstant(nullptr);  // nothing to mark
}

TEST(CodeConstantTest, NamesVariablesAndMarkersAreLeftAlone) {
    ValueRef word(new RWordValue(VunString("term"), 300));
    ValueRef variable(new GlobalVariableValue(VunString("x"), nullptr, kOrdinaryFlags));
    for (Value* v : {word.get(), variable.get()}) {
        markCodeConstant(v);
        EXPECT_FALSE(v->hasFlag(kFlagCodeConstant)) << v->Type(0).cs();
    }
}

TEST(CodeConstantTest, TheMarkStaysWithTheConstant) {
    // What a marked collection takes in later, a variable holding it and a
    // copy of it are the script's own values, not the code's.
    ValueRef list(new CollectionValue(0, nullptr));
    // The list is marked while still empty. Marking is a single pass over what is there at the
    // time, so a value inserted afterwards does not inherit the flag, and neither does a variable
    // that is given the list as its value.
    markCodeConstant(list.get());
    ValueRef later(new IntValue(3));
    static_cast<CollectionValue*>(list.get())->Insert(later.get(), "", -1, false);
    EXPECT_FALSE(later->hasFlag(kFlagCodeConstant));
    ValueRef variable(new GlobalVariableValue(VunString("x"), list.get(), kOrdinaryFlags));
    EXPECT_FALSE(variable->hasFlag(kFlagCodeConstant));
    ValueRef copy = heldCopy(list.get(), list->makeCopy());
    ASSERT_TRUE(copy);
    for (int i = 0; i < copy->size(0, -1); ++i)
        EXPECT_FALSE(
            static_cast<CollectionValue*>(copy.get())->item(i)->hasFlag(kFlagCodeConstant));
}

}  // namespace
