// Logical values: the shared true and false, bit masks of up to 32 bits with
// bitwise and logical operations, bit access by position, counting, joining
// and the conversions to numbers, text and logical arrays.
#include "values/logvalues.h"

#include "base/vunbitset.h"
#include "base/vunmessages.h"
#include "values/classtable.h"
#include "values/miscobjects.h"
#include "values/realvalues.h"
#include "values/scalarops.h"
#include "values/stringvalues.h"

#include <cstdlib>
#include <cstring>

Value* LogicalValues[2] = {nullptr, nullptr};

// A filled slot is skipped, so a repeated call keeps the objects that other code may already hold.
// Until the first call both slots are null.
void InitLogicalValues() {
    for (int truth = 0; truth < 2; ++truth) {
        if (LogicalValues[truth] != nullptr) continue;
        Value* shared = new LogicalValue(truth, 1, kFlagOrdinary);
        shared->setRefCount(1);  // held by the array: no release destroys it
        LogicalValues[truth] = shared;
    }
}

namespace {

bool isLogical(const Value* v) { return v->type() == VTLogical; }

// An unchecked cast: callers test `isLogical` first.
const LogicalValue* asLogical(const Value* v) { return static_cast<const LogicalValue*>(v); }

// The shared value of `truth` with one reference added, as indexing hands
// out its results.
Value* heldShared(bool truth) {
    Value* v = sharedLogical(truth);
    v->addRef();
    return v;
}

// The counterpart of `heldShared` for a fresh value: both add a reference, so the caller of `At`
// releases its result in the same way whichever of the two it got.
Value* heldNew(Value* v) {
    v->addRef();
    return v;
}

// Answers false so that `setIndValue` can report and fail in one statement; the methods that
// return a value ignore it and answer null.
bool reportPosition(int position, int count) {
    vun_wrer("index %i out of range [1:%d]\n", position, count);
    return false;
}

// The number of set bits of `bits`, a byte at a time.
int setBitCount(unsigned bits) {
    int n = 0;
    for (int i = 0; i < 4; ++i) n += lookup_char_nbits[(bits >> (8 * i)) & 0xFFu];
    return n;
}

// The element at 1-based position `k` of the container `array` as an
// integer, through its generic indexing.
long elementAsInteger(Value* array, int k) {
    // `at` hands out a held element, so the reference is adopted here and given back on return. A
    // missing element or one of another type counts as 0, which as a position is out of range and
    // as a bit is clear.
    ValueRef item = ValueRef::adopt(array->at(k, nullptr));
    if (!item || (item->type() != VTInteger && item->type() != VTLogical)) return 0;
    return integerOperand(item.get());
}

}  // namespace

// ---- construction and text ---------------------------------------------------

LogicalValue::LogicalValue(int bits, short count, unsigned flags)
    : IntValue(bits, flags, VTLogical), count_(count) {}

LogicalValue::LogicalValue(const VunString& text, unsigned flags)
    : IntValue(0, flags, VTLogical), count_(0) {
    update(text);
}

