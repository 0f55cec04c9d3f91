// The date value: parts, arithmetic, comparisons, text and packet; the
// pooled dates of an interpreter.
#include "arrays/datevalues.h"

#include <climits>
#include <cstring>

#include "base/hooks.h"
#include "base/vunmessages.h"
#include "values/intvalues.h"
#include "values/packetbytes.h"
#include "values/preferencevalue.h"
#include "values/scalarops.h"
#include "values/stringvalues.h"
#include "values/valuecontext.h"
#include "values/valuemakers.h"
#include "values/vunobjects.h"

namespace {

// The order is a contract: the name at index k - 1 belongs to part k in partOf, name2index and
// setIndValue. Parts 1 to 6 are stored in the date and can be assigned; 7 to 9 are computed from
// it and can only be read.
const char* const kPartNames[9] = {"day", "month",   "year",     "hour",   "min",
                                   "sec", "dayYear", "weekYear", "dayWeek"};
constexpr const char* kDefaultDateFormat = "%MM/%DD/%Y";

// The value of part `k` (1 to 9) of `d`.
int partOf(const Tdatetime& d, int k) {
    // Part 8 is the number of whole sevens in the day of the year, so day 45 gives 45 / 7 = 6. The
    // default branch answers for any other `k` too, which is why At checks the range 1 to 9 before
    // calling.
    switch (k) {
    case 1: return d.day;
    case 2: return d.month;
    case 3: return d.year;
    case 4: return d.hour;
    case 5: return d.minute;
    case 6: return d.second;
    case 7: return day_of_the_year(d);
    case 8: return day_of_the_year(d) / 7;
    default: return day_of_the_week(d) + 1;
    }
}

// The shell's current date format, or the start-up format without a shell.
VunString currentFormatText(const Tdatetime& d) {
    int count = 0;
    const VunHooks& hooks = vunHooks();
    // The hook is optional and fills `count` itself. A missing hook and a null answer are treated
    // alike: both fall through to the built-in format below.
    const void* items = hooks.shellDateFormats != nullptr
                            ? hooks.shellDateFormats(Current_Interpreter, &count)
                            : nullptr;
    if (items != nullptr)
        return date_to_string(d, static_cast<const TDateFormatItem*>(items), count);
    TDateFormatItem parsed[kMaxDateFormatItems];
    parse_date_format(parsed, count, kDefaultDateFormat);
    return date_to_string(d, parsed, count);
}

// The unit of date arithmetic: the current choice of `date.options.part`
// in the running interpreter's object table, read at each operation
// (choice i of "year|month|day|hour|min|sec" is unit 6 - i); days when
// there is no such preference.
int currentUnit() {
    ValueContext* context = valueContext(Current_Interpreter);
    if (context == nullptr || context->objects == nullptr) return kDateDay;
    const int unit =
        dateUnitOfChoice(preferenceChoice(context->objects->atVar("date.options.part")));
    // A unit of 0 means the preference gave no usable choice, so it falls back to days like a
    // missing object table does.
    return unit != 0 ? unit : kDateDay;
}

// Moves `date` by `n` units; false after the message when the result's
// year is not one a date holds.
bool moveDate(Tdatetime& date, int unit, long n) {
    if (addDate(date, unit, n)) return true;
    vun_wrer("Invalid args for DateAdd\n");
    return false;
}

// `date` moved back `n` units; -n of the least integer does not fit.
bool moveBack(Tdatetime& date, int unit, long n) {
    // Negating LONG_MIN would overflow, so the move is split: LONG_MAX units and then one more. In
    // 8 bits the same trick turns -(-128) into 127 + 1. The second step runs only when the first
    // succeeds.
    if (n == LONG_MIN) return moveDate(date, unit, LONG_MAX) && moveDate(date, unit, 1);
    return moveDate(date, unit, -n);
}

bool isInteger(const Value* v) { return v != nullptr && v->type() == VTInteger; }

long integerOf(Value* v) { return integerOperand(v); }

Value* refuseAdd() {
    vun_wrer("Wrong argument to add\n");
    return nullptr;
}

Value* refuseSub() {
    vun_wrer("Wrong argument to sub\n");
    return nullptr;
}

}  // namespace

MemoryManager& DateList() {
    // Being local to the function, the pool is built at the first call, so code running during
    // static initialization can already use it.
    static MemoryManager pool(500, sizeof(DateValue), MemoryManager::Link::InObject);
    return pool;
}

DateValue::DateValue(const Tdatetime& date, unsigned flags) : Value(VTDate, flags), date_(date) {}

