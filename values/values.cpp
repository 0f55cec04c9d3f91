// The root class's own operations: the defaults of the virtual operations,
// attribute-list access, element compound assignments, text output, method
// names and the one-element array forms.
#include "values/values.h"

#include <climits>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "arrays/basearrayvalues.h"
#include "base/hooks.h"
#include "base/vunmessages.h"
#include "base/vunregex.h"
#include "values/classtable.h"
#include "values/intvalues.h"
#include "values/miscobjects.h"
#include "values/valueids.h"
#include "values/valuemakers.h"

// Gives a value class working behaviour before it overrides anything: an unsupported operation
// answers null, false or -1, and its caller must test for that. Other defaults are built on a few
// overridable ones, so overriding name2index, asString, asLogicalValue or makeCopy changes all the
// operations routed through them. Results follow reference counts, and the destructor and destroy
// give back the attribute list and limit how deep frees nest. Packets are written in two steps,
// size first and then bytes, and both must take the same branch. The free functions at the end
// resolve operands through the interpreter before using the virtual operations.
void (*ValueTableUnlinker)(Value* column) = unlinkTableColumn;

namespace {

constexpr const char* kAttlistName = "attlist";
constexpr RWStyle kTextStyle = static_cast<RWStyle>(2);
constexpr RWStyle kVunStyle = static_cast<RWStyle>(1);
constexpr const char* kNoBinaryForm = "Binary representation not implemented for this object\n";

// The method names of the class at `code` that match `pattern` (all when it
// is empty), in list order, without the constructor (named like the class)
// and the destructor ("~" and the class name).
std::vector<VunString> methodNames(Interpreter* I, int code, const char* pattern) {
    std::vector<VunString> names;
    const void* cls = classAt(I, code);
    const VunHooks& hooks = vunHooks();
    // Without the class or either hook there is nothing to list, so the answer is an empty list
    // and not an error; Name then makes an array of no strings from it.
    if (cls == nullptr || hooks.classMethodCount == nullptr || hooks.classMethodName == nullptr)
        return names;
    VunString own = classNameAt(I, code);
    VunString destructor = "~";
    destructor += own;
    bool all = pattern == nullptr || pattern[0] == '\0';
    int count = hooks.classMethodCount(cls);
    for (int i = 0; i < count; ++i) {
        VunString name = hooks.classMethodName(cls, i);
        if (name == own || name == destructor) continue;
        // The order of the test matters: `all` is true for a null pattern, so check_wildcard is
        // never handed one.
        if (all || check_wildcard(name.cs(), pattern)) names.push_back(name);
    }
    return names;
}

// Stores the low 16 bits of `v`, low byte first whatever the machine's byte order: 0x1234 becomes
// the bytes 34 12. Higher bits are dropped.
void put16(char* out, int v) {
    out[0] = static_cast<char>(v & 0xff);
    out[1] = static_cast<char>((v >> 8) & 0xff);
}

}  // namespace

Value::Value(unsigned flags) : flags_(flags) { initTypeWord(VTUnknown); }

Value::Value(VType type, unsigned flags) : flags_(flags) { initTypeWord(type); }

void Value::unlinkFromTable() {
    if (ValueTableUnlinker != nullptr) ValueTableUnlinker(this);
}

char Value::deferredAttlistMark = 0;

// The root class has nothing to build a list from, so the mark is replaced by null and the value
// simply has no attribute list from then on.
Value* Value::makeDeferredAttlist() {
    attlist_ = nullptr;
    return nullptr;
}

namespace {

// The frees running inside one another, and the values that wait for the
// outermost of them.
thread_local int nestedFrees = 0;
thread_local std::vector<Value*>* waitingFrees = nullptr;

}  // namespace

