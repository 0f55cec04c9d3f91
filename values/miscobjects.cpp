// The range value.
#include "values/miscobjects.h"

#include "values/intvalues.h"

VunString RangeValue::Type(int) { return "range"; }

VunString RangeValue::FullType() { return "range"; }

Value* RangeValue::makeCopy() { return new RangeValue(start_, end_); }

int RangeValue::size(int, int) {
    if (end_ < start_) return 0;
    // Wide arithmetic: a range over the whole 32-bit span has no int size.
    long n = static_cast<long>(end_) - start_ + 1;
    return n > 2147483647L ? 2147483647 : static_cast<int>(n);
}

VunString RangeValue::asString(const char*, const char*) {
    return itoa(start_) + ":" + itoa(end_);
}

Value* RangeValue::asIntValue(Interpreter*) { return new IntValue(size(0, -1)); }

bool RangeValue::showExtraInList() { return true; }