// All parts are zero, which is no calendar date: day and month start at 1. The parts are expected
// to be filled in afterwards, as from_bin_packet does.
DateValue::DateValue(unsigned flags) : Value(VTDate, flags), date_{0, 0, 0, 0, 0, 0} {}

Value* DateValue::makeCopy() { return copyAttlist(this, new DateValue(date_)); }
Value* DateValue::makeEmpty() { return new DateValue(); }

int DateValue::name2index(const char* name, int) {
    // The match is exact and case-sensitive, and the result is 1-based to suit partOf: "month"
    // gives 2.
    for (int k = 0; k < 9; ++k)
        if (std::strcmp(name, kPartNames[k]) == 0) return k + 1;
    return -1;
}

Value* DateValue::At(Value* index, Interpreter*) {
    // An index that is neither integer nor string leaves `k` at -1 and so ends in the null answer
    // below, as an unknown name does.
    int k = -1;
    if (index->type() == VTInteger) {
        k = static_cast<int>(integerOperand(index));
    } else if (index->type() == VTString) {
        const VunString& name = static_cast<StringValue*>(index)->text();
        // The attribute list must be caught before the part names, since name2index does not know
        // it and would answer -1.
        if (std::strcmp(name.cs(), "attlist") == 0) return Value::at("attlist");
        k = name2index(name.cs(), -1);
    }
    if (k < 1 || k > 9) return nullptr;
    // The part is handed out as a separate integer with one reference for the caller; changing it
    // later does not touch the date.
    Value* part = new IntValue(partOf(date_, k));
    part->addRef();
    return part;
}

bool DateValue::setIndValue(Value* index, Value* v, Interpreter* I) {
    if (index->type() != VTString) return false;
    int k = name2index(static_cast<StringValue*>(index)->text().cs(), -1);
    // The computed parts 7 to 9 and unknown names are left to the base class, because there is no
    // field here to store them in.
    if (k < 1 || k > 6) return Value::setIndValue(index, v, I);
    if (v->type() != VTInteger) return false;
    const long wide = integerOperand(v);
    if (k == 3 && (wide < INT_MIN || wide > INT_MAX)) {
        // A year the date cannot hold is refused, not cut to 32 bits.
        vun_wrer("Invalid args for DateAdd\n");
        return false;
    }
    const int n = static_cast<int>(wide);
    auto low = static_cast<unsigned char>(n);
    switch (k) {
    case 1: date_.day = low; break;
    case 2: date_.month = low; break;
    case 3: date_.year = n; break;
    case 4: date_.hour = low; break;
    case 5: date_.minute = low; break;
    default: date_.second = low; break;
    }
    return true;
}

// `cmp` receives the sign of this date against `x`, so each operator below supplies just its test
// against zero. An operand that is no date has no order and gives null, whereas eq answers false
// for it.
template <class Cmp>
Value* DateValue::compareWith(Value* x, Cmp cmp) {
    if (x->type() != VTDate) return nullptr;
    return sharedLogical(cmp(cmp_dates(date_, static_cast<DateValue*>(x)->date_)));
}

Value* DateValue::eq(Value* x) {
    if (x->type() != VTDate) return sharedLogical(false);
    return sharedLogical(cmp_dates(date_, static_cast<DateValue*>(x)->date_) == 0);
}
Value* DateValue::gte(Value* x) {
    return compareWith(x, [](int c) { return c >= 0; });
}
Value* DateValue::lse(Value* x) {
    return compareWith(x, [](int c) { return c <= 0; });
}
Value* DateValue::ls(Value* x) {
    return compareWith(x, [](int c) { return c < 0; });
}
Value* DateValue::gt(Value* x) {
    return compareWith(x, [](int c) { return c > 0; });
}

Value* DateValue::add(Value* x) {
    if (!isInteger(x)) return refuseAdd();
    // The move is made on a copy, so this date stays as it was even when the move is refused.
    Tdatetime moved = date_;
    if (!moveDate(moved, currentUnit(), integerOf(x))) return nullptr;
    return newFastDate(Current_Interpreter, moved);
}