// Deletes the value, but lets at most kMaxNestedFrees deletions run inside one another, so that a
// long chain of values cannot exhaust the stack. With a limit L and a chain of 2L values that each
// free the next through here, the first L are deleted nested, value L+1 is queued, and the
// outermost call then deletes it and the L-1 behind it. A queued value is still allocated when
// this returns.
void Value::destroy() {
    if (nestedFrees >= kMaxNestedFrees) {
        if (waitingFrees == nullptr) waitingFrees = new std::vector<Value*>();
        waitingFrees->push_back(this);
        return;
    }
    ++nestedFrees;
    delete this;
    // Only the outermost call empties the queue. The count stays at 1 while it does, so calls made
    // from the loop see 2 or more here and only add to the queue, which the loop condition then
    // picks up.
    if (nestedFrees == 1 && waitingFrees != nullptr) {
        // Each waiting value is freed from here, one level down, so the
        // values it frees in turn may nest again up to the limit.
        while (!waitingFrees->empty()) {
            Value* next = waitingFrees->back();
            // The value leaves the queue before it is deleted, because its destructor may push
            // further values onto the same vector.
            waitingFrees->pop_back();
            delete next;
        }
    }
    --nestedFrees;
}

Value::~Value() {
    if (flags_ & kFlagHasId) forgetValueId(this);
    // A deferred list was never made: its owner freed what it kept.
    if (attlist_ != nullptr && attlist_ != deferredMark()) {
        Value* list = attlist_;
        // The member is cleared before the release, so code that runs while the list is being
        // freed cannot reach it through this value.
        attlist_ = nullptr;
        list->release();
    }
}

bool Value::isSimple() { return true; }
bool Value::ReorderByType() { return false; }
void Value::Unlink(Interpreter*) {}

VunString Value::Type(int level) { return classNameAt(nullptr, getType(level)); }

VunString Value::declaredType() { return "unknown"; }

// Joins the type names of successive levels with dots and stops at VTUnknown or at a type equal to
// the one before. Levels A, B, B give "A.B". With the default getType, level 2 is already
// VTUnknown, so the text has two names at most.
VunString Value::FullType() {
    VunString text = Type(0);
    VType previous = getType(0);
    if (previous == VTUnknown) return text;
    for (int level = 1;; ++level) {
        VType t = getType(level);
        if (t == VTUnknown || t == previous) break;
        text += ".";
        text += Type(level);
        previous = t;
    }
    return text;
}

// Answers false when there is no interpreter or no hook to ask, so such callers are treated as
// plain reads.
bool readForAssignment(Interpreter* I) {
    const VunHooks& hooks = vunHooks();
    return I != nullptr && hooks.inAssignTarget != nullptr && hooks.inAssignTarget(I);
}

// The result is a bare VTUnknown value that carries over none of this one's data, so a class with
// contents must override it. The instance-field, fast and deep copies all come through here unless
// they are overridden too.
Value* Value::makeCopy() { return new Value(kOrdinaryFlags); }
Value* Value::makeInstanceFieldCopy(ClassInstanceValue*) { return makeCopy(); }
Value* Value::makeFastCopy(Interpreter*) { return makeCopy(); }
Value* Value::makeDeepCopy() { return makeCopy(); }
bool Value::needToCopy() { return false; }
Value* Value::OfTable() { return nullptr; }
int Value::IndInTable() { return -1; }
Value* Value::makeEmpty() { return nullptr; }
bool Value::isArray() { return false; }
bool Value::isUser() { return false; }
bool Value::isVunObject() { return false; }
bool Value::isPreferenceInstance() { return false; }
bool Value::isClassInstance() { return false; }
bool Value::pushResult() { return true; }

VType Value::getType(int level) {
    if (level == 0) return type_;
    if (level == 1) return static_cast<VType>(subtype_);
    return VTUnknown;
}

int Value::name2index(const char*, int) { return -1; }
void Value::addSafePointer(Value*) { ++refCount_; }

// Deletes directly and not through destroy, so a free started here is not counted in the nesting
// limit.
void Value::delSafePointer(Value*) {
    if (--refCount_ <= 0) delete this;
}

void Value::setNull(int) {}
void Value::clearNull(int) {}
bool Value::isNull(int) { return false; }

// A plain value counts as one element, while unknown and null values count as none. nof and the
// range messages take their numbers from this.
int Value::size(int, int) { return (type_ != VTUnknown && type_ != VTNull) ? 1 : 0; }

int Value::numArgs() { return -1; }
Value* Value::at(int, Interpreter*) { return nullptr; }

// Looks up a member by name. The name "attlist" is taken before name2index is asked, and reading
// it creates an empty collection when there is none, so this read can change the value.
Value* Value::at(const char* name) {
    if (std::strcmp(name, kAttlistName) == 0) {
        if (attlist() == nullptr) {
            attlist_ = makeCollectionValue();
            attlist_->setFlags(kFlagOrdinary);
            attlist_->addRef();
        }
        // This second reference is for the caller, who must release it; the one added on creation
        // is the value's own hold.
        attlist_->addRef();
        return attlist_;
    }
    int index = name2index(name, -1);
    if (index == -1) return nullptr;
    return at(index, nullptr);
}

