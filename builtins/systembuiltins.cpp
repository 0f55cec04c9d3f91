// The system built-ins: time, environment, shell commands, version, "$"
// substitution, help, raised errors, value identifiers and date parts.
#include "builtins/systembuiltins.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "arrays/collectionvalues.h"
#include "arrays/arrayhelpers.h"
#include "base/date_misc.h"
#include "arrays/datevalues.h"
#include "base/vunsignal.h"
#include "base/hooks.h"
#include "base/misc.h"
#include "base/vunmessages.h"
#include "values/callframe.h"
#include "values/functionvalues.h"
#include "values/intvalues.h"
#include "values/preferencevalue.h"
#include "values/stringvalues.h"
#include "values/valuecontext.h"
#include "values/valueids.h"
#include "values/valuemakers.h"
#include "values/values.h"

namespace {

// The difference is taken from the wall clock, which can be set back while the program runs. With
// a start of 1000 and a clock now at 990 the span would be -10, and 0 is answered instead.
long secondsSinceStart() {
    const long seconds = static_cast<long>(std::time(nullptr) - time_start_vun);
    return seconds < 0 ? 0 : seconds;
}

// Runs `text` through the expandText hook; `singleQuote` says whether "$" names inside single
// quotes are expanded too (fUnix passes false, fEval true). Without a hook the text comes back
// unchanged, a null one still null, while the hook is handed "" for a null text.
VunString expanded(const VunString& text, bool singleQuote, Interpreter* I) {
    const VunHooks& hooks = vunHooks();
    if (hooks.expandText == nullptr) return text;
    return hooks.expandText(text.isNull() ? "" : text.cs(), singleQuote, I);
}

// Sets the process environment from `text`, "name=value"; a text without
// "=" removes the variable it names, as putenv does. The C library keeps
// the copies setenv makes for as long as the process, so that nothing is
// lost when the variable is set again or removed (a copy handed to putenv
// was, once the environment let go of it).
Value* putEnvironment(const VunString& text) {
    const std::string whole = text.isNull() ? std::string() : std::string(text.cs());
    // The first "=" divides name from value, so "A=b=c" sets A to "b=c", and "A=" sets A to the
    // empty text rather than removing it.
    const size_t equals = whole.find('=');
    const int status = equals == std::string::npos
                           ? unsetenv(whole.c_str())
                           : setenv(whole.substr(0, equals).c_str(), whole.c_str() + equals + 1, 1);
    // An empty name makes both C calls fail, so a null text, an empty one and "=x" all answer
    // false.
    return sharedLogical(status == 0);
}

bool isDate(Value* v) { return v != nullptr && v->type() == VTDate; }

// The cast is unchecked, so isDate must have accepted `v` first. The reference points into the
// value and holds only while that value lives.
const Tdatetime& dateOf(Value* v) { return static_cast<DateValue*>(v)->date(); }

}  // namespace

Value* fTime(int n, Value** arguments, Interpreter* I) {
    if (!gefuar(0, arguments, n, I, "")) return wrarer("");
    return makeIntValue(static_cast<int>(secondsSinceStart()));
}

Value* fTimeS(int n, Value** arguments, Interpreter* I) {
    // The word is read only so that the call form matches; its number has no effect on the result.
    int word = 0;
    if (!gefuar(0, arguments, n, I, "w", &word)) return wrarer("");
    char text[32];
    return makeStringValue(VunString(convert_time_to_string(text, secondsSinceStart())));
}

Value* fGetenv(int n, Value** arguments, Interpreter* I) {
    VunString name;
    if (!gefuar(0, arguments, n, I, "s", &name)) return wrarer("");
    // A variable set to the empty text still gives a pointer here, so it is told apart from an
    // unset one, for which getenv answers null.
    const char* value = std::getenv(name.isNull() ? "" : name.cs());
    return makeStringValue(value != nullptr ? VunString(value) : VunString());
}

Value* fExistsenv(int n, Value** arguments, Interpreter* I) {
    VunString name;
    if (!gefuar(0, arguments, n, I, "s", &name)) return wrarer("");
    return sharedLogical(std::getenv(name.isNull() ? "" : name.cs()) != nullptr);
}

