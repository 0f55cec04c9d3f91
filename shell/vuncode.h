// The compiled form of scripts: the instruction record `VunInstr`, its kinds
// (`ByteCodeType`), the operation numbers (`OpCode`, from shell/opcodes.h)
// and the shell's one code list `VunCode`, which the compiler appends to and
// the interpreter runs by index. The operation numbers are written into
// compiled-code files, so they never change.
#pragma once

#include <cstdint>
#include <memory>

#include "base/collect.h"
#include "base/vtype.h"
#include "base/vunstring.h"
#include "containers/array.h"
#include "shell/opcodes.h"
#include "values/memberslotcache.h"

class BuiltinCallSite;
class CodeImage;
class FolderValue;
class Interpreter;
class OBinStream;
class Value;
class Source;
class StringArray;
class UserFunctionValue;

// What an instruction does with its operand.
enum ByteCodeType : int {
    BcPushOperand = 0,   // pushes the operand itself
    BcPushValue = 1,     // pushes the current value of the variable in the operand
    BcPushVariable = 2,  // pushes the variable itself, as an assignment target
    BcOperation = 3,     // runs the operation `opCode`
    BcPushCell = 4,      // pushes the value held in a cell; the loop refuses it
};

// The bases of the compound assignments: base + OpType number.
inline constexpr int kOpAssignVariableBase = OcAddAssign - OcAdd;
inline constexpr int kOpAssignIndexBase = OcAddAssignInd - OcAdd;
inline constexpr int kOpAssignMultiBase = OcAddAssignMulti - OcAdd;
inline constexpr int kOpAssignAttributeBase = OcAddAssignAttr - OcAdd;

// "None" for jump targets, the error-action targets and `arg`.
inline constexpr int kNoAddr = 0x7fffffff;

// How many records after its first the loop's longest fused sequence reads.
inline constexpr int kFusionReach = 12;
// The most arguments a method call sequence (`kFusionMethodCall`) pushes.
inline constexpr unsigned kMethodCallArgs = 3;
// How many records after its first a sequence's reading may look at: the
// assigned method call's (`kFusionAssignMethodCall`) reads up to its
// assignment. A shortened code list reads again the sequences that may
// have reached into what it gave back.
inline constexpr int kFusionLookAhead = 13 + static_cast<int>(kMethodCallArgs);
// The common sequences the loop runs as one step, read once per first
// instruction and kept in its `fusion`. Each runs only when every
// instruction in it would take its own inline case, and then does exactly
// what those cases do; otherwise the first instruction runs alone.
enum Fusion : uint8_t {
    kFusionUnread = 0,
    kFusionNone,
    kFusionCompareJump,     // push a, push b, compare and set (==), jump on the condition
    kFusionCompareLsJump,   // the same with <
    kFusionCompareGtJump,   // >
    kFusionCompareLseJump,  // <=
    kFusionCompareGteJump,  // >=
    // The compare-and-jump sequences again, for a first push that pushes a
    // local variable of the running frame by value (`isFrameLocalPush`)
    // and a second that pushes a constant plain integer
    // (`isIntConstantPush`): their cases read both without asking what the
    // pushes' operands are. The kinds marked "local" below are the same for
    // their pushes (for a call sequence, those of its sum; for a return,
    // its only push).
    kFusionCompareJumpLocal,
    kFusionCompareLsJumpLocal,
    kFusionCompareGtJumpLocal,
    kFusionCompareLseJumpLocal,
    kFusionCompareGteJumpLocal,
    kFusionSum,           // push a, push b, + or -
    kFusionSumLocal,      // local
    kFusionStepJump,      // push the counter, the counting step, jump back
    kFusionStepJumpUp,    // the same, back to the test: push the counter, push b, <=, jump
    kFusionKnownParam,    // push a parameter, push its default, assign if unknown
    kFusionFirstParam,    // the same for the running frame's first slot and a pushed default
    kFusionAddAssign,     // push g, push g's value, push x, + or -, assign to g
    kFusionCall0,         // push a function, push the argument marker, call
    kFusionCall1,         // the same with one argument pushed
    kFusionCallSum,       // the same with one argument made by push a, push b, + or -
    kFusionCallSumLocal,  // local
    kFusionReturn,        // push a value, return it
    kFusionReturnLocal,   // local
    // A method call on the value of a variable: push the variable, copy it
    // to the temporaries, push the method's name, look the method up, push
    // the argument marker, push none to `kMethodCallArgs` arguments, push
    // the temporary, enter its context, drop the temporary, drop, call.
    kFusionMethodCall,
    // The add-assign sequence on a local of the running frame; it runs only
    // from its decoded entry.
    kFusionAddAssignLocal,
    // An element read into a variable: push the variable, push the value
    // of a variable (the container), none or two no-ops, push the index,
    // read the element, assign it to the variable.
    kFusionElementAssign,
    // Plain pushes (and the no-operations between them) up to a call whose
    // function is a pushed constant that no call runs in the loop (a
    // built-in): the function, the argument marker and the arguments
    // pushed, with whatever the statement pushed before them, then the
    // call (`Interpreter::runBuiltinCalls`). At most `kFusionReach` records
    // after the first.
    kFusionBuiltinCall,
    // The step of a `for x in set` loop: push the loop's variable, take
    // the set's next item into it (`for_in_next`).
    kFusionForInNext,
    // A method call's result assigned to a global: push the global (the
    // target), the method call sequence on a variable's value
    // (`kFusionMethodCall`), then the end of the call's context
    // (`leave_context`, `end_guard`) and `assign`.
    kFusionAssignMethodCall,
    // An add-assign, counting-step or loop-test sequence that runs from its
    // decoded entry (`VunCode::decoded`).
    kFusionDecoded,
};
static_assert(kFusionReach >= 9 + kMethodCallArgs,
              "the longest sequence reads twelve records after its first");