bool Value::set_at(int, Value*) { return false; }

// Asks name2index first, then treats "attlist" specially, but only for a collection. Any other
// value under that name, or an unknown name, ends in set_at(-1, v), which the root class refuses
// and a subclass may take as it likes.
bool Value::set_at(const char* name, Value* v) {
    int index = name2index(name, -1);
    if (index != -1) return set_at(index, v);
    if (v != nullptr && std::strcmp(name, kAttlistName) == 0 && v->type() == VTCollection) {
        // Setting the list it already has keeps the one hold it has.
        if (attlist() != v) {
            // The new list is held before the old one is released, because the old list may own
            // the only other reference to it.
            v->addRef();
            Value* old = attlist_;
            attlist_ = v;
            if (old != nullptr) old->release();
        }
        v->setFlags(kFlagOrdinary);
        return true;
    }
    return set_at(-1, v);
}

Value* Value::atCell(int, int) { return nullptr; }
bool Value::setAtCell(int, int, Value*) { return false; }

// The root class understands string indexes only, as member names. `text` must stay alive until
// at() returns, since only its characters are passed on.
Value* Value::At(Value* index, Interpreter* I) {
    (void)I;
    if (index == nullptr || index->type() != VTString) return nullptr;
    VunString text = index->asString(nullptr, nullptr);
    return at(text.cs());
}

Value* Value::At(int n, Value** indexes, Interpreter* I) {
    return n == 1 ? At(indexes[0], I) : nullptr;
}

// The caller must pass exactly n arguments, each of type Value*, because va_arg reads n-1 pointers
// after `first` with no way to check them. With n of 0 or less the variable arguments are not
// touched and the index list is empty.
Value* Value::At(Interpreter* I, int n, Value* first, ...) {
    std::vector<Value*> indexes;
    if (n > 0) {
        indexes.reserve(n);
        indexes.push_back(first);
        va_list args;
        va_start(args, first);
        for (int k = 1; k < n; ++k) indexes.push_back(va_arg(args, Value*));
        va_end(args);
    }
    return At(n, indexes.data(), I);
}

// Reads one attribute without making a list: a value that has none answers null, where
// at("attlist") would create one.
Value* Value::attlistAt(Value* index, Interpreter*) {
    if (attlist() == nullptr || index == nullptr || index->type() != VTString) return nullptr;
    VunString text = index->asString(nullptr, nullptr);
    return attlist_->at(text.cs());
}

int Value::numInd() { return 0; }
Value* Value::makeSelection(int, Value**) { return nullptr; }

bool Value::setIndValue(Value* index, Value* v, Interpreter*) {
    if (index == nullptr || index->type() != VTString) return false;
    VunString text = index->asString(nullptr, nullptr);
    return set_at(text.cs(), v);
}

bool Value::setIndValue(int n, Value** indexes, Value* v, Interpreter* I) {
    return n == 1 ? setIndValue(indexes[0], v, I) : false;
}

bool Value::deleteIndValue(Value*) { return false; }
bool Value::deleteIndValue(int, Value**) { return false; }
Value* Value::headerAt(Value*) { return nullptr; }
bool Value::headerSetAt(Value*, Value*) { return false; }
int Value::isLocalRword(const char*) { return -1; }
int Value::isOptionWord(const char*) { return -1; }
int Value::isInSearchPath(const char*, Value*&, int&, VunString*, bool) { return -1; }
bool Value::isNamedObject() { return false; }
Value* Value::getOptWord(char*) { return nullptr; }
Value* Value::getOptWord(int) { return nullptr; }
Value* Value::getLocalValue(const char*, Interpreter*, bool) { return nullptr; }
const char* Value::nameAt(int) { return nullptr; }
bool Value::replaceWith(Value*) { return false; }
int Value::compare(int, int, int, int, int) { return 1; }
void Value::swap(int, int, int, BaseArrayValue*) {}
Value* Value::length() { return nullptr; }

