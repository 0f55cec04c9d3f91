// Script arguments and questions: GetArg, ParseArgs and Ask.
#include "builtins/argbuiltins.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "arrays/arrayhelpers.h"
#include "arrays/sarrayvalues.h"
#include "base/hooks.h"
#include "base/vtype.h"
#include "base/vunmessages.h"
#include "base/vunstring.h"
#include "base/vunts.h"
#include "containers/vunstringhash.h"
#include "values/callframe.h"
#include "values/classvalues.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"
#include "values/valuecontext.h"
#include "values/valuemakers.h"
#include "values/vunobjects.h"

namespace {

// The parsed script arguments, filled by the first GetArg that finds any
// and kept for the rest of the run. Made on first use, so that it is
// released at exit before the string pools its texts come from.
VunStringHash<VunString>& parsedArgs() {
    static VunStringHash<VunString> parsed(37);
    return parsed;
}
// Stays false while the script has no arguments beyond its own name, so a later GetArg looks
// again. Once true, changes to shell.scriptArgs no longer reach GetArg.
bool scriptArgsFilled = false;

// The script arguments: shell.scriptArgs, the script's own name first. Null
// when there is no such string array.
SarrayValue* scriptArgs(Interpreter* I) {
    ValueContext* context = valueContext(I);
    if (context == nullptr || context->objects == nullptr) return nullptr;
    Value* v = context->objects->atVar("shell.scriptArgs");
    // The type test must come before the cast, since a script variable can hold a value of another
    // kind.
    return v != nullptr && v->type() == VTSarray ? static_cast<SarrayValue*>(v) : nullptr;
}

// `text` without the blanks around it, for reading numbers.
VunString trimmed(const VunString& text) {
    // Blanks and tabs alone are dropped. For "  12 " from stops at 2 and to at 4, giving "12"; a
    // text of nothing but blanks gives an empty string.
    const char* s = text.cs();
    int from = 0;
    int to = text.length();
    while (from < to && (s[from] == ' ' || s[from] == '\t')) ++from;
    while (to > from && (s[to - 1] == ' ' || s[to - 1] == '\t')) --to;
    return VunString(s + from, to - from);
}

// Reads a decimal integer that must fill the whole trimmed text: "12x" is refused because strtol
// stops at the x, not at the end.
bool readLong(const VunString& text, long& out) {
    const VunString t = trimmed(text);
    if (t.isEmpty()) return false;
    char* end = nullptr;
    // strtol sets errno on overflow but doesn't clear it on success, so an old error would
    // otherwise refuse a good number.
    errno = 0;
    out = std::strtol(t.cs(), &end, 10);
    return errno == 0 && *end == '\0';
}

// Takes whatever strtod takes as long as it uses up the trimmed text, so exponents and "inf" pass;
// "nan" is refused.
bool readReal(const VunString& text, double& out) {
    const VunString t = trimmed(text);
    if (t.isEmpty()) return false;
    char* end = nullptr;
    out = std::strtod(t.cs(), &end);
    return *end == '\0' && !std::isnan(out);
}

// A new value of the kind of `model` read from `text`: integers, 64-bit
// integers, reals, logicals ("yes" or "no") and strings by their plain
// spelling, a date by the current date format (as the date constructor
// reads a text), every other kind (an array, a matrix, ...) by its own text
// reader into an empty value of the kind. Null when the text does not
// spell such a value or the kind has no text to read.
Value* readAs(Value* model, const VunString& text) {
    if (dynamic_cast<LogicalValue*>(model) != nullptr) {
        const VunString t = trimmed(text);
        // The comparison is case-sensitive: "Yes" or "1" gives null.
        if (std::strcmp(t.cs(), "yes") != 0 && std::strcmp(t.cs(), "no") != 0) return nullptr;
        return new LogicalValue(t, kOrdinaryFlags);
    }
    if (dynamic_cast<BigIntValue*>(model) != nullptr) {
        long v = 0;
        return readLong(text, v) ? new BigIntValue(v) : nullptr;
    }
    // Integers of subtype 'h' pass by this branch and reach the general reader at the end.
    if (model->type() == VTInteger && dynamic_cast<IntValue*>(model) != nullptr &&
        model->subtype() != 'h') {
        long v = 0;
        // A long can be wider than an int, so the range is checked before the cast; 3000000000
        // gives null instead of a wrapped number.
        if (!readLong(text, v) || v < INT_MIN || v > INT_MAX) return nullptr;
        return makeIntValue(static_cast<int>(v));
    }
    if (model->type() == VTReal) {
        double v = 0;
        return readReal(text, v) ? new RealValue(v) : nullptr;
    }
    if (model->type() == VTString) return makeStringValue(text);
    if (model->type() == VTDate) {
        ValueRef spelled(makeStringValue(text));
        ValueRef date(spelled->asDateValue(nullptr));
        // The conversion may give no value or one that isn't a date, and both count as unreadable
        // text.
        return date && date->type() == VTDate ? handOver(date) : nullptr;
    }
    ValueRef read(model->makeEmpty());
    if (!read || !read->fromString(text, nullptr)) return nullptr;
    return handOver(read);
}

// Fills the parsed arguments from shell.scriptArgs once.
void fillParsedArgs(Interpreter* I) {
    if (scriptArgsFilled) return;
    SarrayValue* args = scriptArgs(I);
    // A size below 2 means there is nothing after the script's own name. The flag is left down
    // here so that the next call tries again.
    if (args == nullptr || args->storage().size < 2) return;
    scriptArgsFilled = true;
    // Skips element 0, the script's name, in both the count and the pointer.
    parseScriptArgs(args->storage().size - 1, args->storage().data + 1, parsedArgs());
}

// The text after an opening double quote up to the next double quote that
// no backslash escapes; false when there is no such quote.
bool quotedAnswer(const VunString& answer, VunString& out) {
    // Starts at index 1 because the caller has already found the opening quote at 0. Backslashes
    // stay in the result and text after the closing quote is dropped: "a\"b" x gives a\"b.
    const char* s = answer.cs();
    const int len = answer.length();
    for (int i = 1; i < len; ++i) {
        if (s[i] == '\\') {
            // Steps over the escaped character, so that an escaped quote can't end the text.
            ++i;
            continue;
        }
        if (s[i] == '"') {
            out = VunString(s + 1, i - 1);
            return true;
        }
    }
    return false;
}

}  // namespace

