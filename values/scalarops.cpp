// Helpers shared by the scalar value classes.
#include "values/scalarops.h"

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

Value* repeatedText(const VunString& text, long n) {
    unsigned long times =
        n < 0 ? 0UL - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
    unsigned long bytes = static_cast<unsigned long>(text.length()) * times;
    if (text.length() > 0 && (times > INT_MAX || bytes > INT_MAX)) return nullptr;
    int count = static_cast<int>(times > INT_MAX ? 0 : times);
    VunString source = n < 0 ? text.reversed() : text;
    // The text first: when it runs out of memory no value has been made.
    const VunString repeated = source.times(count);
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