// Counts through the virtual size, so a container that overrides size gets the right count here
// without overriding nof.
Value* Value::nof(Value*) { return makeIntValue(size(0, -1)); }

Value* Value::Name(const char* pattern, bool, Interpreter* I) {
    std::vector<VunString> names = methodNames(I, type_, pattern);
    return makeStringArrayValue(names.data(), static_cast<int>(names.size()));
}

VunString Value::obj_name(bool) { return ""; }

Value* Value::asArray() {
    Value* array = makeArrayValue(type_);
    // A named object's copy is the object itself with a reference added,
    // any other copy a new value with none: the array takes its own.
    Value* copy = makeCopy();
    const ValueRef held = copy == this ? ValueRef::adopt(copy) : ValueRef(copy);
    array->Insert(copy, "", -1, false);
    return array;
}

int Value::Insert(Value*, const char*, int, bool) { return -1; }
// Answers the value itself with no reference added. Callers such as del_at compare the result with
// the original to learn whether they got a new value to drop.
Value* Value::getValue(Interpreter*) { return this; }
bool Value::setValue(Value*, Interpreter*) { return false; }
bool Value::Delete(int, int, int) { return false; }
Value* Value::make_query() { return nullptr; }
bool Value::writeDB(int) { return false; }
Value* Value::eq(Value*) { return nullptr; }
Value* Value::neq(Value*) { return nullptr; }
Value* Value::gte(Value*) { return nullptr; }
Value* Value::lse(Value*) { return nullptr; }
Value* Value::ls(Value*) { return nullptr; }
Value* Value::gt(Value*) { return nullptr; }
Value* Value::add(Value*) { return nullptr; }
Value* Value::sub(Value*) { return nullptr; }
Value* Value::mul(Value*) { return nullptr; }
Value* Value::div(Value*) { return nullptr; }

// Converts this value to a logical one and lets that do the work, dropping the temporary only
// after the result is made. The logical class must therefore override land itself: with this
// default it would convert to another logical and never end. The same holds for lor.
Value* Value::land(Value* x) {
    Value* logical = asLogicalValue(nullptr);
    if (logical == nullptr) return nullptr;
    Value* r = logical->land(x);
    dropTemporary(logical, r);
    return r;
}

Value* Value::shift_left(Value*) { return nullptr; }
Value* Value::shift_right(Value*) { return nullptr; }
Value* Value::bit_and(Value* x) { return land(x); }
Value* Value::bit_or(Value* x) { return lor(x); }
Value* Value::in(Value*) { return nullptr; }

// Tests `x` against the names of all methods of this class, the empty pattern matching each of
// them. `hold` keeps the list alive until the search has answered and then frees it.
Value* Value::in_name(Value* x) {
    Value* list = Name("", false, nullptr);
    if (list == nullptr) return nullptr;
    ValueRef hold(list);
    return list->in(x);
}

Value* Value::join(Value*, int, CollectionValue*, Interpreter*, bool) { return nullptr; }

Value* Value::lor(Value* x) {
    Value* logical = asLogicalValue(nullptr);
    if (logical == nullptr) return nullptr;
    Value* r = logical->lor(x);
    dropTemporary(logical, r);
    return r;
}

// Two values of the same type make an array of that type, and others a collection: an integer with
// an integer gives an array, an integer with a string a collection. A null `x` takes the
// collection branch. This value goes in first, so the order of the operands is kept.
Value* Value::append(Value* x) {
    Value* pair =
        (x != nullptr && x->type() == type_) ? makeArrayValue(type_) : makeCollectionValue();
    pair->Insert(this, "", -1, false);
    pair->Insert(x, "", -1, false);
    return pair;
}