Value* fPutenv(int n, Value** arguments, Interpreter* I) {
    VunString text;
    if (!gefuar(0, arguments, n, I, "s", &text)) return wrarer("");
    return putEnvironment(text);
}

Value* fPutenv_ss(int n, Value** arguments, Interpreter* I) {
    VunString name;
    Value* value = nullptr;
    if (!gefuar(0, arguments, n, I, "s_", &name, &value)) return wrarer("");
    // The joined text is divided again in putEnvironment at its first "=": name "A=B" with value
    // "c" sets A to "B=c". As an "=" is always added, this form cannot remove a variable; an empty
    // value sets it empty.
    VunString text = name.isNull() ? VunString("") : name;
    text += "=";
    text += value->asString(nullptr, nullptr);
    return putEnvironment(text);
}

Value* fUnix(int n, Value** arguments, Interpreter* I) {
    VunString text;
    int redirect = 0;
    // The letter "l" fills two integers, so both need a place, though only `redirect` is used
    // below.
    int bits = 0;
    if (!gefuar(0, arguments, n, I, "sl", &text, &redirect, &bits)) return wrarer("");
    const VunHooks& hooks = vunHooks();
    if (hooks.runCommand == nullptr) return nullptr;
    // The command is the user's own and runs as written, its "$" names
    // expanded outside single quotes.
    const VunString command = expanded(text, false, I);
    int status = 0;
    VunString output;
    // A false answer ends the call before exitCode is stored. The status itself is not tested
    // here, only passed on to the script.
    if (!hooks.runCommand(command, status, output, redirect != 0)) return nullptr;
    Value* result = makeStringValue(output);
    if (output.length() == 0) result->setFlag(kShowOnceMark);
    // The holder keeps the output string while exitCode is stored, so the early return below needs
    // no release by hand; handOver then gives the string to the caller.
    ValueRef held(result);
    if (!storeOutResult("exitCode", makeIntValue(status), I)) return nullptr;
    return handOver(held);
}

Value* fVersion(int n, Value** arguments, Interpreter* I) {
    if (!gefuar(0, arguments, n, I, "")) return wrarer("");
    ValueRef record(makeCollectionValue());
    auto* collection = static_cast<CollectionValue*>(record.get());
    const VunHooks& hooks = vunHooks();
    const VunString features = hooks.moduleWords != nullptr ? hooks.moduleWords() : VunString("");
    // The chain stops at the first entry that cannot be stored, and the whole call then fails
    // instead of answering a partial record. __DATE__ is the day this source was compiled.
    if (!collection->set_at("Number", makeIntValue(kVunMajorVersion)) ||
        !collection->set_at("Build", makeIntValue(kVunMinorVersion)) ||
        !collection->set_at("Date", makeStringValue(VunString(__DATE__))) ||
        !collection->set_at("Platform", makeStringValue(VunString("AMD64"))) ||
        !collection->set_at("Features", makeStringValue(features)))
        return nullptr;
    return handOver(record);
}

Value* fEval(int n, Value** arguments, Interpreter* I) {
    VunString text;
    if (!gefuar(0, arguments, n, I, "s", &text)) return wrarer("");
    return makeStringValue(expanded(text, true, I));
}

Value* fHelp(int n, Value** arguments, Interpreter* I) {
    Value* subject = nullptr;
    // The explicit count keeps a call without arguments from reaching subject->type() with
    // `subject` still null.
    if (n != 1 || !gefuar(0, arguments, n, I, "_", &subject)) return wrarer("");
    if (subject->type() == VTString) {
        const VunHooks& hooks = vunHooks();
        const VunString& name = static_cast<StringValue*>(subject)->text();
        // A null name, a missing hook or an unknown name leaves `subject` null. dynamic_cast turns
        // null into null, so the single test below covers these cases as well as objects of
        // another kind.
        subject = hooks.namedObject != nullptr && !name.isNull()
                      ? static_cast<Value*>(hooks.namedObject(I, name.cs()))
                      : nullptr;
    }
    auto* builtin = dynamic_cast<BuildFunctionValue*>(subject);
    if (builtin == nullptr) {
        vun_wrer("No help avaiable for this object\n");
        return nullptr;
    }
    return makeStringValue(builtin->HintString());
}

