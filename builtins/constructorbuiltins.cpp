// The constructors of the scalar and object classes.
#include "builtins/constructorbuiltins.h"

#include "base/vunmessages.h"
#include "base/vunstringvector.h"
#include "values/callframe.h"
#include "values/classtable.h"
#include "values/intvalues.h"
#include "values/linkvalue.h"
#include "values/miscobjects.h"
#include "values/nullvalues.h"
#include "values/preferencevalue.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"
#include "values/userclassvalues.h"
#include "values/valuecontext.h"
#include "values/valuemakers.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"
#include "values/wordvalues.h"

namespace {

// The one argument of a conversion, read through a variable; null after
// the wrong-arguments report when the call has another count.
Value* soleArgument(int n, Value** arguments, Interpreter* I) {
    Value* source = nullptr;
    // The report is made here, so a caller that gets null must only return null and not report
    // again.
    if (n != 1 || !gefuar(0, arguments, n, I, "_", &source)) return wrarer("");
    return source;
}

// The null result has the return type of a built-in, so a caller can report and leave in one
// statement.
Value* indexOutOfRange(int index, int count) {
    vun_wrer("index %d out of range [1:%d]\n", index, count);
    return nullptr;
}

}  // namespace

Value* fGlobalVariable(int, Value**, Interpreter*) { return new GlobalVariableValue(); }

Value* fLocalVariable(int, Value**, Interpreter*) {
    return new LocalVariableValue(VunString(""), -1, -1);
}

Value* fRange(int, Value**, Interpreter*) { return new RangeValue(1, 1); }

Value* fValue(int, Value**, Interpreter*) { return new Value(VTUnknown, kOrdinaryFlags); }

Value* fNull(int, Value**, Interpreter*) { return new NULLValue(VTUnknown); }

Value* fRWord(int, Value**, Interpreter*) { return new RWordValue(VunString(""), 0); }

Value* fChar(int n, Value** arguments, Interpreter* I) {
    int code = 0;
    // Without an argument the code stays 0, so the call gives the character with code 0.
    if (n != 0 && !gefuar(0, arguments, n, I, "i", &code)) return wrarer("");
    // Only the low eight bits count: 321 gives 65 and -1 gives 255.
    return new CharValue(code & 0xFF);
}

Value* fLink(int n, Value** arguments, Interpreter*) {
    if (n != 1 || arguments == nullptr || arguments[0] == nullptr) return wrarer("");
    // The argument is taken as passed and not read through gefuar, so a variable is itself the
    // target of the link and not the value it holds at the moment. This is also why null must be
    // tested by hand above.
    auto* link = new LinkValue(arguments[0]);
    link->setFlag(kFlagInterceptStore);
    return link;
}

Value* fFolder(int n, Value** arguments, Interpreter* I) {
    Value* source = soleArgument(n, arguments, I);
    return source == nullptr ? nullptr : source->asFolderValue(I);
}

Value* fInteger(int n, Value** arguments, Interpreter* I) {
    if (n == 0) return valueContext(I)->intResult(0);
    Value* source = soleArgument(n, arguments, I);
    return source == nullptr ? nullptr : source->asIntValue(I);
}

Value* fInteger_s_i(int n, Value** arguments, Interpreter* I) {
    VunString text;
    // Base 10 holds when the script gives no second argument.
    int base = 10;
    if (!gefuar(0, arguments, n, I, "si", &text, &base)) return wrarer("");
    // Spaces at both ends are removed first, so that " 42 " reads like "42".
    text.trimLeadingSpaces();
    text.trimTrailingSpaces();
    bool error = false;
    const int value = Atoi(text.cs(), base, error);
    if (error) {
        wrin("can not convert the string to integer\n");
        // A text that is no number gives the script a null of class integer, which it can test,
        // whereas wrong arguments return a null pointer.
        return makeTypedNull(VTInteger);
    }
    return valueContext(I)->intResult(value);
}

Value* fBigInteger(int n, Value** arguments, Interpreter* I) {
    if (n == 0) return new BigIntValue(0L);
    Value* source = soleArgument(n, arguments, I);
    return source == nullptr ? nullptr : source->asBigIntValue(I);
}

Value* fReal(int n, Value** arguments, Interpreter* I) {
    if (n == 0) return new (I) FastRealValue(0.0, I);
    Value* source = soleArgument(n, arguments, I);
    return source == nullptr ? nullptr : source->asRealValue(I);
}

