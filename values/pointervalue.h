// The pointer value (type 'P'): refers to another value, its target, without
// copying it; compound assignments act on the target, so a function given a
// pointer can change the caller's value.
#pragma once

#include "values/values.h"

class PointerValue : public Value {
public:
    // Stores `target` and registers with it (`addSafePointer`).
    explicit PointerValue(Value* target);
    // Unregisters; releases the target too when this pointer owns a
    // reference on it (flag 1 << 20).
    ~PointerValue() override;

    Value* target() const { return target_; }
    int callLevel() const { return callLevel_; }
    // Records the interpreter's call depth for a pointer to a local variable.
    void setCallLevel(int level) { callLevel_ = level; }
    // Retargets: unregisters from the present target first when `unregister`
    // is set. An owned reference (flag 1 << 20) moves to the new target, so
    // both targets' counts stay balanced.
    void setLinkedValue(Value* target, bool unregister);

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
    // The target (no reference added); null with a message for a pointer to
    // a local variable whose function has returned.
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
    Value* target_;
    int callLevel_ = -1;
};
