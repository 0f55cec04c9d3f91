// The constructor of "date", the date forms of "string" and the change
// function of the date options.
#include "builtins/datebuiltins.h"

#include <cstring>

#include "arrays/arrayhelpers.h"
#include "arrays/collectionvalues.h"
#include "arrays/datevalues.h"
#include "base/hooks.h"
#include "base/vunmessages.h"
#include "values/callframe.h"
#include "values/stringvalues.h"
#include "values/valuemakers.h"

namespace {

// The local word "standard" of the "string" constructor.
constexpr int kStandardWord = 490;

// Each element of the array `source` as a date, in a new array of element
// type date; null after a message when one cannot be added.
Value* datesOfElements(Value* source, Interpreter* I) {
    ValueRef result(new ArrayValue(VTDate));
    const int count = source->size(0, -1);
    for (int k = 1; k <= count; ++k) {
        ValueRef element = ValueRef::adopt(source->at(k, I));
        // A missing element becomes a null date instead of being left out, so each date keeps the
        // position of its source element.
        ValueRef date(element ? element->asDateValue(I) : makeTypedNull(VTDate));
        // One failure ends the whole conversion: the message gives the 1-based number and the
        // dates gathered so far are dropped with the reference.
        if (!date || result->appendAssign(date.get(), false, I) == nullptr) {
            vun_wrer("can not add element number '%d'", k);
            return nullptr;
        }
    }
    return handOver(result);
}

// The format is parsed afresh on each call into a fixed local array. The cast is unchecked, so the
// caller must have matched the value as a date, as fString_ds does with "d".
VunString formatted(Value* date, const char* format) {
    TDateFormatItem items[kMaxDateFormatItems];
    int count = 0;
    parse_date_format(items, count, format);
    return date_to_string(static_cast<DateValue*>(date)->date(), items, count);
}

}  // namespace

Value* fDate(int n, Value** arguments, Interpreter* I) {
    if (n == 0) {
        Tdatetime now{};
        get_system_date_time(now);
        return new DateValue(now);
    }
    Value* source = nullptr;
    if (n != 1 || !gefuar(0, arguments, n, I, "_", &source)) return wrarer("");
    // An array is converted element by element; any other value converts itself.
    if (source->isArray()) return datesOfElements(source, I);
    return source->asDateValue(I);
}

Value* fString_ds(int n, Value** arguments, Interpreter* I) {
    Value* date = nullptr;
    VunString format;
    int word = 0;
    // The text pattern is tried first, and only when it fails is the second argument read as a
    // word.
    if (gefuar(0, arguments, n, I, "ds", &date, &format))
        return makeStringValue(formatted(date, format.cs()));
    if (!gefuar(0, arguments, n, I, "dw", &date, &word)) return wrarer("");
    // The standard word adds the time of day; any other word gives the date alone.
    return makeStringValue(
        formatted(date, word == kStandardWord ? "%Y-%MM-%DD %HH:%UU:%SS" : "%Y-%MM-%DD"));
}

Value* fDateClassItemChange(int n, Value** arguments, Interpreter* I) {
    // The third argument names the changed item and the second holds its new value. Items other
    // than "format" are accepted unchecked.
    if (n < 3 || arguments[2] == nullptr || arguments[2]->type() != VTString ||
        std::strcmp(static_cast<StringValue*>(arguments[2])->text().cs(), "format") != 0)
        return sharedLogical(true);
    Value* format = nullptr;
    if (arguments[1] == nullptr || !gefuar(1, arguments, 2, I, "_", &format) ||
        format->type() != VTString) {
        vun_wrer("date.format should be of type string\n");
        return sharedLogical(false);
    }
    // The hook is optional: without it the new format is still accepted, just not passed on.
    const VunHooks& hooks = vunHooks();
    if (hooks.setShellDateFormat != nullptr)
        hooks.setShellDateFormat(I, static_cast<StringValue*>(format)->text().cs());
    return sharedLogical(true);
}

Value* fDateOptionsItemChange(int n, Value** arguments, Interpreter* I) {
    // The arguments go on unchanged, so the options follow the same rule for "format" as the
    // class.
    return fDateClassItemChange(n, arguments, I);
}
