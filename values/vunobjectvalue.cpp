// The named-object base: handler attributes, header and options, the dotted
// name, the comparison by name and the packet body.
#include "values/vunobjectvalue.h"

#include <cstring>

#include "base/hooks.h"
#include "values/classtable.h"
#include "values/foldervalue.h"
#include "values/packetbytes.h"
#include "values/stringvalues.h"
#include "values/valuecontext.h"
#include "values/valuemakers.h"
#include "values/valuepacket.h"
#include "values/vunobjects.h"

namespace {

constexpr const char* kOnChange = "onChange";
constexpr const char* kOnItemChange = "onItemChange";

void releaseField(Value*& field) {
    Value* old = field;
    field = nullptr;
    if (old != nullptr) old->release();
}

}  // namespace

const VunString* indexText(Value* index) {
    if (index == nullptr || index->type() != VTString) return nullptr;
    return &static_cast<StringValue*>(index)->text();
}

VunObjectValue::VunObjectValue(const VunString& name, VType type, unsigned flags)
    : Value(type, flags), name(name) {}

VunObjectValue::VunObjectValue(const char* name, VType type, unsigned flags)
    : Value(type, flags), name(name) {}

VunObjectValue::~VunObjectValue() {
    releaseField(header);
    releaseField(options);
    releaseField(changeHandler);
    releaseField(itemChangeHandler);
}

int VunObjectValue::hasPlurals() { return 0; }
bool VunObjectValue::isPlural() { return false; }
bool VunObjectValue::showInList() { return true; }

bool VunObjectValue::isCurrent() {
    if (owner == nullptr) return false;
    const VunHooks& hooks = vunHooks();
    void* cls = const_cast<void*>(classAt(Current_Interpreter, getValue(nullptr)->type()));
    if (cls == nullptr || hooks.classGetCurrent == nullptr) return false;
    return hooks.classGetCurrent(cls, Current_Interpreter) == this;
}

bool VunObjectValue::isSimple() { return false; }

Value* VunObjectValue::makeCopy() {
    addRef();
    return this;
}

bool VunObjectValue::isVunObject() { return true; }
bool VunObjectValue::isNamedObject() { return true; }

Value** VunObjectValue::handlerSlot(Value* index) {
    const VunString* text = indexText(index);
    if (text == nullptr) return nullptr;
    // The length first: most names (fields stored through a variable) are
    // told apart by it alone.
    if (text->length() == 8 && *text == kOnChange) return &changeHandler;
    if (text->length() == 12 && *text == kOnItemChange) return &itemChangeHandler;
    return nullptr;
}

Value* VunObjectValue::At(Value* index, Interpreter*) {
    Value** slot = handlerSlot(index);
    if (slot == nullptr || *slot == nullptr) return nullptr;
    (*slot)->addRef();
    return *slot;
}

bool VunObjectValue::setIndValue(Value* index, Value* handler, Interpreter*) {
    Value** slot = handlerSlot(index);
    if (slot == nullptr) return false;
    // Take the new reference first: the new handler may be the old one.
    if (handler != nullptr) handler->addRef();
    Value* old = *slot;
    *slot = handler;
    if (old != nullptr) old->release();
    return true;
}

Value* VunObjectValue::headerAt(Value* index) {
    return header != nullptr ? header->At(index, Current_Interpreter) : nullptr;
}

bool VunObjectValue::headerSetAt(Value* index, Value* v) {
    if (header == nullptr) {
        header = makeCollectionValue();
        header->addRef();
    }
    return header->setIndValue(index, v, Current_Interpreter);
}

Value* VunObjectValue::getOptWord(char* word) {
    if (options == nullptr) return nullptr;
    int position = options->name2index(word, -1);
    if (position < 1) return nullptr;
    return getOptWord(position - 1);
}

Value* VunObjectValue::getOptWord(int index) {
    if (options == nullptr) return nullptr;
    // The collection keeps its item: hand it out borrowed.
    Value* item = options->at(index + 1, nullptr);
    if (item != nullptr) item->release();
    return item;
}

VunString VunObjectValue::obj_name(bool full) {
    if (!full) return name;
    const VunHooks& hooks = vunHooks();
    const void* current = hooks.currentFolder != nullptr ? hooks.currentFolder() : nullptr;
    VunString prefix;
    for (FolderValue* f = parentFolder; f != nullptr && f != current; f = f->parent) {
        if (f->name.isEmpty()) continue;
        prefix = f->name + "." + prefix;
    }
    return prefix.isEmpty() ? name : prefix + name;
}

