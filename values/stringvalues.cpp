// String values: construction, copies, the pooled temporaries and the
// display text.
#include "values/stringvalues.h"

#include "base/memmanager.h"
#include "base/hooks.h"
#include "base/specialsymbols.h"
#include "base/validformat.h"
#include "values/scalarops.h"
#include "values/valuecontext.h"
#include "values/valuemakers.h"

#include <cstdio>
#include <cstring>

namespace {

// Room a formatted string has beyond its own length.
constexpr int kFormatRoom = 10240;
// The "vun" text style: a string written the way the script reads it back.
constexpr RWStyle kVunStyle = static_cast<RWStyle>(1);

}  // namespace

Value* makeStringValue(const VunString& text) { return new StringValue(text); }

StringValue::StringValue(const VunString& text, unsigned flags)
    : BaseArrayValue(VTString, flags), text_(text) {}

// The text ends at the first zero byte here; the VunString constructor can carry zero bytes.
StringValue::StringValue(const char* text, unsigned flags)
    : BaseArrayValue(VTString, flags), text_(text) {}

// Both arguments are ignored: the size is the length in bytes.
int StringValue::size(int, int) { return text_.length(); }

Value* StringValue::length() { return makeIntValue(text_.length()); }

// The class is derived from BaseArrayValue and shares its indexing, yet it answers false to code
// that asks for an array.
bool StringValue::isArray() { return false; }

Value* StringValue::makeCopy() {
    auto* copy = new StringValue(text_);
    // The constructor takes only the text, so literal_ is carried over by hand and the attributes
    // by copyAttlist. workingCopy relies on this for shared strings.
    copy->literal_ = literal_;
    return copyAttlist(this, copy);
}

Value* StringValue::makeFastCopy(Interpreter* I) {
    return copyAttlist(this, newFastString(I, text_));
}

Value* StringValue::makeEmpty() { return new StringValue(VunString("")); }

VunString StringValue::asString(const char* format, const char*) {
    // Without a format the text is returned whole, zero bytes included. With one it passes through
    // snprintf as a C string and ends at the first zero byte.
    if (format == nullptr) return text_;
    // The format is handed to snprintf as it is, so one that doesn't fit a string must be replaced
    // before that call.
    if (*format == '\0' || !validFormat(format, VTString, nullptr)) format = "%s";
    const char* bytes = text_.cs();
    // The extra room is for what the format adds, such as padding: a text of 5 bytes gets 5 +
    // 10240 + 1 = 10246.
    int room = static_cast<int>(std::strlen(bytes)) + kFormatRoom + 1;
    VunString out = VunString::reserved(room);
    int n = std::snprintf(out.chars(), static_cast<size_t>(room), format, bytes);
    if (n < 0) return VunString("");
    // snprintf returns the length it wanted, which can exceed what it wrote. With a room of 10246
    // and a result of 20000 the length becomes 10245, leaving out the terminator.
    out.qAssignLength(n < room ? n : room - 1);
    return out;
}

// Makes a new plain string even from a string, without its attributes, so callers have a temporary
// to drop.
Value* StringValue::asStringValue(Interpreter*) { return new StringValue(text_); }

bool StringValue::write(VunOut& out, const char* name, const char*, const char* format2,
                        bool header, RWStyle style) {
    if (style != kVunStyle) return Value::write(out, name, nullptr, format2, header, style);
    VunString quoted("\"");
    // The opening quote is already in quoted, and the converted text is added behind it.
    replaceSpecialSymbols(text_, quoted, false);
    quoted += "\"";
    writeToStream(out, quoted.cs(), quoted.length());
    return true;
}

VunString StringValue::getDefName() { return "s_out"; }
VunString StringValue::getDefFileName() { return "stdin"; }
VunString StringValue::getTypePrefix() { return "#>s"; }
bool StringValue::isTextWritable() { return true; }

// ---- FastStringValue ------------------------------------------------------------

void* FastStringValue::operator new(std::size_t, Interpreter* I) {
    return takePoolBlock(I, &ValueContext::stringPool);
}

void FastStringValue::operator delete(void* p, Interpreter* I) {
    // The language calls this form only when a constructor throws inside new (I), to give the
    // block back.
    givePoolBlock(I, &ValueContext::stringPool, p);
}

void FastStringValue::operator delete(FastStringValue* p, std::destroying_delete_t) {
    // A destroying delete runs while the object is still alive, so interp_ can be read to find the
    // pool. The destructor doesn't run by itself in this form; destroyIntoPool has to see to it.
    destroyIntoPool(p, p->interp_, &ValueContext::stringPool);
}

Value* FastStringValue::makeCopy() {
    // The interpreter is given twice: to operator new for the block, and to the object so that
    // delete finds the same pool. The two must agree.
    auto* copy = new (interp_) FastStringValue(text_, interp_);
    copy->setLiteralPattern(literal_);
    return copyAttlist(this, copy);
}

Value* FastStringValue::makeEmpty() {
    return new (interp_) FastStringValue(VunString(""), interp_);
}

StringValue* newFastString(Interpreter* I, const VunString& text) {
    // Without an interpreter there is no pool to draw on, so an ordinary StringValue is made.
    if (I == nullptr) return new StringValue(text);
    return new (I) FastStringValue(text, I);
}

// This and the methods below name Value explicitly, so strings get its behaviour whatever
// BaseArrayValue defines.
Value* StringValue::sub(Value* v) { return Value::sub(v); }
Value* StringValue::div(Value* v) { return Value::div(v); }
Value* StringValue::power(Value* v) { return Value::power(v); }
Value* StringValue::subAssign(Value* v, Interpreter* I) { return Value::subAssign(v, I); }
Value* StringValue::divAssign(Value* v, Interpreter* I) { return Value::divAssign(v, I); }
Value* StringValue::andAssign(Value* v, Interpreter* I) { return Value::andAssign(v, I); }
Value* StringValue::orAssign(Value* v, Interpreter* I) { return Value::orAssign(v, I); }
Value* StringValue::Filter(Value* v, Interpreter* I) { return Value::Filter(v, I); }
Value* StringValue::ForEach(Value* v, Interpreter* I) { return Value::ForEach(v, I); }
Value* StringValue::Collect(Value* v, Interpreter* I) { return Value::Collect(v, I); }
Value* StringValue::Each(Value* v, Interpreter* I) { return Value::Each(v, I); }
Value* StringValue::asCollectionValue(Interpreter* I) { return Value::asCollectionValue(I); }
