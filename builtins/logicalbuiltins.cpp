// Constructors of logical values and logical arrays.
#include "builtins/logicalbuiltins.h"

#include "arrays/larrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "values/callframe.h"
#include "values/logvalues.h"
#include "values/regexpstringvalues.h"
#include "values/stringvalues.h"

namespace {

// A logical array of one element per bin mask, `bins` bits each.
LarrayValue* binMasks(const double* values, int count, double min, double max, int bins) {
    // The narrowing to short loses nothing, because both callers test the bin count with
    // usableBinCount first, which caps it at 0x7fff.
    auto* result = new LarrayValue(static_cast<short>(bins));
    for (int i = 0; i < count; ++i) {
        VunBitSet bits(bins, 0);
        bits.qSetBit(binOfValue(values[i], min, max, bins));
        result->appendElement(bits);
    }
    return result;
}

// The bin count the bin masks accept: 1 up to the most bits an element of
// a logical array can count.
bool usableBinCount(int bins) { return bins >= 1 && bins <= 0x7fff; }

}  // namespace

int binOfValue(double x, double min, double max, int bins) {
    // Written as a negated comparison so that a NaN, which compares false with everything, also
    // lands in bin 0 instead of reaching the search.
    if (!(x > min)) return 0;
    if (!(x < max)) return bins - 1;
    const double width = (max - min) / bins;
    // With min 0, max 10 and 5 bins the width is 2. An x of 4 lies in both [2, 4] and [4, 6], and
    // the ascending search returns 1, the lower of the two.
    for (int k = 0; k < bins; ++k) {
        if (x >= min + k * width && x <= min + (k + 1) * width) return k;
    }
    return bins - 1;  // rounding left x just past the last computed bound
}

Value* fLogical(int n, Value** arguments, Interpreter* I) {
    if (n == 0) return new LogicalValue(1, 1);
    Value* source = nullptr;
    if (n != 1 || !gefuar(0, arguments, n, I, "_", &source)) return wrarer("");
    return source->asLogicalValue(I);
}

Value* fLogical_ii(int n, Value** arguments, Interpreter* I) {
    int value = 0;
    int bits = 0;
    if (!gefuar(0, arguments, n, I, "iu", &value, &bits)) return wrarer("");
    if (bits <= LogicalValue::kMaxBits) {
        // Shifting a 32-bit one by 32 is undefined, so the full width gets its own mask. For 5
        // bits the mask is 31, and a value of 37 is stored as 5.
        const unsigned mask = bits == 32 ? ~0u : (1u << bits) - 1u;
        return new LogicalValue(static_cast<int>(static_cast<unsigned>(value) & mask),
                                static_cast<short>(bits));
    }
    auto* set = new VunBitSet(bits, 0);
    set->setIntAt(0, static_cast<unsigned>(value), 32);
    return new LarrayValue(set, 1);
}

Value* fLogical_s(int n, Value** arguments, Interpreter* I) {
    VunString text;
    if (!gefuar(0, arguments, n, I, "s", &text)) return wrarer("");
    if (text.length() > LogicalValue::kMaxBits) return new LarrayValue(text, 1);
    return new LogicalValue(text, kOrdinaryFlags);
}

Value* fLogical_rrri(int n, Value** arguments, Interpreter* I) {
    double x = 0;
    double min = 0;
    double max = 0;
    int bins = 0;
    // The bin count is tested after the extraction because gefuar is what fills it in. Later code
    // divides by it and narrows it to short.
    if (!gefuar(0, arguments, n, I, "rrru", &x, &min, &max, &bins) || !usableBinCount(bins))
        return wrarer("");
    return binMasks(&x, 1, min, max, bins);
}

Value* fLogical_Rrri(int n, Value** arguments, Interpreter* I) {
    Value* reals = nullptr;
    double min = 0;
    double max = 0;
    int bins = 0;
    if (!gefuar(0, arguments, n, I, "Rrru", &reals, &min, &max, &bins) || !usableBinCount(bins))
        return wrarer("");
    // The cast relies on the letter "R" having accepted the argument. The storage is borrowed by
    // reference, not copied.
    const Array<double>& values = static_cast<RarrayValue*>(reals)->storage();
    return binMasks(values.data, values.size, min, max, bins);
}

Value* fLarray(int n, Value** arguments, Interpreter* I) {
    if (n == 0) return new LarrayValue(0, 0, 1);
    int count = 0;
    int bits = 1;
    Value* second = nullptr;
    // The letter "_" takes a value of whatever type, so the type test decides this form. For
    // larray(5, 3) the second value is no logical and the call goes on to the "uu" form below.
    if (n == 2 && gefuar(0, arguments, n, I, "u_", &count, &second) &&
        second->type() == VTLogical) {
        return new LarrayValue(count, static_cast<LogicalValue*>(second));
    }
    if ((n == 1 && gefuar(0, arguments, n, I, "u", &count)) ||
        (n == 2 && gefuar(0, arguments, n, I, "uu", &count, &bits))) {
        // The element width is kept as a short, hence the upper limit. With one argument `bits`
        // still has its initial 1.
        if (bits > 0 && bits <= 0x7fff) return new LarrayValue(count, 0, static_cast<short>(bits));
        return wrarer("");
    }
    Value* source = nullptr;
    if (n != 1 || !gefuar(0, arguments, n, I, "_", &source)) return wrarer("");
    // A blob is also of string type but is not read as mask text. It goes through the general
    // conversion below.
    if (source->type() == VTString && source->subtype() != kSubtypeBlob)
        return new LarrayValue(static_cast<StringValue*>(source)->text(), 1);
    return source->asLarrayValue(I);
}