static_assert(kFusionLookAhead >= kFusionReach, "every sequence's reading is forgotten");

// Whether `fusion` is a compare-and-jump sequence, of any comparison.
inline bool isCompareJump(uint8_t fusion) {
    return static_cast<unsigned>(fusion - kFusionCompareJump) <=
           static_cast<unsigned>(kFusionCompareGteJumpLocal - kFusionCompareJump);
}

// The `fusion` of a call operation once its function was found to be no
// script function that the loop can run in place (a built-in, a macro): its
// calls take the general path without asking again.
inline constexpr uint8_t kCallNotInLoop = kFusionNone;

// The `fusion` of a `this` operation once the records after it were read:
// the number of them that the update of a field it starts stands for
// (`this.x = this.x + e` eight, `this.x += e` four, a class's initialiser
// `x = constant` three), or `kFusionNone`.
inline constexpr uint8_t kThisFieldUpdate = 8;
inline constexpr uint8_t kThisFieldCompound = 4;
inline constexpr uint8_t kThisFieldInit = 3;

// Marks `operand`, a value the compiled code pushes, as the code's own
// constant (kFlagCodeConstant) when it is data (a number, a text, an array, a
// collection and the items of a collection, at any depth): a store through a
// temporary then changes a private copy and the code reads the same value
// every time it runs. Names, variables, callables and markers are left alone.
void markCodeConstant(Value* operand);

// One compiled instruction. Reference counted by its holders (the code
// list, jump tables, compiler blocks): `addRef` / `release`; a record is
// destroyed when the count falls to 0 or below. Not copyable.
class VunInstr {
public:
    // Instruction flags.
    static constexpr unsigned short kResolveResult = 0x1;  // a reference result is resolved
    static constexpr unsigned short kCleanupCall = 0x4;    // a call guarded by its clean-up block
    static constexpr unsigned short kStoredLocal = 0x10;   // local variable operand kept in files
    static constexpr unsigned short kTestEnd = 0x20;       // ends a test expression; never folded
    static constexpr unsigned short kUnlink = 0x40;  // unlink a variable operand before reading
    static constexpr unsigned short kAssignTarget = 0x80;  // compiled as an assignment target
    static constexpr unsigned short kLoopLimit =
        0x100;  // a counting loop's test of its limit or step