Value* fRaiseError(int n, Value** arguments, Interpreter* I) {
    Value* message = nullptr;
    if (!gefuar(0, arguments, n, I, "_", &message)) return wrarer("");
    const bool isText = message != nullptr && message->type() == VTString &&
                        !static_cast<StringValue*>(message)->text().isNull();
    // The message is an argument of "%s", not the format, so a "%" in it is printed as it stands.
    // Anything but a non-null string prints an empty line.
    vun_wrer("%s\n", isText ? static_cast<StringValue*>(message)->text().cs() : "");
    const VunHooks& hooks = vunHooks();
    // The message is written before the hook runs. The handler then answers a value, not nullptr
    // as failing handlers do, so the hook alone signals the error.
    if (hooks.raiseError != nullptr) hooks.raiseError(I);
    return untypedEmpty(I);
}

Value* fObject2ID(int n, Value** arguments, Interpreter* I) {
    Value* object = nullptr;
    if (n != 1 || !gefuar(0, arguments, n, I, "_", &object)) return wrarer("");
    return makeStringValue(valueIdOf(object));
}

Value* fID2Object(int n, Value** arguments, Interpreter* I) {
    VunString text;
    if (!gefuar(0, arguments, n, I, "s", &text)) return wrarer("");
    // The reverse of fObject2ID; a null text is looked up as "".
    Value* found = valueById(text.isNull() ? "" : text.cs());
    if (found == nullptr) {
        vun_wrer("wrong '%s' address\n", text.isNull() ? "" : text.cs());
        return nullptr;
    }
    return found;
}

Value* fDatePart(int n, Value** arguments, Interpreter* I) {
    Value* date = nullptr;
    Value* part = nullptr;
    // The reading comes first, so isDate tests a `date` that has been filled in.
    if (!gefuar(0, arguments, n, I, "_p", &date, &part) || !isDate(date)) {
        vun_wrer("Invalid args for DatePart\n");
        return nullptr;
    }
    const Tdatetime& d = dateOf(date);
    // The case numbers follow the order of the part preference's choices. fDateAdd and fDateDiff
    // send the same numbers through dateUnitOfChoice, so a change of order must be made in both
    // places. An unlisted choice gives 0, not an error.
    switch (preferenceChoice(part)) {
    case 0: return makeIntValue(d.year);
    case 1: return makeIntValue(d.month);
    case 2: return makeIntValue(d.day);
    case 3: return makeIntValue(d.hour);
    case 4: return makeIntValue(d.minute);
    case 5: return makeIntValue(d.second);
    default: return makeIntValue(0);
    }
}

Value* fDateAdd(int n, Value** arguments, Interpreter* I) {
    Value* date = nullptr;
    long amount = 0;
    Value* part = nullptr;
    if (!gefuar(0, arguments, n, I, "_ep", &date, &amount, &part) || !isDate(date)) {
        vun_wrer("Invalid args for DateAdd\n");
        return nullptr;
    }
    // addDate changes its argument in place, so it works on a copy and the caller's date stays as
    // it was.
    Tdatetime moved = dateOf(date);
    // A date whose year leaves the integer range would wrap round to a
    // wrong date.
    if (!addDate(moved, dateUnitOfChoice(preferenceChoice(part)), amount)) {
        vun_wrer("Invalid args for DateAdd\n");
        return nullptr;
    }
    return new (I) FastDateValue(moved, I);
}

Value* fDateDiff(int n, Value** arguments, Interpreter* I) {
    Value* from = nullptr;
    Value* to = nullptr;
    Value* part = nullptr;
    if (!gefuar(0, arguments, n, I, "__p", &from, &to, &part) || !isDate(from) || !isDate(to))
        return wrarer("");
    // The order of the two dates sets the sign.
    return makeWholeValue(
        dates_diff(dateOf(from), dateOf(to), dateUnitOfChoice(preferenceChoice(part))));
}