// Both out of line on purpose: the compiler cannot tell that every block
// freed by the one came from the other.
__attribute__((noinline)) void* LogicalValue::operator new(std::size_t size) {
    // These replace the `IntList` pool operators of `IntValue`: the block comes from malloc and
    // must go back through free, so the two have to be changed together.
    void* p = std::malloc(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

__attribute__((noinline)) void LogicalValue::operator delete(void* p) { std::free(p); }

void LogicalValue::update(const VunString& text) {
    // The fields are reset before the early return, so reading an empty text leaves a value of
    // zero bits and nothing of the earlier contents.
    setType(VTLogical);
    value_ = 0;
    count_ = 0;
    // A null or empty text holds no bits: the reader needs at least one byte.
    if (text.length() == 0) return;
    // The words must be recognised before the digits are read: any character other than '0' sets a
    // bit, so "no" would otherwise become two set bits.
    if (std::strcmp(text.cs(), "yes") == 0 || std::strcmp(text.cs(), "no") == 0) {
        count_ = 1;
        value_ = text[0] == 'y' ? 1 : 0;
        return;
    }
    int n = text.length();
    if (text[n - 1] == 'L') --n;
    // Only the first 32 digits are kept; the rest of a longer text is ignored.
    count_ = static_cast<short>(n < kMaxBits ? n : kMaxBits);
    unsigned bits = 0;
    for (int i = 0; i < count_; ++i) {
        // The first digit becomes the highest bit. For "101L" the count is 3, digit 0 sets bit 2
        // and digit 2 sets bit 0, giving 5.
        if (text[i] != '0') bits |= 1u << (count_ - 1 - i);
    }
    value_ = static_cast<int>(bits);
}

VunString LogicalValue::asString(const char*, const char*) {
    // One bit is written as a word, other widths as digits with a closing L; `update` reads both
    // forms back. A value of zero bits gives "L", which reads back as zero bits.
    if (count_ == 1) return value_ != 0 ? "yes" : "no";
    VunString text("");
    for (int p = 1; p <= count_; ++p) text.append(bitAt(p) ? '1' : '0');
    text.append('L');
    return text;
}

VunString LogicalValue::objInfo() { return VunString("(") + itoa(count_) + " bits)"; }
VunString LogicalValue::getDefName() { return "l_out"; }
VunString LogicalValue::getDefFileName() { return "logical"; }
VunString LogicalValue::getTypePrefix() { return "#>l"; }
bool LogicalValue::isTextWritable() { return true; }
bool LogicalValue::showExtraInList() { return true; }

// ---- helpers -------------------------------------------------------------------

unsigned LogicalValue::maskedBits() const {
    // Shifting by 32 is undefined for a 32-bit number, so the full width is answered without
    // building a mask.
    if (count_ >= kMaxBits) return static_cast<unsigned>(value_);
    if (count_ <= 0) return 0;
    return static_cast<unsigned>(value_) & ((1u << count_) - 1u);
}

// The result keeps this value's width, whatever the width of the other operand was.
Value* LogicalValue::withBits(unsigned bits) const {
    return new LogicalValue(static_cast<int>(bits), count_);
}

// Position p goes to index p - 1 of the set. The `extra` places after the own bits are for the
// caller to fill, as `add` does with its second operand.
VunBitSet* LogicalValue::positionBits(int extra) const {
    int n = count_ > 0 ? count_ : 0;
    auto* bits = new VunBitSet(n + extra);
    for (int p = 1; p <= n; ++p) {
        if (bitAt(p)) bits->qSetBit(p - 1);
    }
    return bits;
}

// ---- bitwise and logical operations ----------------------------------------------

Value* LogicalValue::match(Value* x) {
    if (!isLogical(x)) return nullptr;
    int other = asLogical(x)->bits();
    // True when each bit set in `x` is also set here. With 101 here, 100 matches (4 & 5 is 4) and
    // 010 does not (2 & 5 is 0); an operand without set bits matches everything.
    return sharedLogical((other & value_) == other);
}

Value* LogicalValue::nmatch(Value* x) {
    Value* m = match(x);
    if (m == nullptr) return nullptr;
    // `match` answers one of the two shared values, so comparing addresses is enough to negate it.
    // Null, for an operand that is not logical, is passed on before that.
    return sharedLogical(m == sharedLogical(false));
}

Value* LogicalValue::nnot() { return sharedLogical(value_ == 0); }

Value* LogicalValue::bit_nnot() {
    if (count_ == 1) return nnot();
    // Without the mask the complement would also set the bits above the width: 101 has mask 7, so
    // the result is 010 instead of a number with 29 further ones. Width 32 is handled apart
    // because a shift by 32 is undefined.
    unsigned mask = count_ >= kMaxBits ? ~0u : count_ <= 0 ? 0u : (1u << count_) - 1u;
    return withBits(~static_cast<unsigned>(value_) & mask);
}

Value* LogicalValue::bit_and(Value* x) {
    if (!isLogical(x)) return nullptr;
    return withBits(static_cast<unsigned>(value_ & asLogical(x)->bits()));
}

Value* LogicalValue::bit_or(Value* x) {
    if (!isLogical(x)) return nullptr;
    return withBits(static_cast<unsigned>(value_ | asLogical(x)->bits()));
}

Value* LogicalValue::shift_left(Value* x) {
    if (!isIntegerValue(x)) return nullptr;
    // Only the low five bits of the distance count, which keeps the shift defined: 33 shifts by 1,
    // and 32 leaves the bits as they are.
    unsigned n = static_cast<unsigned>(integerOperand(x)) & 31u;
    return withBits(static_cast<unsigned>(value_) << n);
}

Value* LogicalValue::shift_right(Value* x) {
    if (!isIntegerValue(x)) return nullptr;
    unsigned n = static_cast<unsigned>(integerOperand(x)) & 31u;
    // When bit 31 is set, `value_` is negative and ones move in from the left; otherwise zeros do.
    return withBits(static_cast<unsigned>(value_ >> n));  // arithmetic
}

Value* LogicalValue::land(Value* x) {
    // An integer operand or a value of one bit asks for truth and gets a shared yes or no; two
    // logicals with a wider left side are combined bit by bit below.
    if (isIntegerValue(x) || (isLogical(x) && count_ <= 1))
        return sharedLogical(value_ != 0 && operandTruth(x));
    if (isLogical(x)) return withBits(static_cast<unsigned>(value_ & asLogical(x)->bits()));
    ValueRef logical(x->asLogicalValue(nullptr));
    // This test also ends the recursion: the second call gets a logical operand, which the
    // branches above answer without converting again.
    if (!logical || !isLogical(logical.get())) return nullptr;
    return land(logical.get());
}

Value* LogicalValue::lor(Value* x) {
    if (isIntegerValue(x) || (isLogical(x) && count_ <= 1))
        return sharedLogical(value_ != 0 || operandTruth(x));
    if (isLogical(x)) return withBits(static_cast<unsigned>(value_ | asLogical(x)->bits()));
    ValueRef logical(x->asLogicalValue(nullptr));
    if (logical && isLogical(logical.get()))
        return sharedLogical(value_ != 0 || operandTruth(logical.get()));
    // The root form would ask this value's logical form, a logical value
    // again, for the same operation and never end; an operand without a
    // logical form has no answer.
    return nullptr;
}

Value* LogicalValue::andAssign(Value* x, Interpreter*) {
    if (!isLogical(x)) return nullptr;
    int other = asLogical(x)->bits();
    // A one-bit result is therefore returned and not stored, and the caller must use the answer.
    // Wider values are changed in place and keep their width.
    if (count_ == 1) return sharedLogical(value_ != 0 && other != 0);  // may be shared
    value_ &= other;
    return this;
}

Value* LogicalValue::orAssign(Value* x, Interpreter*) {
    if (!isLogical(x)) return nullptr;
    int other = asLogical(x)->bits();
    // As in `andAssign`, a one-bit value is left unchanged, since changing the shared object would
    // alter it for all its holders.
    if (count_ == 1) return sharedLogical(value_ != 0 || other != 0);
    value_ |= other;
    return this;
}

// ---- comparisons -------------------------------------------------------------------

Value* LogicalValue::eq(Value* x) {
    if (isLogical(x)) {
        const LogicalValue* other = asLogical(x);
        // The width is part of equality: "01L" and "yes" both hold the number 1 but differ.
        return sharedLogical(other->count_ == count_ && other->bits() == value_);
    }
    if (x->type() == VTUnknown) return nullptr;
    // Against another type only the type weights are compared, never the contents.
    return sharedLogical(getVTypeWeight(VTLogical) == getVTypeWeight(x->type()));
}

// Orders two logicals by their bits as signed numbers, without regard to width. Against another
// type `byWeight` decides from the type weights alone, and an operand of unknown type gives null.
template <class Cmp>
Value* LogicalValue::orderWith(Value* x, Cmp cmp, bool (*byWeight)(int self, int other)) {
    if (isLogical(x)) return sharedLogical(cmp(value_, asLogical(x)->bits()));
    if (x->type() == VTUnknown) return nullptr;
    return sharedLogical(byWeight(getVTypeWeight(VTLogical), getVTypeWeight(x->type())));
}

Value* LogicalValue::ls(Value* x) {
    return orderWith(
        x, [](int a, int b) { return a < b; }, [](int self, int other) { return self < other; });
}
Value* LogicalValue::lse(Value* x) {
    return orderWith(
        x, [](int a, int b) { return a <= b; }, [](int self, int other) { return other >= self; });
}
Value* LogicalValue::gt(Value* x) {
    return orderWith(
        x, [](int a, int b) { return a > b; }, [](int self, int other) { return other < self; });
}
Value* LogicalValue::gte(Value* x) {
    return orderWith(
        x, [](int a, int b) { return a >= b; }, [](int self, int other) { return self >= other; });
}

// ---- joining -----------------------------------------------------------------------

Value* LogicalValue::add(Value* x) {
    // Joins instead of adding numbers: the result has this value's bits first and then the
    // elements of `x`. For a value of 3 bits, element 1 of `x` lands at index 3.
    if (x->type() == VTLarray) {
        int n = x->size(0, -1);
        int own = count_ > 0 ? count_ : 0;
        VunBitSet* bits = positionBits(n);
        for (int k = 1; k <= n; ++k) {
            if (elementAsInteger(x, k) != 0) bits->qSetBit(own + k - 1);
        }
        return makeLogicalArray(bits);
    }
    // Two logicals are joined too, so yes + no is an array of two elements and not the number 1.
    // Unlike `append`, this has no limit of 32 bits in total.
    if (isLogical(x)) {
        const LogicalValue* other = asLogical(x);
        int own = count_ > 0 ? count_ : 0;
        int n = other->count_ > 0 ? other->count_ : 0;
        VunBitSet* bits = positionBits(n);
        for (int p = 1; p <= n; ++p) {
            if (other->bitAt(p)) bits->qSetBit(own + p - 1);
        }
        return makeLogicalArray(bits);
    }
    return IntValue::add(x);
}

Value* LogicalValue::append(Value* x) {
    if (!isLogical(x)) return nullptr;
    const LogicalValue* other = asLogical(x);
    int total = count_ + other->count_;
    if (total > kMaxBits) return nullptr;  // a value holds 32 bits at most
    // The own bits move up to make room for the other's: 10 joined with yes is 2 << 1 | 1, or 101.
    // When the other has 32 bits, the check above leaves this value none, so 0 loses nothing and
    // avoids an undefined shift.
    unsigned high = other->count_ >= kMaxBits ? 0u : static_cast<unsigned>(value_) << other->count_;
    return new LogicalValue(static_cast<int>(high | static_cast<unsigned>(other->bits())),
                            static_cast<short>(total));
}

Value* LogicalValue::appendAssign(Value* x, bool, Interpreter*) {
    if (!isLogical(x)) return nullptr;
    // The joined value is a new object here, so the caller must take the answer instead of relying
    // on this one having changed.
    if (count_ <= 1) return append(x);  // never changes a shared value
    const LogicalValue* other = asLogical(x);
    int total = count_ + other->count_;
    if (total > kMaxBits) return nullptr;
    unsigned high = other->count_ >= kMaxBits ? 0u : static_cast<unsigned>(value_) << other->count_;
    // Everything that can refuse comes earlier, so a refused call changes nothing. `total` and
    // `high` are also computed before either field is written, so a value can be appended to
    // itself: 10 gives 1010.
    value_ = static_cast<int>(high | static_cast<unsigned>(other->bits()));
    count_ = static_cast<short>(total);
    return this;
}

// ---- bit access --------------------------------------------------------------------

Value* LogicalValue::at(int p, Interpreter*) {
    // Out of range is answered silently with null, while `At` with an integer also prints a
    // message.
    if (p < 1 || p > count_) return nullptr;
    return heldShared(bitAt(p));
}

// Builds a value with one bit per listed position, in the listed order and with repeats allowed:
// positions 3, 1, 1 of 100 give 011. One position out of range abandons the whole result, and an
// empty list gives a value of zero bits.
Value* LogicalValue::pickPositions(Value* positions) {
    int n = positions->size(0, -1);
    if (n > kMaxBits) {
        reportPosition(n, kMaxBits);
        return nullptr;
    }
    unsigned bits = 0;
    for (int k = 1; k <= n; ++k) {
        long p = elementAsInteger(positions, k);
        if (p < 1 || p > count_) {
            reportPosition(static_cast<int>(p), count_);
            return nullptr;
        }
        if (bitAt(static_cast<int>(p))) bits |= 1u << (n - k);
    }
    return heldNew(new LogicalValue(static_cast<int>(bits), static_cast<short>(n)));
}

Value* LogicalValue::At(Value* index, Interpreter* I) {
    switch (index->type()) {
    case VTInteger: {
        long p = integerOperand(index);
        // The range is tested on the 64-bit number, before it is narrowed to int; a huge index
        // narrowed first could wrap into the valid range.
        if (p < 1 || p > count_) {
            reportPosition(static_cast<int>(p), count_);
            return nullptr;
        }
        return heldShared(bitAt(static_cast<int>(p)));
    }
    case VTIarray:
        // A list of one position answers a shared value, just as the plain integer index does.
        if (index->size(0, -1) == 1) {
            long p = elementAsInteger(index, 1);
            if (p < 1 || p > count_) {
                reportPosition(static_cast<int>(p), count_);
                return nullptr;
            }
            return heldShared(bitAt(static_cast<int>(p)));
        }
        return pickPositions(index);
    case VTRange: {
        auto* range = static_cast<RangeValue*>(index);
        // A range is clipped to the existing positions and not reported: 2 to 9 on 101 becomes 2
        // to 3 and gives 01. If nothing remains after clipping, the answer is null.
        int from = range->start() > 1 ? range->start() : 1;
        int to = range->end() < count_ ? range->end() : count_;
        if (from > to) return nullptr;
        if (from == to) return heldShared(bitAt(from));
        int n = to - from + 1;
        unsigned bits = 0;
        for (int k = 1; k <= n; ++k) {
            if (bitAt(from + k - 1)) bits |= 1u << (n - k);
        }
        return heldNew(new LogicalValue(static_cast<int>(bits), static_cast<short>(n)));
    }
    default: return Value::At(index, I);
    }
}

bool LogicalValue::setIndValue(Value* index, Value* v, Interpreter* I) {
    if (index->type() == VTInteger) {
        long p = integerOperand(index);
        if (p < 1 || p > count_) return reportPosition(static_cast<int>(p), count_);
        ValueRef logical(v->getValue(nullptr)->asLogicalValue(nullptr));
        unsigned bit = positionMask(static_cast<int>(p));
        // Compared by address, which works because `asLogicalValue` answers the shared object for
        // one bit. Anything else, including a failed conversion to null, clears the bit.
        if (logical.get() == sharedLogical(true)) {
            value_ = static_cast<int>(static_cast<unsigned>(value_) | bit);
        } else {
            value_ = static_cast<int>(static_cast<unsigned>(value_) & ~bit);
        }
        return true;
    }
    if (index->type() != VTIarray) return Value::setIndValue(index, v, I);
    int n = index->size(0, -1);
    if (!isIntegerValue(v) && !isLogical(v)) return false;
    const LogicalValue* source = isLogical(v) ? asLogical(v) : nullptr;
    // Each position takes the source bit of the same rank; a source of one
    // bit (or an integer) gives one bit for all. Checked before any change.
    bool single = source == nullptr || source->count_ == 1;
    // A wider source must have a bit for each listed position; a surplus of source bits is
    // ignored.
    if (!single && n > source->count_) return reportPosition(n, source->count_);
    for (int k = 1; k <= n; ++k) {
        long p = elementAsInteger(index, k);
        // A skipped position still uses up its source bit, since the rank is `k`. Writing 101 to
        // positions 2, 9, 1 of 000 sets 2, skips 9 and sets 1, giving 110.
        if (p < 1 || p > count_) continue;  // outside positions are skipped
        bool on = source == nullptr ? integerOperand(v) != 0
                  : single          ? source->bits() != 0
                                    : source->bitAt(k);
        unsigned bit = positionMask(static_cast<int>(p));
        unsigned bits = static_cast<unsigned>(value_);
        value_ = static_cast<int>(on ? bits | bit : bits & ~bit);
    }
    return true;
}

// ---- counting and size ---------------------------------------------------------------

Value* LogicalValue::nof(Value* x) {
    // Without an argument the width is counted, with a true one the set bits, with a false one the
    // clear bits: 101 gives 3, 2 and 1. An argument that is neither integer nor logical gives 0.
    if (x == nullptr) return new IntValue(count_);
    if (!isIntegerValue(x) && !isLogical(x)) return new IntValue(0);
    // Masked first because `value_` can hold bits above the width, for example after `shift_left`;
    // counting those could make the number of clear bits negative.
    int set = setBitCount(maskedBits());
    return new IntValue(integerOperand(x) != 0 ? set : count_ - set);
}

int LogicalValue::size(int, int) { return count_; }

// ---- refused integer operations ---------------------------------------------------------

Value* LogicalValue::mul(Value*) { return nullptr; }
// The inherited forms would treat the bits as a number and could change a shared value in place,
// so the in-place arithmetic is overridden to answer null.
Value* LogicalValue::addAssign(Value*, Interpreter*) { return nullptr; }
Value* LogicalValue::subAssign(Value*, Interpreter*) { return nullptr; }
Value* LogicalValue::mulAssign(Value*, Interpreter*) { return nullptr; }
Value* LogicalValue::divAssign(Value*, Interpreter*) { return nullptr; }
// Unlike the operations above, this answers the value itself, unchanged, instead of null.
Value* LogicalValue::inc(Interpreter*) { return this; }

// ---- conversions and copies --------------------------------------------------------------

Value* LogicalValue::asIntValue(Interpreter*) { return new IntValue(value_); }

// The bits are read as one signed 32-bit number: 101 gives 5.0, and a 32-bit value whose first bit
// is set gives a negative number.
Value* LogicalValue::asRealValue(Interpreter*) {
    return new RealValue(static_cast<double>(value_));
}

Value* LogicalValue::asBigIntValue(Interpreter*) {
    return new BigIntValue(static_cast<long>(value_));
}

Value* LogicalValue::asStringValue(Interpreter*) {
    return new StringValue(asString(nullptr, nullptr));
}

// One bit always comes back as a shared object, which lets `setIndValue` test the result by
// address. Other widths get a new value of the same width.
Value* LogicalValue::asLogicalValue(Interpreter*) {
    if (count_ == 1) return sharedLogical(value_ != 0);
    return new LogicalValue(value_, count_);
}

Value* LogicalValue::asLarrayValue(Interpreter*) { return makeLogicalArray(positionBits(0)); }

Value* LogicalValue::asArrayValue(Interpreter*, VType) { return asLarrayValue(nullptr); }

// Makes a new object even for one bit, unlike `asLogicalValue`, so the attributes handed over by
// `copyAttlist` are not attached to a shared value.
Value* LogicalValue::makeCopy() { return copyAttlist(this, new LogicalValue(value_, count_)); }

Value* LogicalValue::makeFastCopy(Interpreter*) { return makeCopy(); }

// The empty form is a fresh value of one clear bit, which reads "no"; it is neither the shared
// false nor a value of zero bits.
Value* LogicalValue::makeEmpty() { return new LogicalValue(0, 1); }