// Turns each argument into a name and a value, with any number of leading dashes removed.
// "--size=10" gives size and 10, while "-v" and a plain "v" both give v and yes. Old entries are
// cleared first; when an add fails the function returns false and keeps the entries made so far.
bool parseScriptArgs(int n, const VunString* args, VunStringHash<VunString>& parsed) {
    parsed.clear();
    for (int i = 0; i < n; ++i) {
        const char* s = args[i].cs();
        const int len = args[i].length();
        int from = 0;
        while (from < len && s[from] == '-') ++from;
        // An empty argument, or one made of dashes alone, has no name to store.
        if (from == len) continue;
        // Finds the first "=", so the value may contain more of them: "a=b=c" gives a and b=c.
        const char* eq = static_cast<const char*>(std::memchr(s + from, '=', len - from));
        const VunString name = eq == nullptr ? VunString(s + from, len - from)
                                             : VunString(s + from, static_cast<int>(eq - s) - from);
        const VunString value = eq == nullptr
                                    ? VunString("yes")
                                    : VunString(eq + 1, static_cast<int>(s + len - eq - 1));
        if (!parsed.add(name, value, true)) return false;
    }
    return true;
}

// The second argument decides the result. With a name alone the text comes back as a string, or a
// typed null when the argument is absent. With a class the text is read as that class and absence
// is an error. With another value, that value is both the default and the model for reading the
// text.
Value* fGetArg(int n, Value** arguments, Interpreter* I) {
    VunString name;
    Value* other = nullptr;
    if (n == 1 && gefuar(0, arguments, n, I, "s", &name)) {
        fillParsedArgs(I);
        VunString text;
        if (!parsedArgs().find(name, &text)) return makeTypedNull(static_cast<VType>(0));
        return makeStringValue(text);
    }
    // Tried before the default form, so that a class is taken as the kind to read and not as a
    // default to copy.
    if (n == 2 && gefuar(0, arguments, n, I, "sx", &name, &other)) {
        fillParsedArgs(I);
        VunString text;
        if (!parsedArgs().find(name, &text)) {
            vun_wrer("script argument not founs");
            return nullptr;
        }
        Value* model = static_cast<ClassValue*>(other)->makeInstance(I, 0, 0);
        if (model == nullptr) return nullptr;
        // The instance serves just as a model for readAs, which builds a separate value; the
        // holder releases it on every way out.
        ValueRef held(model);
        Value* made = readAs(model, text);
        if (made == nullptr) vun_wrer("script argument has different type");
        return made;
    }
    if (n == 2 && gefuar(0, arguments, n, I, "s_", &name, &other)) {
        fillParsedArgs(I);
        VunString text;
        // The caller gets a copy, so the result is separate from the argument passed in.
        if (!parsedArgs().find(name, &text)) return other->makeCopy();
        Value* made = readAs(other, text);
        if (made == nullptr) vun_wrer("script argument has different type");
        return made;
    }
    return wrarer("");
}

