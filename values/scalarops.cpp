// Helpers shared by the scalar value classes.
#include "values/scalarops.h"

#include "base/exceptions.h"
#include "base/memlimits.h"
#include "base/memmanager.h"
#include "base/vunmessages.h"
#include "values/stringvalues.h"

#include <climits>
#include <new>

Value* refuseDivisionByZero() {
    vun_wrer("Division by zero\n");
    return nullptr;
}

Value* refuseDivisionByZeroInPlace() {
    vun_wrer("division by zero\n");
    return nullptr;
}

Value* copyAttlist(Value* from, Value* to) {
    if (from->attlist() == nullptr) return to;
    // The root's own attribute access, whatever a class does with names:
    // the existing list with one reference for this function.
    ValueRef list = ValueRef::adopt(from->Value::at("attlist"));
    to->Value::set_at("attlist", list->makeCopy());
    return to;
}

VunString repeatedString(const VunString& text, long n) {
    const unsigned long times =
        n < 0 ? 0UL - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
    const auto length = static_cast<unsigned long>(text.length());
    if (length == 0 || times == 0) return text.times(0);
    // A string's bytes and its end mark fit a 32-bit length.
    constexpr unsigned long kMostBytes = INT_MAX - 1UL;
    if (times > kMostBytes / length) throw EOutOfMemory();
    const unsigned long bytes = times * length;
    needBlock(static_cast<int64_t>(bytes) + 1, 1);
    return (n < 0 ? text.reversed() : text).times(static_cast<int>(times));
}

Value* repeatedText(const VunString& text, long n) {
    // The text first: when it runs out of memory no value has been made.
    const VunString repeated = repeatedString(text, n);
    return new StringValue(repeated);
}

void* takePoolBlock(Interpreter* I, PoolMember pool) {
    void* block = (valueContext(I)->*pool)->getmem();
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void givePoolBlock(Interpreter* I, PoolMember pool, void* block) {
    (valueContext(I)->*pool)->freemem(block);
}

const VunString& stringOperand(const Value* v) {
    return static_cast<const StringValue*>(v)->text();
}