Value* Value::appendCol(Value*, const char*, const char*) { return nullptr; }
Value* Value::match(Value*) { return nullptr; }
Value* Value::nmatch(Value*) { return nullptr; }
Value* Value::power(Value*) { return nullptr; }
// The underscored forms serve the case where this value is the right operand. Those for add, mul,
// and, or swap the operands, which gives the same result; subtraction, division and power depend
// on the order and answer null, so a class must supply its own. `x` must not be null.
Value* Value::_add(Value* x) { return x->add(this); }
Value* Value::_sub(Value*) { return nullptr; }
Value* Value::_mul(Value* x) { return x->mul(this); }
Value* Value::_div(Value*) { return nullptr; }
Value* Value::_and(Value* x) { return x->land(this); }
Value* Value::_or(Value* x) { return x->lor(this); }
Value* Value::_power(Value*) { return nullptr; }
Value* Value::neg() { return nullptr; }
Value* Value::nnot() { return nullptr; }
Value* Value::bit_nnot() { return nnot(); }
Value* Value::addAssign(Value*, Interpreter*) { return nullptr; }
Value* Value::subAssign(Value*, Interpreter*) { return nullptr; }
Value* Value::mulAssign(Value*, Interpreter*) { return nullptr; }
Value* Value::divAssign(Value*, Interpreter*) { return nullptr; }
Value* Value::andAssign(Value*, Interpreter*) { return nullptr; }
Value* Value::orAssign(Value*, Interpreter*) { return nullptr; }
Value* Value::matchAssign(Value*, Interpreter*) { return nullptr; }
Value* Value::bit_andAssign(Value* x, Interpreter* I) { return andAssign(x, I); }
Value* Value::bit_orAssign(Value* x, Interpreter* I) { return orAssign(x, I); }
Value* Value::appendAssign(Value*, bool, Interpreter*) { return nullptr; }
Value* Value::appendAssignCol(Value*, const char*, const char*, Interpreter*) { return nullptr; }

// The element comes with one reference for us, which is given back whether
// or not the in-place operation answered (keeping it on a refusal would leak
// the element).
template <class Op>
Value* Value::assignOnElement(Value* index, Interpreter* I, Op op) {
    Value* element = At(index, I);
    if (element == nullptr) return nullptr;
    Value* r = op(element);
    element->release();
    // `r` may be the element that was just released, so it is only compared with null and never
    // read. Success answers the container, which is the value the assignment was made on.
    return r != nullptr ? this : nullptr;
}

Value* Value::addAssignInd(Value* x, Value* index, Interpreter* I) {
    return assignOnElement(index, I, [&](Value* e) { return e->addAssign(x, I); });
}
Value* Value::subAssignInd(Value* x, Value* index, Interpreter* I) {
    return assignOnElement(index, I, [&](Value* e) { return e->subAssign(x, I); });
}
Value* Value::mulAssignInd(Value* x, Value* index, Interpreter* I) {
    return assignOnElement(index, I, [&](Value* e) { return e->mulAssign(x, I); });
}
Value* Value::divAssignInd(Value* x, Value* index, Interpreter* I) {
    return assignOnElement(index, I, [&](Value* e) { return e->divAssign(x, I); });
}
Value* Value::andAssignInd(Value* x, Value* index, Interpreter* I) {
    return assignOnElement(index, I, [&](Value* e) { return e->andAssign(x, I); });
}
Value* Value::orAssignInd(Value* x, Value* index, Interpreter* I) {
    return assignOnElement(index, I, [&](Value* e) { return e->orAssign(x, I); });
}
Value* Value::appendAssignInd(Value* x, Value* index, Interpreter* I) {
    // The interpreter goes no further than this: the element's append learns only whether there is
    // one, through the flag, and gets null in its place. An override of appendAssign cannot count
    // on having it here.
    return assignOnElement(index, I,
                           [&](Value* e) { return e->appendAssign(x, I != nullptr, nullptr); });
}

Value* Value::resolve_pointer(Interpreter*) { return nullptr; }
Value* Value::getFirstItem(Interpreter*) { return nullptr; }
Value* Value::getNextItem(Interpreter*) { return nullptr; }
Value* Value::getCurrentItem(Interpreter*) { return nullptr; }
int Value::getCurrentIndex() { return 0; }
// Level 0 is this value's own loop. The root class knows of no enclosing loops, so any other level
// gives -1, and outerLoopItem gives null.
int Value::outerLoopIndex(int levelsOut) { return levelsOut == 0 ? getCurrentIndex() : -1; }
Value* Value::outerLoopItem(int levelsOut, Interpreter* I) {
    return levelsOut == 0 ? getCurrentItem(I) : nullptr;
}
void Value::upLevel() {}
Value* Value::inc(Interpreter*) { return nullptr; }
Value* Value::run(int, Value**, Interpreter*) { return nullptr; }
Value* Value::initInstance(int, Value**, Interpreter*, Value*) { return nullptr; }