Value* fParseArgs(int n, Value** arguments, Interpreter* I) {
    VunString shortOptions;
    Value* longValue = nullptr;
    if (!gefuar(0, arguments, n, I, "sS", &shortOptions, &longValue)) return wrarer("");
    const StringArray& longOptions = static_cast<SarrayValue*>(longValue)->storage();
    SarrayValue* args = scriptArgs(I);
    if (args == nullptr) return wrarer("");

    ValueRef options(makeCollectionValue());
    std::vector<VunString> plain;
    auto addOption = [&](const VunString& name, Value* value) {
        options.get()->Insert(value, name.cs(), -1, false);
    };
    auto isLong = [&](const VunString& name) {
        // Null elements are passed over before the comparison.
        for (int k = 0; k < longOptions.size; ++k)
            if (!longOptions.data[k].isNull() && longOptions.data[k] == name) return true;
        return false;
    };
    const StringArray& all = args->storage();
    for (int i = 1; i < all.size; ++i) {
        const VunString& arg = all.data[i];
        const char* s = arg.cs();
        const int len = arg.length();
        // Plain arguments may stand between options and keep their order.
        if (len == 0 || s[0] != '-') {
            plain.push_back(arg);
            continue;
        }
        if (len > 1 && s[1] == '-') {
            const char* eq = static_cast<const char*>(std::memchr(s + 2, '=', len - 2));
            // Without "=" the name runs to the end. For "--size=10" eq is at 6, so the name is the
            // 4 characters from index 2 and the value the 2 after the sign.
            const int nameEnd = eq != nullptr ? static_cast<int>(eq - s) : len;
            const VunString name(s + 2, nameEnd - 2);
            if (!isLong(name)) return sharedLogical(false);
            // An empty value counts as none: "--size=" is stored as true, just like "--size".
            if (eq != nullptr && eq + 1 < s + len)
                addOption(name,
                          makeStringValue(VunString(eq + 1, static_cast<int>(s + len - eq - 1))));
            else
                addOption(name, sharedLogical(true));
            continue;
        }
        // A cluster of short options; the letter before "=" takes the rest.
        int k = 1;
        // For "-ab=12" the letter a is stored as true, b sees "=" next to it and takes "12", and
        // the loop then stops at the sign. "-b=" has nothing after the sign, so b is true.
        for (; k < len && s[k] != '='; ++k) {
            if (std::memchr(shortOptions.cs(), s[k], shortOptions.length()) == nullptr)
                return sharedLogical(false);
            const bool valued = k + 1 < len && s[k + 1] == '=';
            if (valued && k + 2 < len)
                addOption(VunString(s + k, 1), makeStringValue(VunString(s + k + 2, len - k - 2)));
            else
                addOption(VunString(s + k, 1), sharedLogical(true));
        }
    }
    Value* argsValue = makeStringArrayValue(plain.data(), static_cast<int>(plain.size()));
    ValueRef heldArgs(argsValue);
    // The context and its objects can't be null here, since scriptArgs needed both to find the
    // array.
    IndexedVunObjects* objects = valueContext(I)->objects;
    // The options are stored first, and if that fails shell.args keeps its old value. A failure of
    // the second store leaves the new shell.options in place.
    if (objects->addUpdateVariable(I, "shell.options", options.get(), false, true, true) ==
            nullptr ||
        objects->addUpdateVariable(I, "shell.args", argsValue, false, true, true) == nullptr)
        return nullptr;
    return sharedLogical(true);
}

