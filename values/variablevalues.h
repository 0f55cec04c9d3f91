// Variables: named objects that stand for a value. A global variable (type
// '&') lives in an object table and holds its value itself; a local variable
// (type '%') is the compiler's record of one parameter or local of a script
// function, whose value lives in a cell of the interpreter's local-variable
// stack. Both take assignments through `setValue` (declared types,
// conversion, and for globals the current-object chains of the classes) and
// forward indexing, element assignment, compound assignment and increment to
// the value, first giving the variable a private copy of a value others
// share (unless the value is marked to change in place).
#pragma once

#include "values/vunobjectvalue.h"

class ValueContext;

class VariableValue : public VunObjectValue {
public:
    // No link slot, no link target, type binding 0, no declared type.
    VariableValue(const VunString& name, VType type, unsigned flags);

    // The name of the class at `declType` in the running interpreter's
    // class table ("unknown" for 0).
    VunString declaredType() override;
    // Those of `getValue(null)`.
    VunString FullType() override;
    VType getType(int level) override;
    // The value's names (an empty string array when it gives none); with
    // `withHandlers` also "onChange" and "onItemChange" where `pattern` is
    // empty or matches them.
    Value* Name(const char* pattern, bool withHandlers, Interpreter* I) override;
    Value* resolve_pointer(Interpreter* I) override;

    // The slot `linkSlot` of the object table's `links` becomes this
    // variable; it takes over its link target's two change handlers.
    void setLink(Interpreter* I);
    // The slot goes back to the link target, when there is one.
    void restoreLink(Interpreter* I);

    // ---- fields, in order ----
    int linkSlot = -1;                    // slot in the table's `links`; -1 none
    VariableValue* linkTarget = nullptr;  // the variable shadowed; no reference
    int typeBinding = 0;                  // type code the compiler binds pushes to
    VType declType = VTUnknown;           // declared type; 0 none
};

class GlobalVariableValue : public VariableValue {
public:
    // Name "", no value.
    explicit GlobalVariableValue(unsigned flags = kOrdinaryFlags);
    // With a value (may be null): one reference on it; the variable takes
    // every flag bit of the value but 0x400; a preference class records this
    // variable as its holder.
    GlobalVariableValue(const VunString& name, Value* v, unsigned flags = kOrdinaryFlags);
    GlobalVariableValue(const char* name, Value* v, unsigned flags = kOrdinaryFlags);
    ~GlobalVariableValue() override;

    void Unlink(Interpreter* I) override;
    Value* At(Value* index, Interpreter* I) override;
    Value* At(int n, Value** indexes, Interpreter* I) override;
    using Value::At;
    // The held value, no reference added.
    Value* getValue(Interpreter* I) override;
    bool setValue(Value* v, Interpreter* I) override;
    Value* addAssign(Value* x, Interpreter* I) override;
    Value* subAssign(Value* x, Interpreter* I) override;
    Value* mulAssign(Value* x, Interpreter* I) override;
    Value* divAssign(Value* x, Interpreter* I) override;
    Value* andAssign(Value* x, Interpreter* I) override;
    Value* orAssign(Value* x, Interpreter* I) override;
    Value* matchAssign(Value* x, Interpreter* I) override;
    Value* bit_andAssign(Value* x, Interpreter* I) override;
    Value* bit_orAssign(Value* x, Interpreter* I) override;
    Value* appendAssign(Value* x, bool flag, Interpreter* I) override;
    Value* inc(Interpreter* I) override;
    VunString asString(const char* format, const char* format2) override;
    bool showInList() override;
    // Packet: type, subtype, name length and name, then the held value's
    // whole packet; 0 (no packet form) without a value.
    int get_packet_size() override;
    void get_as_packet(char* out) override;
    int from_bin_packet(char* in, int left, int magic, int version) override;

    // Element assignment through the variable (the interpreter's form).
    bool SetIndValue(Value* index, Value* v, Interpreter* I);
    // What SetIndValue stores a field named by the string `index` into: the
    // held value, made private first as SetIndValue makes it; null when
    // `index` names a handler of the variable or the variable holds nothing.
    Value* fieldStoreTarget(Value* index);
    bool SetIndValue(int n, Value** indexes, Value* v, Interpreter* I);
    // Replaces a shared value (count above 1, neither 0x20 nor 1 << 21) by
    // a private copy: `makeFastCopy(I)` with an interpreter, else `makeCopy`.
    void unlink(Interpreter* I);

    // The held value without a virtual call (`getValue`), for the
    // instruction loop; no reference added.
    Value* heldValue() const { return value_; }
    // The short form of `setValue(w, I)` for the instruction loop: stores
    // `w` in place of a value of the same type (a number, a string, an
    // instance of the same class, null...) when no change handler watches
    // the variable, with every effect `setValue` has then. False, with
    // nothing done, when `setValue` or the assignment must decide: a value
    // of no known type (refused), a collection or a selection (a table
    // column leaves its table, a selection stores what it selects), a store
    // that a held preference takes, a held value nobody else holds whose
    // freeing could run code (anything but a plain text). `context` is the
    // running interpreter's (the loop passes itself: no look-up of it on
    // every store).
    bool storeSameType(Value* w, ValueContext* context);
    // Whether a change handler watches the variable.
    bool hasChangeHandler() const { return changeHandler != nullptr; }
    // Lets go of the held value and holds `untyped` (one reference added)
    // with no conversion, class chain or handler: the end of the shell
    // empties its variables this way before it lets go of them, so that a
    // value holding a pointer to its own variable is freed.
    void holdUntyped(Value* untyped);

private:
    template <class Op>
    Value* compound(Interpreter* I, Op op);