Value* fString_(int n, Value** arguments, Interpreter* I) {
    if (n == 0) return new StringValue("");
    Value* source = soleArgument(n, arguments, I);
    if (source == nullptr) return nullptr;
    const VType type = source->type();
    // Only integers and reals go on to the format set for their class; all other kinds use their
    // own string conversion.
    if (type != VTInteger && type != VTReal) return source->asStringValue(I);
    const char* format = getPtrToClassFormat(type, I);
    return new StringValue(source->asString(format, nullptr));
}

Value* fClass(int n, Value** arguments, Interpreter* I) {
    VunString name;
    if (!gefuar(0, arguments, n, I, "s", &name)) return wrarer("");
    ClassValue** classes = valueContext(I)->classTable();
    // Without a class table there is nothing to search or to add to, and the call ends without a
    // message.
    if (classes == nullptr) return nullptr;
    // An empty name is not looked up but makes a new user class, which gets the table itself. Any
    // other name must already be known, and the class object itself is returned.
    if (name.length() == 0) return UserClassValue::create(name, nullptr, classes);
    ClassValue* cls = classByName(classes, name.cs());
    if (cls == nullptr) {
        vun_wrer("unknown class '%s'\n", name.cs());
        return nullptr;
    }
    return cls;
}

Value* fBlob(int n, Value** arguments, Interpreter* I) {
    if (n == 0) return new StringValue("");
    Value* source = soleArgument(n, arguments, I);
    if (source == nullptr) return nullptr;
    // A string gets a new object with the same text, so the result is never the argument itself.
    if (source->type() == VTString)
        return new StringValue(static_cast<StringValue*>(source)->text());
    Value* text = source->asStringValue(I);
    // A failed conversion becomes a null of class blob, so the script gets a value and not an
    // aborted call.
    if (text == nullptr) return makeTypedNull(VTBlob);
    return text;
}

Value* fPreference(int n, Value** arguments, Interpreter* I) {
    if (n == 0) return new PreferenceValue(VunStringVector(), 0, kOrdinaryFlags, nullptr);
    Value* source = soleArgument(n, arguments, I);
    if (source == nullptr) return nullptr;
    // There is no conversion from other kinds here. The copy below keeps the new preference apart
    // from the given one.
    if (source->type() != VTPreference) return wrarer("");
    return source->makeCopy();
}

Value* fPreference_pi(int n, Value** arguments, Interpreter* I) {
    Value* given = nullptr;
    int choice = 0;
    if (n != 2 || !gefuar(0, arguments, n, I, "pu", &given, &choice)) return wrarer("");
    // The code "p" admits a preference or an instance of one. An instance is unwrapped to its
    // preference, so the new instance refers to the preference and not to another instance.
    PreferenceValue* preference = given->isPreferenceInstance()
                                      ? static_cast<PreferenceInstanceValue*>(given)->preference()
                                      : static_cast<PreferenceValue*>(given);
    const int count = preference->choiceCount();
    // Scripts count choices from 1 and the objects from 0. With three choices, 1 to 3 are stored
    // as 0 to 2, while 0 and 4 are reported.
    if (choice < 1 || choice > count) return indexOutOfRange(choice, count);
    return new PreferenceInstanceValue(preference, choice - 1, kOrdinaryFlags);
}

Value* fPreference_si(int n, Value** arguments, Interpreter* I) {
    VunString text;
    int choice = 0;
    if (n != 2 || !gefuar(0, arguments, n, I, "su", &text, &choice)) return wrarer("");
    // A choice below 1, including the default 0, selects the first: 0 and 1 both give index 0, and
    // 2 gives index 1.
    return new PreferenceValue(text.cs(), choice < 1 ? 0 : choice - 1, kOrdinaryFlags, nullptr);
}

Value* fPreference_ss(int n, Value** arguments, Interpreter* I) {
    int choice = 0;
    // The last argument is the choice and all before it are names, so it is read first from
    // position n - 1. For ("a", "b", 2), `count` is 2 and the stored index is 1.
    if (n < 2 || !gefuar(n - 1, arguments, n, I, "i", &choice)) return wrarer("");
    const int count = n - 1;
    VunStringVector names(count);
    // Each name is read alone: passing k + 1 as the argument count makes position k the last one
    // gefuar sees, so the single code "s" is not set against the arguments that follow.
    for (int k = 0; k < count; ++k)
        if (!gefuar(k, arguments, k + 1, I, "s", &names[k])) return wrarer("");
    // The range is tested after the names are read, so a name of the wrong kind is reported before
    // a bad choice.
    if (choice < 1 || choice > count) return indexOutOfRange(choice, count);
    return new PreferenceValue(names, choice - 1, kOrdinaryFlags, nullptr);
}