    // The start and length of a "$" substitution in its string (107, 108).
    struct SubstSpan {
        int32_t length;
        int32_t start;
    };

    // Kind 3, operation 119 (the placeholder no-op), everything else default.
    VunInstr();
    // Kind 3, operation `op`, argument `arg`.
    VunInstr(OpCode op, int arg);
    // Kind `kind`, operation `op`, argument none.
    VunInstr(ByteCodeType kind, OpCode op);
    // Kind `kind` with `operand`; the caller's reference passes to the record
    // (kind 4 holds it through a new cell).
    VunInstr(ByteCodeType kind, Value* operand);
    // Kind 0 with `operand`, or with `throughCell` kind 4 with a new cell
    // holding `operand`; the caller's reference passes to the record.
    VunInstr(Value* operand, bool throughCell);
    // Releases what the record owns by kind: the operand (kinds 0 to 2), the
    // jump table's entries and the table (operation 46), the cell and its
    // value (kind 4); then the owning function.
    ~VunInstr();
    VunInstr(const VunInstr&) = delete;
    VunInstr& operator=(const VunInstr&) = delete;

    // Every field but `kind`, `opCode` and the operand to its default.
    void init_defaults();

    void addRef() { ++refCount; }
    // Counts down; destroys the record at 0 or below.
    void release() {
        if (--refCount <= 0) delete this;
    }

    // The text of the instruction's source line: from `lineStart` to the
    // first newline or the end of the text (a carriage return stays); the
    // default text when there is no line start.
    VunString sourceLine(const VunString& defaultText) const;
    // The nearest non-empty line before `lineStart` (line ends skipped back
    // over); "" when there is no line start or nothing precedes it. Never
    // reads before the source text.
    VunString sourceLinePrev() const;

    // Appends the compiled-code record of this instruction: named operands
    // by name, local variables by their owner's path, other operands as
    // value packets. The bytes appended, or 0 after a message.
    int write(OBinStream& out, Interpreter* I);
    // Fills this default-made instruction from the record at the cursor of
    // `in`, relocating its instruction indexes and looking its names up
    // again. The record's length, or 0 after a message; damage throws
    // EReadCode.
    int read(CodeImage& in);

    int16_t refCount;
    ByteCodeType kind;
    OpCode opCode;
    int32_t arg;
    union {
        Value* operand;               // kinds 0 to 2; operation 104 (not owned)
        Value** cell;                 // kind 4: the cell holding the value
        Array<VunInstr*>* jumpTable;  // operation 46: entry i is the target of
                                      // value i; each entry holds one reference
        SubstSpan subst;              // operations 107 and 108
    };
    uint8_t substFlag;  // operations 107 and 108: the substitution's flag
    // The loop's reading of the instructions that start here, made when it
    // first runs this one: 0 not read yet, else a `Fusion` (one of its
    // common sequences, or none); for a call operation 0 or
    // `kCallNotInLoop`; for `this` 0, `kThisFieldUpdate`,
    // `kThisFieldCompound`, `kThisFieldInit` or `kFusionNone`; for `temp_copy` 0,
    // `kFusionMethodCall` (the end of a method call on the value before it)
    // or `kFusionNone`. Not written to code files.
    uint8_t fusion;
    // Operations 65 (method), 68 (index read), 73 (indexed assignment) and
    // 183, 184 (+= and -= on an element) on an instance of a script class:
    // where the member was last found. Not written to code files.
    mutable MemberSlotCache memberCache;
    // A call operation's remembered choice of the built-in it calls (made
    // by the call boundary on its first call of one; owned). Not written
    // to code files.
    BuiltinCallSite* callSite;
    int32_t contAddr;
    int32_t exitAddr;
    int32_t tryAddr;
    int32_t errorAddr;
    VType declType;
    Source* source;
    int32_t line;
    int32_t column;
    const char* lineStart;
    unsigned short flags;
    // The script function being compiled when the record was made (one
    // reference); null at top level.
    UserFunctionValue* function;
};

