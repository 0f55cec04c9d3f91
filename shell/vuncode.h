// The compiled form of scripts: the instruction record `VunInstr`, its kinds
// (`ByteCodeType`), the operation numbers (`OpCode`) and the shell's one code
// list `VunCode`, which the compiler appends to and the interpreter runs by
// index. The operation numbers are written into compiled-code files, so they
// never change.
#pragma once

#include <cstdint>

#include "base/collect.h"
#include "base/vtype.h"
#include "base/vunstring.h"
#include "containers/array.h"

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

// The operation numbers. 0 to 28 are the numbers of their operators in the
// operator table (`OpType`); the compound assignments are a base plus the
// operator's number: 157 + n on a variable, 183 + n on an indexed element,
// 205 + n on a multi-indexed element, 211 + n on an attribute. A number that
// is listed "unused" has no handler and is refused when run.
enum OpCode : int {
    // ---- operators: pop right then left, push the result ----
    OcAdd = 0,           // + (add)
    OcSub = 1,           // - (sub)
    OcMul = 2,           // * (mul)
    OcDiv = 3,           // / (dv)
    OcAnd = 4,           // & logical and (land)
    OcOr = 5,            // | logical or (lor)
    OcBitAnd = 6,        // && bitwise and
    OcBitOr = 7,         // || bitwise or
    OcShl = 8,           // shl
    OcShr = 9,           // shr
    OcEq = 10,           // == (eq); the same object on both sides is equal
    OcLs = 11,           // <
    OcGt = 12,           // >
    OcLse = 13,          // <=
    OcGte = 14,          // >=
    OcNeg = 15,          // unary - (uminus): pops one, pushes one
    OcNot = 16,          // ! (lnot): pops one, pushes one
    OcBitNot = 17,       // !! (bit_not): pops one, pushes one
    OcNeq = 18,          // !=
    OcAppend = 19,       // // (append)
    OcAppendCol = 20,    // /// (appendCol with both operands' column names)
    OcMatch = 21,        // ~ (match)
    OcNMatch = 22,       // !~ (nmatch)
    OcAssignExpr = 23,   // = inside an expression: pops target, value; pushes the target
    OcArrowAssign = 24,  // =>: pops target, value; pushes the target's new value
    OcPower = 25,        // ** (pwr)
    OcIn = 26,           // in: in(right, left)
    OcUnused27 = 27,     // unused
    OcJoin = 28,         // join(right, left), operator 28 of the table
    OcUnused29 = 29,     // unused
    // ---- comparisons into the condition flag: pop both, push nothing ----
    OcCondEq = 30,   // ==
    OcCondLs = 31,   // <
    OcCondGt = 32,   // >
    OcCondLse = 33,  // <=
    OcCondGte = 34,  // >=
    OcSwitchCompare = 35,  // pops the case value, compares with the subject below, pushes the result
    OcUnused36 = 36,       // unused
    // ---- assignments and temporary settings ----
    OcTempItem = 37,          // pushes item `arg` (1-based) of the top temporary, or null beyond
    OcAssign = 38,            // assignment statement: pops value and target, pushes nothing
    OcTempSet = 39,           // temporary option setting, undone by 41
    OcAssignIfUnknown = 40,   // assigns only while the target's value has no known type
    OcRestore = 41,           // undoes the last `arg` temporary settings
    OcDelete = 42,            // deletes the objects down to the marker
    OcDeleteSelection = 43,   // deletes a selection
    OcDeleteClass = 44,       // deletes a class
    // ---- jumps ----
    OcJump = 45,              // jumps to `arg`
    OcJumpTable = 46,         // jump table on the integer on top (operand: the table)
    OcPopJumpIfTrue = 47,     // pops a value, jumps to `arg` when true
    OcJumpIfTrue = 48,        // peeks: jumps when the top is a true integer or logical
    OcPopJumpIfFalse = 49,    // pops a value, jumps to `arg` when false
    OcJumpIfFalse = 50,       // peeks: jumps when the top is a false integer or logical
    // ---- script files and calls ----
    OcRunScript = 51,         // pops a script name and runs the script
    OcRunScriptLocal = 52,    // the same, run in the script's own directory
    OcCall = 53,              // calls the function value below the marker with the arguments
    OcCall2 = 54,             // the same call
    OcCallBase = 55,          // calls a base-class constructor inside a method
    OcEnd = 56,               // ends the run: end of a body, return without a value
    OcReturnValue = 57,       // return with a value; warns when it has no known type
    OcJumpIfCond = 58,        // jumps to `arg` when the condition flag is set
    OcJumpIfNotCond = 59,     // jumps to `arg` when the condition flag is clear
    // ---- attributes, iteration, members and indexes ----
    OcAttribute = 60,         // attribute read (::)
    OcAttributeAssign = 61,   // attribute assignment
    OcAttributeAssign2 = 62,  // attribute assignment
    OcForEach = 63,           // % (ForEach)
    OcForEachDeep = 64,       // %% (ForEachDeep)
    OcMethod = 65,            // method of an object by name
    OcClassMethod = 66,       // class method by name
    OcBind = 67,              // binds a copy of the function on top to the value below
    OcIndex = 68,             // index read a[i]
    OcSelect = 69,            // selection of a container by an index value
    OcIndexApart = 70,        // index read keeping positions and names apart
    OcMultiIndex = 71,        // multi-index read
    OcMultiSelect = 72,       // multi-index selection
    OcIndexAssign = 73,       // indexed assignment statement
    OcTempIndexSet = 74,      // temporary indexed setting, undone by 41
    OcMultiIndexAssign = 75,  // multi-index assignment statement
    OcUnused76 = 76,          // unused
    OcDeleteItem = 77,        // deletes an element by index
    OcDeleteMultiItem = 78,   // deletes an element by multi-index
    OcCurrentObject = 79,     // the current object of a class
    OcIndexAssignExpr = 80,       // indexed assignment inside an expression
    OcMultiIndexAssignExpr = 81,  // multi-index assignment inside an expression
    OcIndexAssignIfNull = 82,     // indexed assignment only when the element is null
    // ---- temporaries and the value stack ----
    OcTempPush = 83,          // pushes the top temporary
    OcTempMove = 84,          // moves the top value to the temporaries
    OcTempCopy = 85,          // copies the top value to the temporaries
    OcTempPrivate = 86,       // pops a value, its private copy goes to the temporaries
    OcTempDrop = 87,          // drops the top temporary
    OcIteratorDrop = 88,      // drops the innermost loop iterator
    OcSwap = 89,              // swaps the two top values
    OcDrop = 90,              // drops the top value
    OcSetLink = 91,           // pops a variable, setLink (local shadowing)
    OcRestoreLink = 92,       // pops a variable, restoreLink
    OcUnused93 = 93,          // unused
    OcLoopStep = 94,          // loop step: inc of the loop variable
    OcTryStart = 95,          // start of a try block
    OcClearError = 96,        // clears the error state
    OcChDir = 97,             // pops a directory and changes to it
    OcPushDir = 98,           // remembers the current directory
    OcPopDir = 99,            // goes back to the last remembered directory
    OcPipeOut = 100,          // moves the top of the pipe stack to the value stack
    OcPipeIn = 101,           // moves the top value to the pipe stack
    OcNop102 = 102,           // no operation
    OcPrefHolder = 103,       // sets the class holder of a preference
    OcDeclType = 104,         // sets the declared type of a variable (operand: the variable)
    OcInName = 105,           // name membership (in_name)
    OcIndexNeg = 106,         // minus in an index context
    OcSubst = 107,            // records a "$" substitution (operand: length, start)
    OcSubstFirst = 108,       // empties the records, then as 107
    OcForInFirst = 109,       // for x in set: first
    OcForInNext = 110,        // for x in set: next
    OcForInCurrent = 111,     // pops a variable, sets it to the iterator's item
    OcLoopPosStore = 112,     // pops a variable, stores the loop position in it
    OcLoopPos = 113,          // pushes the loop position (1-based)
    OcLoopIterator = 114,     // pushes the innermost iterator's container
    OcCollection = 115,       // collection constructor down to the marker
    OcCollectionAppend = 116, // constructor joined to the value below
    OcTargetList = 117,       // {a b c} target list
    OcRange = 118,            // range a:b
    OcNop = 119,              // no operation; the placeholder the compiler patches
    OcNop120 = 120,           // no operation
    OcNop121 = 121,           // no operation
    OcShow = 122,             // shows the top value
    OcSize = 123,             // size of the container being indexed ($ in brackets)
    OcEval = 124,             // eval of a string
    OcSubstApply = 125,       // applies the recorded "$" substitutions to the top string
    OcSubstValue = 126,       // "$" substitution of a value
    OcSubstValue2 = 127,      // "$" substitution of an expression's text, creating the
                              // names it makes (assignment targets, call arguments)
    OcSubstExpr = 128,        // "$" substitution of a value's text taken as text (member names)
    OcToText = 129,           // text conversion
    OcEnterContext = 130,     // enters the context of an object or class
    OcLeaveContext = 131,     // leaves it
    OcThis = 132,             // this
    OcObjectItem = 133,       // element of an object by position
    OcObjectItemThis = 134,   // the same, the object entered as this
    OcEnterPlain = 135,       // enters a plain context
    OcLeavePlain = 136,       // leaves it
    OcThisClass = 137,        // thisclass
    OcDerefValue = 138,       // pointer dereference as a value
    OcDerefVariable = 139,    // pointer dereference as a variable
    OcPointer = 140,          // makes a pointer
    OcEndOfText = 141,        // end of a compiled text: ends the run
    OcEndGuard = 142,         // end of a clean-up block: passes on a pending error
    OcQuit = 143,             // quit: sets the stop flag and ends the run
    OcSetFolder = 144,        // pops a folder and makes it current
    OcProfileStart = 145,     // profiling: enter a call
    OcProfileEnd = 146,       // profiling: leave a call
    OcNop147 = 147,           // no operation
    OcNop148 = 148,           // no operation
    OcNof = 149,              // Nof: size
    OcToInt = 150,            // inline conversion to integer
    OcToReal = 151,           // to real
    OcToString = 152,         // to string
    OcToChar = 153,           // to character
    OcOrd = 154,              // Ord
    OcIndexOf = 155,          // Index
    OcIndexInverted = 156,    // inverted selection, then Index
    // ---- compound assignment on a variable: 157 + operator ----
    OcAddAssign = 157,        // +=
    OcSubAssign = 158,        // -=
    OcMulAssign = 159,        // *=
    OcDivAssign = 160,        // /=
    OcAndAssign = 161,        // &=
    OcOrAssign = 162,         // |=
    OcBitAndAssign = 163,     // &&=
    OcBitOrAssign = 164,      // ||=
    OcAppendAssign = 176,     // //=
    OcAppendColAssign = 177,  // ///=
    OcMatchAssign = 178,      // ~=
    // ---- on an indexed element: 183 + operator ----
    OcAddAssignInd = 183,        // +=
    OcSubAssignInd = 184,        // -=
    OcMulAssignInd = 185,        // *=
    OcDivAssignInd = 186,        // /=
    OcAndAssignInd = 187,        // &=
    OcOrAssignInd = 188,         // |=
    OcBitAndAssignInd = 189,     // &&=
    OcBitOrAssignInd = 190,      // ||=
    OcAppendAssignInd = 202,     // //=
    OcAppendColAssignInd = 203,  // ///=
    // ---- on a multi-indexed element: 205 + operator ----
    OcAddAssignMulti = 205,  // +=
    OcSubAssignMulti = 206,  // -=
    OcMulAssignMulti = 207,  // *=
    OcDivAssignMulti = 208,  // /=
    // ---- on an attribute: 211 + operator ----
    OcAddAssignAttr = 211,     // +=
    OcSubAssignAttr = 212,     // -=
    OcMulAssignAttr = 213,     // *=
    OcDivAssignAttr = 214,     // /=
    OcAndAssignAttr = 215,     // &=
    OcOrAssignAttr = 216,      // |=
    OcAppendAssignAttr = 230,  // //=
};

// The bases of the compound assignments: base + OpType number.
inline constexpr int kOpAssignVariableBase = 157;
inline constexpr int kOpAssignIndexBase = 183;
inline constexpr int kOpAssignMultiBase = 205;
inline constexpr int kOpAssignAttributeBase = 211;

// "None" for jump targets, the error-action targets and `arg`.
inline constexpr int kNoAddr = 0x7fffffff;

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
    static constexpr unsigned short kUnlink = 0x40;        // unlink a variable operand before reading
    static constexpr unsigned short kAssignTarget = 0x80;  // compiled as an assignment target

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
        Value* operand;                // kinds 0 to 2; operation 104 (not owned)
        Value** cell;                  // kind 4: the cell holding the value
        Array<VunInstr*>* jumpTable;   // operation 46: entry i is the target of
                                       // value i; each entry holds one reference
        SubstSpan subst;               // operations 107 and 108
    };
    uint8_t substFlag;  // operations 107 and 108: the substitution's flag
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
    void truncate(int newCount);

    // Destroys a record outright, whatever its count.
    void FreeItem(void* item) override;

private:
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