bool VunObjectValue::setValue(Value*, Interpreter*) { return true; }

Value* VunObjectValue::eq(Value* x) {
    VunObjectValue* other = asNamedObject(x);
    if (other == nullptr) return nullptr;
    return sharedLogical(name == other->name && name.compare(other->name, ExactBytes) == 0);
}

Value* VunObjectValue::order(Value* x, bool less) {
    if (x == nullptr) return nullptr;
    if (VunObjectValue* other = asNamedObject(x)) {
        int c = name.compare(other->name, ExactBytes);
        return sharedLogical(less ? c < 0 : c > 0);
    }
    if (type() == VTUnknown || x->type() == VTUnknown) return nullptr;
    int mine = getVTypeWeight(type());
    int theirs = getVTypeWeight(x->type());
    return sharedLogical(less ? mine < theirs : mine > theirs);
}

Value* VunObjectValue::ls(Value* x) { return order(x, true); }
Value* VunObjectValue::gt(Value* x) { return order(x, false); }

VunString VunObjectValue::asString(const char*, const char*) { return name; }

// A named object of no type would read back as an untyped value, and its
// name as the next bytes: it has no packet form. A function is read back as
// the function its name finds in the global table, a command, folder or
// alias as the object of its name there: one that name does not find there
// (another object bears it, or it lies in a folder) has none either.
int VunObjectValue::get_packet_size() {
    if (type() == VTUnknown) return 0;
    Interpreter* I = Current_Interpreter;
    IndexedVunObjects* objects = I != nullptr ? valueContext(I)->objects : nullptr;
    if (objects != nullptr) {
        if (type() == VTFunction && objects->atVar(name.cs()) != this) return 0;
        if (readsBackByName(type()) && objects->atObj(name.cs(), false) != this) return 0;
    }
    return 8 + name.length();
}

void VunObjectValue::get_as_packet(char* out) {
    putPacket16(out, type());
    putPacket16(out + 2, subtype());
    putPacket32(out + 4, name.length());
    if (name.length() > 0) std::memcpy(out + 8, name.cs(), name.length());
}

int VunObjectValue::from_bin_packet(char* in, int left, int, int) {
    PacketReader r(in, left);
    // Type code and subtype together: a named object's subtype is 0.
    int code = r.get32();
    int n = r.get32();
    const char* bytes = n >= 0 ? r.take(n) : r.fail();
    if (code < 0 || code >= kClassTableSize || bytes == nullptr) return 0;
    setType(static_cast<VType>(code));
    name = VunString(bytes, n);
    return r.used();
}

bool VunObjectValue::handlerAllows(Value* handler, int n, Value** arguments) {
    Value* answer = handler->run(n, arguments, Current_Interpreter);
    bool veto = answer != nullptr && answer == sharedLogical(false);
    if (answer != nullptr) answer->release();
    return !veto;
}

Value* VunObjectValue::computeChange(void* compute, Value* argument) {
    ChangeCompute routine = reinterpret_cast<ChangeCompute>(compute);
    return routine(getValue(nullptr), argument, nullptr);
}

bool VunObjectValue::OnChange(Value* v, void* compute) {
    if (changeHandler == nullptr) return true;
    if (compute == nullptr) {
        if (v == nullptr) return true;
        Value* arguments[2] = {this, v};
        return handlerAllows(changeHandler, 2, arguments);
    }
    Value* computed = computeChange(compute, v);
    // The computed value is held for the call and dropped afterwards,
    // unless it is the new value itself, which belongs to the caller.
    ValueRef hold(computed != v ? computed : nullptr);
    Value* arguments[2] = {this, computed};
    return handlerAllows(changeHandler, 2, arguments);
}

bool VunObjectValue::OnItemChange(Value* index, Value* item, void* compute) {
    if (itemChangeHandler == nullptr) return true;
    if (compute == nullptr) {
        if (item == nullptr) return true;
        Value* arguments[3] = {this, item, index};
        return handlerAllows(itemChangeHandler, 3, arguments);
    }
    Value* computed = computeChange(compute, item);
    ValueRef hold(computed != item ? computed : nullptr);
    Value* arguments[3] = {this, computed, index};
    return handlerAllows(itemChangeHandler, 3, arguments);
}

bool VunObjectValue::OnDelete() { return true; }