// The for-in loop that a loop item operation (loop_iterator, loop_pos,
// for_in_current) works on, counted in loops out from the innermost open
// one; kept in the argument, which is none for the innermost loop.
inline void setLoopLevel(VunInstr* instr, int levelsOut) {
    if (instr != nullptr) instr->arg = levelsOut > 0 ? levelsOut : kNoAddr;
}
inline int loopLevelOf(const VunInstr* instr) { return instr->arg == kNoAddr ? 0 : instr->arg; }

// The loop's decoding of the records that start at one index of the code
// list (`VunCode::decoded`): what the loop runs there, with the operands
// and jump targets it needs read out of the records, so that a common
// sequence runs without reading them again. Made when the loop first
// reads the sequence, whose first record's `fusion` then says
// `kFusionDecoded`; the records stay the source of truth (entry i stands
// for record i and the records after it that its sequence covers, and
// `pc`, `current` and the cursor keep naming records).
//
// The sequences come in three forms each, by where their operand `b`
// comes from (`DecodedFrom`, added to the sequence's first form): a
// constant, a global variable, or a local of the running frame (the cell
// `bSlot` of the frame).
enum DecodedFrom : uint8_t { kFromConstant = 0, kFromGlobal, kFromLocal, kFromKinds };
enum DecodedOp : uint8_t {
    kDecodedUnread = 0,
    kDecodedRecord,  // the record's own case: no sequence decoded here
    // the jump back to a loop's test that a compare-and-jump entry decoded
    // (on the jump's own record)
    kDecodedJumpBack,
    // `g = g + x` on a global `g` (`kFusionAddAssign`), and `g = g - x`
    kDecodedAddAssign,
    kDecodedSubAssign = kDecodedAddAssign + kFromKinds,
    // the same on a local of the running frame (`kFusionAddAssignLocal`)
    kDecodedAddAssignLocal = kDecodedSubAssign + kFromKinds,
    kDecodedSubAssignLocal = kDecodedAddAssignLocal + kFromKinds,
    // the counting step, the jump back and the test (`kFusionStepJumpUp`)
    kDecodedStepUp = kDecodedSubAssignLocal + kFromKinds,
    // the same for a counter that is a local of the running frame
    kDecodedStepUpLocal = kDecodedStepUp + kFromKinds,
    // the test of a loop whose body follows it: push a global, push `b`,
    // compare, jump past the body on the condition (a compare-and-jump
    // kind of `Fusion`)
    kDecodedCompare = kDecodedStepUpLocal + kFromKinds,
    // the same for a local of the running frame
    kDecodedCompareLocal = kDecodedCompare + kFromKinds,
    // a test of a local of the running frame (the frame cell `aSlot`)
    // against a constant plain integer `b` with a jump forward on the
    // condition, as a function's body mostly begins (a compare-and-jump
    // kind of `Fusion` marked "local"): the jump resolved to where the run
    // goes when the comparison holds (`body`) and where it goes otherwise
    // (`exit`). Only the calls run in the loop read it (`runCalls`);
    // elsewhere the records run.
    kDecodedCallTest = kDecodedCompareLocal + kFromKinds,
    kDecodedOps,
};

// The form of the sequence whose first form is `first` for an operand `b`
// that comes `from` there.
inline DecodedOp decodedForm(DecodedOp first, DecodedFrom from) {
    return static_cast<DecodedOp>(static_cast<int>(first) + static_cast<int>(from));
}

struct DecodedInstr {
    // Flags: the test's jump leads back.
    static constexpr uint8_t kBackward = 0x4;
    // A call's test (`kDecodedCallTest`): the record at `body` returns the
    // local compared (`kFusionReturnLocal`); the records at `exit` call a
    // function with that local plus or minus a constant (`kFusionCallSumLocal`).
    static constexpr uint8_t kBodyReturnsLocal = 0x1;
    static constexpr uint8_t kExitCallsWithLocal = 0x2;