// The fixed-argument forms pack their arguments into a local array and call the general run. The
// array is gone when the call returns, so an override may keep the values, with references of its
// own, but not the `args` pointer.
Value* Value::run(Value* a, Interpreter* I) {
    Value* args[] = {a};
    return run(1, args, I);
}
Value* Value::run(Value* a, Value* b, Interpreter* I) {
    Value* args[] = {a, b};
    return run(2, args, I);
}
Value* Value::run(Value* a, Value* b, Value* c, Interpreter* I) {
    Value* args[] = {a, b, c};
    return run(3, args, I);
}
Value* Value::run(Value* a, Value* b, Value* c, Value* d, Interpreter* I) {
    Value* args[] = {a, b, c, d};
    return run(4, args, I);
}

Value* Value::runRemoteCommand(char*) { return nullptr; }
Value* Value::ForEach(Value*, Interpreter*) { return nullptr; }
Value* Value::ForEachDeep(Value* x, Interpreter* I) { return ForEach(x, I); }
Value* Value::Each(Value*, Interpreter*) { return nullptr; }
Value* Value::Filter(Value*, Interpreter*) { return nullptr; }
Value* Value::Collect(Value*, Interpreter*) { return nullptr; }
VunString Value::asString(const char*, const char*) { return ""; }
VunString Value::asPrintString(const char* a, const char* b) { return asString(a, b); }
VunString Value::objInfo() { return ""; }
RWStyle Value::default_style() { return kTextStyle; }
RWStyle Value::default_write_style() { return kTextStyle; }
VunString Value::get_text_file_ext(int) { return ""; }
VunString Value::asShortString(char* format) { return asString(format, nullptr); }

// Uses the format set for the class, if there is one; an empty format is passed as null so that
// asString applies its own default.
void Value::print() {
    VunString format = classFormatAt(nullptr, type_);
    VunString text = asString(format.isEmpty() ? nullptr : format.cs(), nullptr);
    if (text.length() > 0) vunOutWrite(text.cs(), text.length());
}

// Builds the text that show and write send out. With a header, prefix "p", name "x" and body "3"
// give "p x\n3\n"; a null name leaves just the space after the prefix. In kVunStyle the header is
// left out even when it is asked for, and no newline is added.
VunString Value::writeText(const char* name, const char* format, const char* format2, bool header,
                           RWStyle style) {
    if (style == kVunStyle || !header) return asString(format, format2);
    VunString text = getTypePrefix();
    text += " ";
    text += name != nullptr ? name : "";
    text += "\n";
    text += asString(format, format2);
    text += "\n";
    return text;
}

void Value::show(const char* name, const char* format, const char* format2, bool header) {
    const VunHooks& hooks = vunHooks();
    // The session's stream is preferred when a hook supplies one. Otherwise the same text goes
    // straight to the standard output routine, so a program without a session still shows values.
    void* stream = hooks.sessionStream != nullptr ? hooks.sessionStream() : nullptr;
    if (stream != nullptr) {
        write(*static_cast<VunOut*>(stream), name, format, format2, header, default_style());
        return;
    }
    VunString text = writeText(name, format, format2, header, default_style());
    if (text.length() > 0) vunOutWrite(text.cs(), text.length());
}

// Without a stream hook `out` is ignored and the bytes go to the general output.
void writeToStream(VunOut& out, const char* bytes, int n) {
    const VunHooks& hooks = vunHooks();
    if (hooks.streamWrite != nullptr)
        hooks.streamWrite(&out, bytes, n);
    else
        vunOutWrite(bytes, static_cast<size_t>(n));
}

bool Value::write(VunOut& out, const char* name, const char* format, const char* format2,
                  bool header, RWStyle style) {
    VunString text = writeText(name, format, format2, header, style);
    // An empty text counts as written, and the stream is not touched.
    if (text.length() == 0) return true;
    writeToStream(out, text.cs(), text.length());
    return true;
}

VunString Value::HintString() { return ""; }
VunString Value::getTypePrefix() { return ""; }

Value* Value::asStringValue(Interpreter*) {
    if (type_ == VTString) return makeCopy();
    return makeStringValue(asString(nullptr, nullptr));
}

Value* Value::asPointerValue(Interpreter*) { return nullptr; }