// Asks through the askLine hook, and the arguments after the question choose the form: none for a
// free line, a string array for offered answers, a number or logical for a typed default, a string
// for an initial text. The forms are tried in that order, and an argument list that fits none is
// an error.
Value* fAsk(int n, Value** arguments, Interpreter* I) {
    const VunHooks& hooks = vunHooks();
    VunString question;
    // Just the first argument is checked here; the rest are matched form by form below.
    if (n < 1 || !gefuar(0, arguments, 1, I, "s", &question)) return wrarer("");
    const VunString prompt = VunString(" ") + question + " : ";
    auto ask = [&](char hidden, const VunString& initial, const char* okChars, StringArray* choices,
                   bool only, VunString& answer) {
        // False means there is no hook to ask with, and each caller then returns null. A null
        // answer is a different case, which the callers turn into an empty text.
        if (hooks.askLine == nullptr) return false;
        answer = hooks.askLine(prompt.cs(), hidden, initial, okChars, choices, only);
        return true;
    };
    VunString answer;
    if (n == 1) {
        // Every key may be typed and the line ends with Enter (no key answers
        // at once: a question without choices wants a whole line).
        if (!ask(0, VunString(""), "", nullptr, false, answer)) return nullptr;
        return makeStringValue(answer.isNull() ? VunString("") : answer);
    }

    Value* answersValue = nullptr;
    VunString initial("");
    if (gefuar(1, arguments, n, I, "S", &answersValue) ||
        gefuar(1, arguments, n, I, "Ss", &answersValue, &initial)) {
        const StringArray& answers = static_cast<SarrayValue*>(answersValue)->storage();
        VunString keys("");
        StringArray choices(0);
        for (int k = 0; k < answers.size; ++k) {
            const VunString& a = answers.data[k];
            // Answers of one character become keys and longer ones become choices, while empty
            // ones are dropped: "y", "n" and "later" give the keys "yn" and one choice.
            if (a.length() == 1)
                keys = keys + a;
            else if (a.length() > 1)
                choices.insertAt(choices.size, a);
        }
        const bool only = geoptlar("only", I);
        if (!ask(0, initial, keys.cs(), choices.size > 0 ? &choices : nullptr, only, answer))
            return nullptr;
        return makeStringValue(answer.isNull() ? VunString("") : answer);
    }

    Value* def = nullptr;
    // A default that is none of the kinds below leaves text null and falls through, which is how a
    // string default reaches the last form.
    if (n == 2 && gefuar(1, arguments, n, I, "_", &def) && def != nullptr) {
        const bool isLogical = dynamic_cast<LogicalValue*>(def) != nullptr;
        VunString text;
        // Spelled the way readAs expects, so an unchanged initial text reads back as the same
        // logical.
        if (isLogical)
            text = static_cast<LogicalValue*>(def)->bits() != 0 ? "yes" : "no";
        else if (def->type() == VTReal)
            text = ftoa(static_cast<RealValue*>(def)->value());
        else if (BigIntValue* big = dynamic_cast<BigIntValue*>(def); big != nullptr)
            text = ltoa(big->value());
        else if (def->type() == VTInteger && def->subtype() != 'h' &&
                 dynamic_cast<IntValue*>(def) != nullptr)
            text = itoa(static_cast<IntValue*>(def)->value());
        if (!text.isNull()) {
            if (!ask(0, text, "", nullptr, false, answer)) return nullptr;
            // The answer must spell a value of the default's kind. An emptied line doesn't bring
            // the default back: it fails to read and ends in the error below.
            Value* made = readAs(def, answer.isNull() ? VunString("") : answer);
            if (made == nullptr) return wrarer("");
            return made;
        }
    }

    // Stays 0 when the third argument is absent, which leaves the handling of quotes switched on.
    int word = 0;
    if (gefuar(1, arguments, n, I, "s", &initial) ||
        gefuar(1, arguments, n, I, "sw", &initial, &word)) {
        const char hidden = geoptlar("password", I) ? '*' : 0;
        if (!ask(hidden, initial, "", nullptr, false, answer)) return nullptr;
        if (answer.isNull()) answer = "";
        // Quotes matter just when the answer begins with one and word is 0; otherwise the answer
        // is returned as typed, quotes included.
        if (word == 0 && answer.length() > 0 && answer.cs()[0] == '"') {
            VunString inner;
            if (!quotedAnswer(answer, inner)) {
                vun_wrer("unbalanced quotes");
                return nullptr;
            }
            return makeStringValue(inner);
        }
        return makeStringValue(answer);
    }
    return wrarer("");
}