    DecodedOp op;
    uint8_t flags;
    uint8_t fusion;   // the records' own sequence (`Fusion`), which runs when the entry's does not
    uint8_t compare;  // a test: its comparison (OcCondEq .. OcCondGte)
    int32_t target;   // a counting step or a jump back: the index of the loop's test
    int32_t body;     // the index where the test goes on its condition
    int32_t exit;     // the index where it goes otherwise
    int32_t aSlot;    // the frame cell of `a` when it is a local
    int32_t bSlot;    // the frame cell of `b` when it is a local
    Value* a;         // the variable assigned to, the counter, or the variable compared
    Value* b;         // the value added (a constant or a variable), the limit, or the other side
};

// The shell's one code list: instruction pointers addressed by index, each
// holding one reference taken by the list. Appends are amortised O(1) (the
// array doubles); the tail is given back by lowering the count
// (`truncate`), which releases the list's references.
class VunCode : public TCollection {
public:
    // Room for `room` instructions at first.
    explicit VunCode(int room = 100);
    // Releases every record in list order.
    ~VunCode() override;

    // Appends `instr`, taking one reference; its index.
    int append(VunInstr* instr) {
        if (count == limit) growList();
        instr->addRef();
        items[count] = instr;
        return count++;
    }
    // The record at `index` (0 <= index < count).
    VunInstr* at(int index) const { return static_cast<VunInstr*>(items[index]); }
    VunInstr* operator[](int index) const { return at(index); }
    // The number of records: the index of the next one appended.
    int size() const { return count; }
    // Lowers the count to `newCount`, releasing the list's reference on
    // each record beyond it, last first. A larger `newCount` does nothing.
    // The records just below the new end forget the loop's reading of the
    // sequences they start, which may have reached into the released ones.
    void truncate(int newCount);

    // Destroys a record outright, whatever its count.
    void FreeItem(void* item) override;

    // The loop's decoded entries, one per record index, with room for at
    // least `size` + 1 of them. The entries at and past the list's end are
    // always unread (`truncate` forgets those it gives back). The array
    // moves only when it grows, that is when records were appended since
    // the last call.
    DecodedInstr* decoded(unsigned size) {
        if (size >= decodedRoom_) growDecoded(size + 1);
        return decoded_.get();
    }

private:
    // Makes room for at least `size` decoded entries, keeping those made.
    void growDecoded(unsigned size);

    std::unique_ptr<DecodedInstr[]> decoded_;
    unsigned decodedRoom_ = 0;

    // Doubles the array and moves the running interpreter's cursor with it,
    // so that a message written while code is added (a code file being
    // read) finds its instruction in the array that now holds it.
    void growList();

public:
    // ---- compiled-code files ----
    // Writes the magic and the body to the file `path` (made 0644,
    // truncated) with one write; the body's length, or 0 after a message.
    int write(const char* path, Interpreter* I);
    // Appends the body of a compiled-code file (everything after the
    // magic) to `body`: sources, modules, script functions, script
    // classes, aliases and every instruction. Its length, or 0 after a
    // message. One string is built, every append to a private string.
    int write(VunString& body, Interpreter* I);
    // Reads the compiled-code file `path`, the file open on `fd` (positioned
    // anywhere; it stays open), or the image of `size` bytes at `data`
    // (magic included): appends its instructions, files its objects in
    // `folder`, loads its modules, imports `names` (may be null) into the
    // root folder, and with `addReturn` appends a return. The position
    // reached (above 0), or 0 after a message; a failed read leaves no
    // instruction behind and takes away the bodies it gave.
    int read(const char* path, FolderValue* folder, StringArray* names, bool addReturn);
    int read(int fd, char version, FolderValue* folder, StringArray* names, bool addReturn);
    int read(const char* data, int size, char version, FolderValue* folder, StringArray* names,
             bool addReturn);

    // Holds one reference on `v` until the list is destroyed: functions read
    // from files that only a name leads to (nested functions, whose
    // enclosing function holds no reference).
    void keep(Value* v);

private:
    TCollection kept_{8, 0};
};
