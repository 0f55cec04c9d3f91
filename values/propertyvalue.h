// The property value (type 'E'): sits in a field of a script class and turns
// reads and writes of that field into calls. Each handler is either an
// integer value holding the 1-based position of another field, or a method.
// Every operation works on the class instance on top of the interpreter's
// this-stack and, except `getValue`, takes that entry off once found.
#pragma once

#include "values/values.h"

class UserClassValue;

class PropertyValue : public Value {
public:
    // One reference on each given handler.
    PropertyValue(Value* onRead, Value* onWrite, bool indexed);
    ~PropertyValue() override;

    bool indexed() const { return indexed_; }
    // The handlers, no reference added; null when absent.
    Value* onRead() const { return onRead_; }
    Value* onWrite() const { return onWrite_; }
    // A null `h` with `keepWhenNull` changes nothing; so does the same
    // handler again; otherwise the old handler is released.
    void setOnRead(Value* h, bool keepWhenNull);
    void setOnWrite(Value* h, bool keepWhenNull);
    // The handler's name: "" without one, the name of field k of `c` for a
    // field position k, the method's name for a method.
    VunString onReadName(UserClassValue* c);
    VunString onWriteName(UserClassValue* c);

    Value* makeCopy() override;
    Value* getValue(Interpreter* I) override;
    // The value read for the instance `self`, one reference for the caller:
    // a field is read from `self` by position (the reference its `at`
    // hands over), a read method runs with `self` on the this-stack for the
    // read only (its result handed over). Null when it reads none.
    Value* readFor(Value* self, Interpreter* I);
    bool setValue(Value* v, Interpreter* I) override;
    Value* resolve_pointer(Interpreter* I) override;
    Value* At(Value* index, Interpreter* I) override;
    Value* At(int n, Value** indexes, Interpreter* I) override;
    bool setIndValue(Value* index, Value* v, Interpreter* I) override;
    bool setIndValue(int n, Value** indexes, Value* v, Interpreter* I) override;
    // The text of the value read, or "null" when it reads none.
    VunString asString(const char* format, const char* format2) override;
    // "read:" + method name, then "  write:" + method name.
    VunString asShortString(char* format) override;
    // No packet form.
    int get_packet_size() override;
    void get_as_packet(char* out) override;
    int from_bin_packet(char* in, int left, int magic, int version) override;

private:
    static void replaceHandler(Value*& slot, Value* h, bool keepWhenNull);
    static VunString handlerName(Value* handler, UserClassValue* c);
    // The instance on top of the this-stack; null when none.
    static Value* instance(Interpreter* I);
    static void popInstance(Interpreter* I);
    Value* onRead_;
    Value* onWrite_;
    bool indexed_;
};