// Any known type that is not logical converts to the shared false, so a class whose values can
// count as true must override this. Null means no conversion, and land and lor pass it on as their
// own answer.
Value* Value::asLogicalValue(Interpreter*) {
    if (type_ == VTLogical) return makeCopy();
    if (type_ == VTUnknown) return nullptr;
    return sharedLogical(false);
}

Value* Value::asSmartLogicalValue(Interpreter* I) { return asLogicalValue(I); }
Value* Value::asArrayValue_(Interpreter* I) { return asArrayValue(I, VTUnknown); }

// The requested element type wins over the value's own: an integer asked for VTReal goes to
// asRarrayValue, while VTUnknown leaves it with asIarrayValue. A value that is already an array is
// only copied, and `element` is not looked at.
Value* Value::asArrayValue(Interpreter*, VType element) {
    if (type_ == VTArray) return makeCopy();
    switch (element != VTUnknown ? element : type_) {
    case VTReal: return asRarrayValue(nullptr);
    case VTString: return asSarrayValue(nullptr);
    case VTInteger: return asIarrayValue(nullptr);
    default: return asArray();
    }
}

Value* Value::asEmptyArray() { return makeArrayValue(VTNull); }
Value* Value::asClassInstanceValue(UserClassValue*, Interpreter*) { return nullptr; }
Value* Value::asDBTableValue(char*, Interpreter*) { return nullptr; }
VunString Value::asSQLString() { return asString(nullptr, nullptr); }

// The four bytes are the two 16-bit fields get_as_packet writes, so the two must change together,
// along with the count in from_bin_packet. For any other type 0 means no packet form.
int Value::get_packet_size() { return type_ == VTUnknown ? 4 : 0; }

void Value::get_as_packet(char* out) {
    if (type_ != VTUnknown) {
        vun_wrer("%s", kNoBinaryForm);
        return;
    }
    // `out` needs room for four bytes: a zero field in the first two and the subtype in the last
    // two. The subtype is cut to 16 bits.
    put16(out, 0);
    put16(out + 2, subtype_);
}

int Value::get_packet_size_str(VunString&) { return get_packet_size(); }

// The answer is the number of bytes used up, 4 as written by get_as_packet; 0 tells the caller
// that reading failed, after the message.
int Value::from_bin_packet(char*, int, int, int) {
    if (type_ == VTUnknown) return 4;
    vun_wrer("%s", kNoBinaryForm);
    return 0;
}

bool Value::fromText(Interpreter*, VunIn&, VunString&, const char*, bool, RWStyle, bool) {
    vun_wrer("fromText not implemented\n");
    return false;
}

bool Value::fromTextReg(Interpreter* I, VunIn& in, VunString& error, const char* name, bool flag,
                        RWStyle style, bool flag2) {
    return fromText(I, in, error, name, flag, style, flag2);
}

bool Value::fromString(const VunString& text, VunString* error) {
    const VunHooks& hooks = vunHooks();
    if (hooks.readValueText == nullptr) return false;
    // The hook takes its error text by reference, so a caller who passes null gets a throwaway
    // string to collect it.
    VunString scratch("");
    return hooks.readValueText(this, text, error != nullptr ? *error : scratch);
}

VunString Value::getDefFileName() { return ""; }
VunString Value::getDefName() { return ""; }

// Prints the message and answers false, so a failing operation can return this call directly. An
// index of -1 stands for "no number to show" and gets the shorter text; a size of 3 gives the
// range [1:3].
bool Value::rangeError(int index, bool) {
    if (index == -1)
        vun_wrer("index out of range [1:%d]\n", size(0, -1));
    else
        vun_wrer("index %d out of range [1:%d]\n", index, size(0, -1));
    return false;
}

bool Value::isBinWritable() { return false; }
bool Value::isTextWritable() { return false; }
void Value::showing(bool) {}
bool Value::showExtraInList() { return false; }
bool Value::OnChange(Value*, void*) { return true; }
bool Value::OnItemChange(Value*, Value*, void*) { return true; }
bool Value::OnDelete() { return true; }