    Value* value_ = nullptr;  // one reference held
};

// What the argument `passed` of a call stands for: a variable's value (a
// global's read in place, the same as its getValue), any other value
// itself; null for a variable without a value.
inline Value* argumentValue(Value* passed, Interpreter* I) {
    switch (passed->type()) {
    case VTGlobalVariable: return static_cast<GlobalVariableValue*>(passed)->heldValue();
    case VTLocalVariable: return passed->getValue(I);
    default: return passed;
    }
}

// Ends the views of `context->cellViews` whose cells lie at `count` or
// above on the local-variable stack, which is being cut back to `count`
// cells: each keeps an empty cell of its own from then on (slot -1) and
// leaves the list.
void endFrameCells(ValueContext* context, int count);

class LocalVariableValue : public VariableValue {
public:
    // The level of a variable that names one cell of the local-variable
    // stack by its position there (its `slot`), whatever frame runs: the
    // variable a pointer to a local acts through.
    static constexpr int kStackCell = -2;

    // `slot`: place of the cell in its frame; `level`: -1 the running
    // call's frame, k >= 1 the enclosing function's k levels out,
    // `kStackCell` the stack's cell `slot`.
    LocalVariableValue(const VunString& name, int slot, int level, unsigned flags = kOrdinaryFlags);
    LocalVariableValue(const char* name, int slot, int level, unsigned flags = kOrdinaryFlags);
    // Releases the value of a variable without a slot.
    ~LocalVariableValue() override;

    void Unlink(Interpreter* I) override;
    // A new local variable with the same name, slot, level and flags.
    Value* makeDeepCopy() override;
    Value* At(Value* index, Interpreter* I) override;
    Value* At(int n, Value** indexes, Interpreter* I) override;
    using Value::At;
    // The cell's value (I, or Current_Interpreter when null), no reference
    // added.
    Value* getValue(Interpreter* I) override;
    bool setValue(Value* v, Interpreter* I) override;
    Value* addAssign(Value* x, Interpreter* I) override;
    Value* subAssign(Value* x, Interpreter* I) override;
    Value* mulAssign(Value* x, Interpreter* I) override;
    Value* divAssign(Value* x, Interpreter* I) override;
    Value* andAssign(Value* x, Interpreter* I) override;
    Value* orAssign(Value* x, Interpreter* I) override;
    Value* matchAssign(Value* x, Interpreter* I) override;
    Value* bit_andAssign(Value* x, Interpreter* I) override;
    Value* bit_orAssign(Value* x, Interpreter* I) override;
    Value* appendAssign(Value* x, bool flag, Interpreter* I) override;
    Value* inc(Interpreter* I) override;
    VunString asString(const char* format, const char* format2) override;
    // Packet: type, subtype, name length and name, slot (the frame level
    // is not part of it).
    int get_packet_size() override;
    void get_as_packet(char* out) override;
    int from_bin_packet(char* in, int left, int magic, int version) override;

    // Element assignment through the variable; needs the interpreter.
    bool SetIndValue(Value* index, Value* v, Interpreter* I);
    // The same as GlobalVariableValue::fieldStoreTarget.
    Value* fieldStoreTarget(Value* index, Interpreter* I);
    bool SetIndValue(int n, Value** indexes, Value* v, Interpreter* I);
    // As the global form, on the cell, with `Current_Interpreter` for null.
    void unlink(Interpreter* I);

    // The cell of this variable on the local-variable stack of `context`
    // (the interpreter's face, which the loop passes without a call); a
    // variable without a slot (a negative one) has a cell of its own,
    // empty at first, so that it never reads outside its frame.
    Value*& cell(ValueContext* context);
    // The position of that cell on the local-variable stack; -1 for a
    // variable that keeps its value in a cell of its own.
    int cellIndex(const ValueContext* context) const;
    // The view of this variable's cell in the running frames of `context`
    // (a variable of the level `kStackCell` with this one's name, flags and
    // declared type), listed in `context->cellViews` until that frame ends;
    // one view per cell. No reference added; null when the variable has no
    // frame cell.
    LocalVariableValue* cellView(ValueContext* context);

    // ---- fields, in order ----
    int slot;              // place of the cell in its frame
    const int frameLevel;  // -1: running call; k >= 1: enclosing function k out;
                           // kStackCell: the stack's cell `slot`; fixed

private:
    Value* ownCell_ = nullptr;  // the cell of a variable without a slot (one reference)

    template <class Op>
    Value* compound(Interpreter* I, Op op);
    // The local At/SetIndValue unsharing: a shared cell value without the
    // in-place marks is replaced by `makeCopy()`.
    Value* privateForIndexing(Interpreter* I);
    // The cell's value made private for an element store of `v`, an
    // integer array widened to a long array first when `v` needs it.
    Value* widenedForStore(Interpreter* I, Value* v);
};