Value* DateValue::sub(Value* x) {
    if (x != nullptr && x->type() == VTDate) {
        // Subtracting a date gives a count in the current unit, so the same two dates yield
        // another number once the preference changes.
        const long difference = dates_diff(static_cast<DateValue*>(x)->date_, date_, currentUnit());
        // A difference outside 32 bits cannot go through the int cast below and takes the wider
        // integer form instead.
        if (difference < INT_MIN || difference > INT_MAX) return makeWholeValue(difference);
        return newFastInt(Current_Interpreter, static_cast<int>(difference));
    }
    if (!isInteger(x)) return refuseSub();
    Tdatetime moved = date_;
    if (!moveBack(moved, currentUnit(), integerOf(x))) return nullptr;
    return new DateValue(moved);
}

Value* DateValue::addAssign(Value* x, Interpreter*) {
    if (!isInteger(x)) return refuseAdd();
    // Unlike add, this changes the date in place and returns the object itself with no reference
    // added.
    if (!moveDate(date_, currentUnit(), integerOf(x))) return nullptr;
    return this;
}

Value* DateValue::subAssign(Value* x, Interpreter*) {
    if (!isInteger(x)) return refuseSub();
    if (!moveBack(date_, currentUnit(), integerOf(x))) return nullptr;
    return this;
}

Value* DateValue::inc(Interpreter*) {
    // The step is one current unit, not necessarily a day: with the preference on month, an
    // increment moves by a month.
    if (!moveDate(date_, currentUnit(), 1)) return nullptr;
    return this;
}

VunString DateValue::asString(const char* format, const char*) {
    if (format == nullptr || *format == '\0') return currentFormatText(date_);
    TDateFormatItem items[kMaxDateFormatItems];
    int count = 0;
    parse_date_format(items, count, format);
    return date_to_string(date_, items, count);
}

Value* DateValue::asStringValue(Interpreter*) {
    return makeStringValue(asString(nullptr, nullptr));
}

// 2 bytes type, 2 subtype, 5 one-byte parts and 4 for the year make 13. This must stay in step
// with get_as_packet and from_bin_packet.
int DateValue::get_packet_size() { return 13; }

void DateValue::get_as_packet(char* out) {
    putPacket16(out, type());
    putPacket16(out + 2, subtype());
    // The year is left out of the byte run because it needs 32 bits; it follows at offset 9.
    const unsigned char parts[5] = {date_.day, date_.month, date_.hour, date_.minute, date_.second};
    std::memcpy(out + 4, parts, 5);
    putPacket32(out + 9, date_.year);
}

int DateValue::from_bin_packet(char* in, int left, int, int) {
    PacketReader r(in, left);
    // These 9 bytes are the 4 of type and subtype plus the five parts, hence the parts start at
    // u[4]. The pointer may be used only after the ok() check below.
    const auto* u = reinterpret_cast<const unsigned char*>(r.take(9));
    int year = r.get32();
    // Checking before the first assignment means a packet that is too short returns 0 and leaves
    // the date unchanged.
    if (!r.ok()) return 0;
    date_.day = u[4];
    date_.month = u[5];
    date_.hour = u[6];
    date_.minute = u[7];
    date_.second = u[8];
    date_.year = year;
    return r.used();
}

bool DateValue::isBinWritable() { return true; }
bool DateValue::showExtraInList() { return true; }

// ---- FastDateValue ----

void* FastDateValue::operator new(std::size_t, Interpreter* I) {
    return takePoolBlock(I, &ValueContext::datePool);
}

// The language calls this form only when a constructor throws after the matching operator new, so
// that the block returns to its pool. Ordinary deletion goes through the overload below.
void FastDateValue::operator delete(void* p, Interpreter* I) {
    givePoolBlock(I, &ValueContext::datePool, p);
}

// A destroying delete is entered with the object still alive, which is what allows `interp_` to be
// read here. The destructor does not run by itself beforehand, so destroyIntoPool has to end the
// object as well as return its block.
void FastDateValue::operator delete(FastDateValue* p, std::destroying_delete_t) {
    destroyIntoPool(p, p->interp_, &ValueContext::datePool);
}

// The copy is taken from the pool of the same interpreter, whichever interpreter is current at the
// time.
Value* FastDateValue::makeCopy() {
    return copyAttlist(this, new (interp_) FastDateValue(date_, interp_));
}

Value* FastDateValue::makeEmpty() { return new (interp_) FastDateValue(interp_, kOrdinaryFlags); }

DateValue* newFastDate(Interpreter* I, const Tdatetime& date) {
    ValueContext* context = valueContext(I);
    // Without a context or a date pool there is nothing to take a block from, so an ordinary heap
    // date is made. Callers can treat both results alike, as each kind is deleted in its own way.
    if (context == nullptr || context->datePool == nullptr) return new DateValue(date);
    return new (I) FastDateValue(date, I);
}
