// The pointer value (type 'P'): refers to another value, its target, without
// copying it; compound assignments act on the target, so a function given a
// pointer can change the caller's value. A pointer to a local variable acts
// on the variable's cell in the frame it was made in, for as long as that
// call runs.
#pragma once

#include "values/values.h"

class LocalVariableValue;

class PointerValue : public Value {
public:
    // Stores `target` and registers with it (`addSafePointer`).
    explicit PointerValue(Value* target);
    // Unregisters; releases the target too when this pointer owns a
    // reference on it (flag 1 << 20).
    ~PointerValue() override;

    Value* target() const { return target_; }
    // The view of the cell a pointer to a local variable acts on (a
    // variable of the level `LocalVariableValue::kStackCell`), null for
    // other pointers.
    LocalVariableValue* frameCell() const { return cell_; }
    // Makes the pointer act on the cell `view` names (one reference taken)
    // instead of the cell its target finds in whatever frame runs.
    void actOnCell(LocalVariableValue* view);
    // Retargets: unregisters from the present target first when `unregister`
    // is set. An owned reference (flag 1 << 20) moves to the new target, so
    // both targets' counts stay balanced.
    void setLinkedValue(Value* target, bool unregister);

    // A new pointer to the same target, acting on the same cell.
    Value* makeCopy() override;
    bool setValue(Value* v, Interpreter* I) override;
    Value* eq(Value* x) override;
    Value* ls(Value* x) override;
    Value* gt(Value* x) override;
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
    Value* appendAssignCol(Value* x, const char* name, const char* format, Interpreter* I) override;
    // What the pointer acts on (no reference added): the target, or the
    // view of the cell of a pointer to a local variable; null with a
    // message when the call that cell belonged to has returned.
    Value* resolve_pointer(Interpreter* I) override;
    // "pointer(" + the target's name + ")".
    VunString asString(const char* format, const char* format2) override;
    Value* asStringValue(Interpreter* I) override;
    // Packet: type, subtype, then the target's attribute part and frame.
    // Reading makes the target read the pointer's own (owned) target; a
    // target that cannot be read fails the read.
    int get_packet_size() override;
    void get_as_packet(char* out) override;
    int from_bin_packet(char* in, int left, int magic, int version) override;

private:
    // What `resolve_pointer` answers.
    Value* actingTarget();

    Value* target_;
    LocalVariableValue* cell_ = nullptr;  // one reference; shared by copies
};