// The attribute forms pass the work to the attribute list as an element assignment, and the list's
// answer is returned as it is. The value must already have a list, since the pointer is used
// without a test.
Value* Value::addAssignAtt(Value* x, Value* index, Interpreter* I) {
    return attlist()->addAssignInd(x, index, I);
}
Value* Value::subAssignAtt(Value* x, Value* index, Interpreter* I) {
    return attlist()->subAssignInd(x, index, I);
}
Value* Value::mulAssignAtt(Value* x, Value* index, Interpreter* I) {
    return attlist()->mulAssignInd(x, index, I);
}
Value* Value::divAssignAtt(Value* x, Value* index, Interpreter* I) {
    return attlist()->divAssignInd(x, index, I);
}
Value* Value::andAssignAtt(Value* x, Value* index, Interpreter* I) {
    return attlist()->andAssignInd(x, index, I);
}
Value* Value::orAssignAtt(Value* x, Value* index, Interpreter* I) {
    return attlist()->orAssignInd(x, index, I);
}
Value* Value::appendAssignAtt(Value* x, Value* index, Interpreter* I) {
    return attlist()->appendAssignInd(x, index, I);
}

// One leading byte tells whether a list follows, so a value without attributes takes 1 byte and a
// list of 20 bytes gives 21. get_attlist_as_packet tests the same condition, and the list must not
// change between the two calls or the buffer size will not fit.
int Value::get_attlist_size() { return attlist() == nullptr ? 1 : 1 + attlist_->get_packet_size(); }

void Value::get_attlist_as_packet(char* out) {
    if (attlist() == nullptr) {
        out[0] = 0;
        return;
    }
    out[0] = 1;
    attlist_->get_as_packet(out + 1);
}

namespace {

// What a deletion by index acts on: the value `container` stands for; a
// selection itself, which deletes from its own container (its value is a
// copy of the selected data).
Value* deletionTarget(Value* container, Interpreter* I) {
    if (container->type() == VTSelection) return container;
    Value* target = container->getValue(I);
    // A container that resolves to nothing is used itself, so the deletion still reaches its own
    // deleteIndValue, which can refuse it.
    return target != nullptr ? target : container;
}

}  // namespace

bool del_at(Value* container, Value* index, Interpreter* I) {
    // A selection index is handed on as it is: the container deletes the
    // elements it selects (its value would be the selected data, which the
    // container would misread as positions). Any other index resolves to a
    // new value, dropped afterwards.
    Value* resolved[] = {index->type() == VTSelection ? index : index->getValue(I)};
    if (resolved[0] == nullptr) return false;
    // Only a value made by getValue is held here. When the index resolved to itself it belongs to
    // the caller, and holding null leaves its count alone.
    ValueRef held(resolved[0] != index ? resolved[0] : nullptr);
    return deletionTarget(container, I)->deleteIndValue(1, resolved);
}

// Unlike the single-index form, this hands the indexes on unresolved, so the container's
// deleteIndValue must cope with whatever they are.
bool del_at(Value* container, int n, Value** indexes, Interpreter* I) {
    return deletionTarget(container, I)->deleteIndValue(n, indexes);
}

namespace {

// A range bound as a position. One beyond 32 bits is never cut to its low
// bits: an end past every array is the last position (as a too-long range
// is clamped), a start past every array a position none reaches (the range
// is then out of range), and a bound below the 32-bit range one that
// reaches before any array's start.
int rangeBound(long v, bool isEnd) {
    // The cast back and forth shows whether the bound fits: 5 passes unchanged, but 3000000000
    // would become -1294967296, which differs. As an end it then gives kLastPosition, as a start
    // kFromEndPosition - 1, and -3000000000 gives INT_MIN either way.
    if (v == static_cast<int>(v)) return static_cast<int>(v);
    if (v < 0) return INT_MIN;
    return isEnd ? kLastPosition : kFromEndPosition - 1;
}

}  // namespace

// Answers null unless both bounds resolve to integers; no message is printed, so reporting is left
// to the caller.
RangeValue* make_range(Value* from, Value* to, Interpreter* I) {
    if (from == nullptr || to == nullptr) return nullptr;
    // A bound that is a selection resolves into data made for this test
    // alone, or into nothing.
    const ResolvedOperand a(from, I);
    const ResolvedOperand b(to, I);
    if (!a || !b || a->type() != VTInteger || b->type() != VTInteger) return nullptr;
    // The bounds are read out as plain numbers while `a` and `b` are alive, so the range does not
    // depend on the resolved operands that go away on return.
    return new RangeValue(rangeBound(integerOperand(a.get()), false),
                          rangeBound(integerOperand(b.get()), true));
}
