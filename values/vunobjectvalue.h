// VunObjectValue: the base of every value that lives under a name in an
// object table (variables, folders, aliases, plural entries, reserved
// words, callables, classes, modules). It carries the name and the place of
// the object, its header and options collections, the two change handlers
// that scripts attach as "onChange" and "onItemChange", and the links of the
// current-object chain of its class. Named objects compare by name and
// travel in packets as a reference by type and name.
#pragma once

#include "values/values.h"

class FolderValue;
class IndexedVunObjects;

// The optional routine of OnChange and OnItemChange: an operator function
// (add, sub, ...) giving the value that would result from the current value
// and the argument, asked without an interpreter, for compound assignments.
using ChangeCompute = Value* (*)(Value* current, Value* argument, Interpreter* I);

class VunObjectValue : public Value {
public:
    // Every field but the name empty; type and flags from the subclass.
    VunObjectValue(const VunString& name, VType type, unsigned flags = kOrdinaryFlags);
    VunObjectValue(const char* name, VType type, unsigned flags = kOrdinaryFlags);
    // Releases the header, the options and the two handlers.
    ~VunObjectValue() override;

    // ---- the virtual operations added, after those of Value ----
    // Bit 0 set: the table files a plural entry when inserting the object.
    virtual int hasPlurals();
    virtual bool isPlural();
    virtual bool showInList();
    // True when the class of the value's type names this object as its
    // current one; false outside a table.
    virtual bool isCurrent();

    // ---- overrides of Value ----
    bool isSimple() override;
    // The object itself with one reference added: named objects are never
    // duplicated.
    Value* makeCopy() override;
    bool isVunObject() override;
    bool isNamedObject() override;
    // "onChange" / "onItemChange": the handler with one reference, else null.
    Value* At(Value* index, Interpreter* I) override;
    using Value::At;
    // The same two names set the handler (true); anything else false.
    bool setIndValue(Value* index, Value* handler, Interpreter* I) override;
    using Value::setIndValue;
    Value* headerAt(Value* index) override;
    // Makes the header collection on first use.
    bool headerSetAt(Value* index, Value* v) override;
    // The option's value (no reference added); null when absent.
    Value* getOptWord(char* word) override;
    Value* getOptWord(int index) override;
    // The name; with `full`, prefixed by the enclosing folders up to (not
    // including) the shell's current folder, each followed by ".".
    VunString obj_name(bool full) override;
    // Accepts and ignores the value.
    bool setValue(Value* v, Interpreter* I) override;
    // Against another named object: by name. Otherwise null (eq), or the
    // type weights (ls, gt; null when either type code is 0).
    Value* eq(Value* x) override;
    Value* ls(Value* x) override;
    Value* gt(Value* x) override;
    VunString asString(const char* format, const char* format2) override;
    // Body: type (2), subtype (2), name length (4), name.
    int get_packet_size() override;
    void get_as_packet(char* out) override;
    int from_bin_packet(char* in, int left, int magic, int version) override;
    // `compute` is a ChangeCompute or null. False when the handler vetoes
    // with the shared false value.
    bool OnChange(Value* v, void* compute) override;
    bool OnItemChange(Value* index, Value* item, void* compute) override;
    // Whether the attribute name `index` selects one of the two handlers
    // (an element store by that name sets the handler).
    bool namesHandler(Value* index) { return handlerSlot(index) != nullptr; }
    bool OnDelete() override;

    // ---- fields, in order ----
    VunString name;                        // as the table indexes it; no dots
    FolderValue* parentFolder = nullptr;   // folder owning the table; no reference
    IndexedVunObjects* owner = nullptr;    // table holding the object; no reference
    Value* header = nullptr;               // header collection ('c'), one reference
    VunObjectValue* prevObject = nullptr;  // current-object chain; no reference
    VunObjectValue* nextObject = nullptr;  // current-object chain; no reference
    unsigned char classMethod = 0;         // 1: filed as a class method
    Value* options = nullptr;              // options collection ('c'), one reference
    Value* changeHandler = nullptr;        // run before the value changes, one reference
    Value* itemChangeHandler = nullptr;    // run before an item changes, one reference

private:
    // The handler slot that the attribute name `index` selects, or null.
    Value** handlerSlot(Value* index);
    // Runs `handler` with the arguments; false only for the shared false.
    static bool handlerAllows(Value* handler, int n, Value** arguments);
    // What the change would give: the `compute` routine's result.
    Value* computeChange(void* compute, Value* argument);
    // ls/gt against `x`: name order for named objects, else type weights.
    Value* order(Value* x, bool less);
};

// `v` as a named object when it is one, else null.
inline VunObjectValue* asNamedObject(Value* v) {
    return v != nullptr && v->isNamedObject() ? static_cast<VunObjectValue*>(v) : nullptr;
}

// The text of a string value used as an index (attribute or object name);
// null for any other index.
const VunString* indexText(Value* index);
