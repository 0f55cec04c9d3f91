// The call frame of the built-in handlers: argument extraction by code
// letters, option words of the running call.
#include "values/callframe.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "arrays/arraysort.h"
#include "arrays/basearrayvalues.h"
#include "arrays/collectionvalues.h"
#include "base/hooks.h"
#include "base/vunstring.h"
#include "values/foldervalue.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"
#include "values/valuecontext.h"
#include "values/vunobjectvalue.h"
#include "values/wordvalues.h"

namespace {

// The letters that take no output pointer, and the one that takes two.
constexpr char kSkipLetter = '?';
constexpr char kLogicalLetter = 'l';

bool isVariable(const Value* v) {
    return v->type() == VTLocalVariable || v->type() == VTGlobalVariable;
}

// A real truncated toward zero into `out` when the result lies in [lo, hi];
// false for a NaN and for a real beyond the range (casting such a double
// would be undefined). `hiExclusive` is the power of two just above `hi`.
template <class T>
bool truncatedReal(double d, T lo, double hiExclusive, T& out) {
    if (std::isnan(d)) return false;
    const double t = std::trunc(d);
    if (t < static_cast<double>(lo) || t >= hiExclusive) return false;
    out = static_cast<T>(t);
    return true;
}

constexpr double kIntLimit = 2147483648.0;            // 2^31
constexpr double kLongLimit = 9223372036854775808.0;  // 2^63

// The value of the integer `v` (type 'i'), a plain 32-bit one read in
// place.
long integerOf(const Value* v) {
    return v->subtype() == 0 ? static_cast<const IntValue*>(v)->value() : integerOperand(v);
}

// The 64-bit value of an integer of either width (type 'i', or the 64-bit
// code 'e').
bool wideInteger(Value* v, long& out) {
    if (v->type() == VTInteger) {
        out = integerOf(v);
        return true;
    }
    if (v->type() == VTLong) {
        auto* wide = dynamic_cast<BaseIntValue<long>*>(v);
        if (wide == nullptr) return false;
        out = wide->value();
        return true;
    }
    return false;
}

double realOf(Value* v) { return static_cast<RealValue*>(v)->value(); }

// Low 32 bits, two's complement, without signed overflow.
int low32(long v) { return static_cast<int>(static_cast<unsigned>(static_cast<unsigned long>(v))); }

// One letter applied to the dereferenced argument `v`: stores through the
// next output pointer(s) of `outputs`; false when the letter refuses `v`.
// Letters that hand out the value itself are handled by the caller.
bool applyDataLetter(char letter, Value* v, va_list& outputs) {
    long wide = 0;
    switch (letter) {
    case 'i':
        if (v->type() == VTReal) {
            int n = 0;
            if (!truncatedReal<int>(realOf(v), INT_MIN, kIntLimit, n)) return false;
            *va_arg(outputs, int*) = n;
            return true;
        }
        if (v->type() != VTInteger) return false;
        *va_arg(outputs, int*) = low32(integerOf(v));
        return true;
    case 'z':
        if (v->type() != VTInteger) return false;
        *va_arg(outputs, int*) = low32(integerOf(v));
        return true;
    case 'u':
        if (v->type() == VTReal) {
            int n = 0;
            if (realOf(v) < 0.0 || !truncatedReal<int>(realOf(v), 0, kIntLimit, n)) return false;
            *va_arg(outputs, int*) = n;
            return true;
        }
        // A count that does not fit a non-negative int is refused, not wrapped.
        if (v->type() != VTInteger) return false;
        wide = integerOf(v);
        if (wide < 0 || wide > INT_MAX) return false;
        *va_arg(outputs, int*) = static_cast<int>(wide);
        return true;
    case 'e':
        if (v->type() == VTReal) {
            long n = 0;
            if (!truncatedReal<long>(realOf(v), LONG_MIN, kLongLimit, n)) return false;
            *va_arg(outputs, long*) = n;
            return true;
        }
        if (!wideInteger(v, wide)) return false;
        *va_arg(outputs, long*) = wide;
        return true;
    case 'r':
        if (v->type() == VTReal) {
            *va_arg(outputs, double*) = realOf(v);
            return true;
        }
        if (!wideInteger(v, wide)) return false;
        *va_arg(outputs, double*) = static_cast<double>(wide);
        return true;
    case 'Z':
        if (v->type() != VTReal) return false;
        *va_arg(outputs, double*) = realOf(v);
        return true;
    case kLogicalLetter: {
        if (v->type() != VTLogical) return false;
        auto* logical = static_cast<LogicalValue*>(v);
        *va_arg(outputs, int*) = logical->bits();
        *va_arg(outputs, int*) = logical->count();
        return true;
    }
    case 's':
        if (v->type() != VTString) return false;
        *va_arg(outputs, VunString*) = static_cast<StringValue*>(v)->text();
        return true;
    case 'w':
        if (v->type() != VTRword) return false;
        *va_arg(outputs, int*) = static_cast<RWordValue*>(v)->id;
        return true;
    default: return false;
    }
}

// True for the letters that hand out the argument's value itself.
bool isValueLetter(char letter) {
    switch (letter) {
    case 'i':
    case 'z':
    case 'u':
    case 'e':
    case 'r':
    case 'Z':
    case 'l':
    case 's':
    case 'w': return false;
    default: return letter != '\0';
    }
}

// Whether a value letter accepts `v`.
bool valueLetterAccepts(char letter, Value* v) {
    if (letter == '_') return true;
    if (letter == 'N') return v->isArray();
    return v->type() == static_cast<VType>(static_cast<unsigned char>(letter));
}

// Passes over the output pointer(s) of `letter` for an absent argument.
void skipOutputs(char letter, va_list& outputs) {
    if (letter == kSkipLetter) return;
    va_arg(outputs, void*);
    if (letter == kLogicalLetter) va_arg(outputs, void*);
}

// One argument against one letter; false when refused.
bool matchArgument(char letter, Value** slot, Interpreter* I, va_list& outputs) {
    Value* passed = *slot;
    if (letter == kSkipLetter) return true;
    // An absent optional argument keeps the target as it is.
    if (passed->type() == VTUnknown) {
        if (letter == '_') {
            *va_arg(outputs, Value**) = passed;
            return true;
        }
        skipOutputs(letter, outputs);
        return true;
    }
    if (letter == '@') {
        if (!isVariable(passed)) return false;
        *va_arg(outputs, Value**) = passed;
        return true;
    }
    Value* v = argumentValue(passed, I);
    if (v == nullptr) return false;
    if (v->hasFlag(kFlagReference)) {
        Value* selected = v->getValue(I);
        if (selected == nullptr) return false;
        v = selected;
    }
    // A view's fresh result (count 0) belongs to nobody yet.
    const bool fresh = v != passed && v->refCount() == 0;
    if (!isValueLetter(letter)) {
        const bool accepted = applyDataLetter(letter, v, outputs);
        if (fresh) dropTemporary(v);
        return accepted;
    }
    if (!valueLetterAccepts(letter, v)) {
        if (fresh) dropTemporary(v);
        return false;
    }
    if (fresh) {
        // The argument array takes the new value over from the view.
        v->addRef();
        passed->release();
        *slot = v;
    }
    *va_arg(outputs, Value**) = v;
    return true;
}

}  // namespace

bool gefuar(int start, Value** arguments, int argc, Interpreter* I, const char* codes, ...) {
    if (arguments == nullptr) return argc == 0;
    if (codes == nullptr) codes = "";
    va_list outputs;
    va_start(outputs, codes);
    const char* letter = codes;
    int k = start < 0 ? 0 : start;
    bool refused = false;
    for (; *letter != '\0' && k < argc; ++letter, ++k) {
        if (!matchArgument(*letter, &arguments[k], I, outputs)) {
            refused = true;
            break;
        }
    }
    va_end(outputs);
    if (refused) return false;

    // The walk usually ends at the end of the codes, which gives their count.
    const int letters = static_cast<int>(*letter == '\0' ? letter - codes : std::strlen(codes));
    if (*letter == '\0' && argc == 0) return true;
    if (start >= argc) return false;
    if (letters > 0 && codes[letters - 1] == kSkipLetter) return true;
    return k == argc && letters == argc - start;
}

namespace {

// What the argument `passed` stands for when plainArguments takes it; null
// for an argument it hands back.
Value* plainValue(Value* passed, Interpreter* I) {
    if (passed->type() == VTUnknown) return nullptr;
    Value* v = argumentValue(passed, I);
    if (v == nullptr || v->hasFlag(kFlagReference) || (v != passed && v->refCount() == 0))
        return nullptr;
    return v;
}

}  // namespace

bool plainArguments(Value** arguments, int argc, Interpreter* I, Value** values) {
    if (arguments == nullptr) return false;
    for (int k = 0; k < argc; ++k) {
        Value* v = plainValue(arguments[k], I);
        if (v == nullptr) return false;
        values[k] = v;
    }
    return true;
}

bool plainInteger(Value* passed, Interpreter* I, int& out) {
    const Value* v = plainValue(passed, I);
    if (v == nullptr || v->type() != VTInteger || v->subtype() != 0) return false;
    out = low32(static_cast<const IntValue*>(v)->value());
    return true;
}

Value* geoptar(const char* name, Interpreter* I) {
    Value* callable = callableNowRunning(I);
    if (callable == nullptr || name == nullptr) return nullptr;
    // The lookup only reads the name: no copy of it is made.
    return callable->getOptWord(const_cast<char*>(name));
}

Value* geoptar(int index, Interpreter* I) {
    VunObjectValue* callable = asNamedObject(callableNowRunning(I));
    if (callable == nullptr || callable->options == nullptr) return nullptr;
    if (index < 0 || index >= callable->options->size(0, 0)) return nullptr;
    return callable->getOptWord(index);
}

namespace {

// The options collection of a named callable, or null when the callable
// keeps its options otherwise (the by-name path then answers).
CollectionValue* optionCollection(VunObjectValue* callable) {
    if (callable == nullptr || callable->options == nullptr ||
        callable->options->type() != VTCollection)
        return nullptr;
    return static_cast<CollectionValue*>(callable->options);
}

// The value of `word` among `options` (the collection of a named callable)
// when the remembered position does not answer at once (see optionIn):
// the name compared there, or looked up again. The entry there is read in
// place, name and item at once (no virtual call), as the callable's own
// getOptWord reads it (a borrowed value, no copy: an option is read, not
// changed). A collection of another size is searched again, so that a name
// filed twice answers by its last entry, as the look-up by name does.
[[gnu::noinline]] Value* findOption(CollectionValue* options, OptionWord& word, int count,
                                    const TDictItem* entry) {
    if (entry == nullptr || std::strcmp(entry->key.cs(), word.name) != 0) {
        word.options = options;
        word.count = count;
        word.position = options->name2index(word.name, -1) - 1;
        entry = options->entryAt(word.position);
    }
    word.mark = nullptr;
    if (entry == nullptr) return nullptr;
    // Only a name that is exactly the word's becomes its mark.
    if (std::strcmp(entry->key.cs(), word.name) == 0 && !entry->key.isEmpty()) {
        if (word.holder == nullptr)
            word.holder = new VunString(entry->key);
        else
            *word.holder = entry->key;
        word.mark = word.holder->cs();
    }
    return static_cast<Value*>(entry->value);
}

// The value of `word` among `options`, of `count` entries: the remembered
// entry, when its name has the very bytes the word holds
// (`OptionWord::mark`, a buffer no other string has while the word keeps
// it), else findOption.
inline Value* optionIn(CollectionValue* options, int count, OptionWord& word) {
    const TDictItem* entry =
        word.options == options && word.count == count ? options->entryAt(word.position) : nullptr;
    if (entry != nullptr && word.mark != nullptr && entry->key.cs() == word.mark)
        return static_cast<Value*>(entry->value);
    return findOption(options, word, count, entry);
}

}  // namespace

void geoptars(OptionWord* words, int count, Value** values, Interpreter* I) {
    Value* running = callableNowRunning(I);
    CollectionValue* options = optionCollection(asNamedObject(running));
    // Reading the options changes none of them: their number is read once.
    const int entries = options != nullptr ? options->CollectionValue::size(0, 0) : 0;
    for (int k = 0; k < count; ++k) {
        if (options != nullptr)
            values[k] = optionIn(options, entries, words[k]);
        else
            values[k] = running != nullptr ? running->getOptWord(const_cast<char*>(words[k].name))
                                           : nullptr;
    }
}

Value* geoptar(OptionWord& word, Interpreter* I) {
    Value* value = nullptr;
    geoptars(&word, 1, &value, I);
    return value;
}

bool isOptionYes(const Value* v) {
    return v != nullptr && v->type() == VTLogical &&
           static_cast<const LogicalValue*>(v)->bits() != 0;
}

bool geoptlar(const char* name, Interpreter* I) { return isOptionYes(geoptar(name, I)); }

bool geoptlar(int index, Interpreter* I) { return isOptionYes(geoptar(index, I)); }

bool geoptlar(OptionWord& word, Interpreter* I) { return isOptionYes(geoptar(word, I)); }

FolderValue* rootFolder() {
    const VunHooks& hooks = vunHooks();
    return hooks.rootFolder != nullptr ? static_cast<FolderValue*>(hooks.rootFolder()) : nullptr;
}

VunObjectValue* settingObject(Interpreter* I, const char* path) {
    ValueContext* context = valueContext(I != nullptr ? I : Current_Interpreter);
    if (context != nullptr && context->objects != nullptr)
        return context->objects->existObject(path, true);
    FolderValue* root = rootFolder();
    return root != nullptr ? root->getObj(path) : nullptr;
}

Value* rootSetting(const char* path) {
    FolderValue* root = rootFolder();
    VunObjectValue* setting = root != nullptr ? root->getObj(path) : nullptr;
    return setting != nullptr ? setting->getValue(nullptr) : nullptr;
}

bool storeOutResult(const char* name, Value* v, Interpreter* I) {
    ValueRef held(v);
    FolderValue* root = rootFolder();
    if (root == nullptr || name == nullptr) return false;
    const VunString path = VunString("out.") + name;
    return root->table->addUpdateVariable(I, path.cs(), v, false, true, true) != nullptr;
}

bool changeableInPlace(const Value* passed, const Value* content) {
    return !isVariable(passed) && content->refCount() < 2;
}

int Atoi(const char* text, int base, bool& error) {
    static const char kDigits[] = "0123456789ABCDEF";
    error = false;
    const int length = text != nullptr ? static_cast<int>(std::strlen(text)) : 0;
    if (length == 0 || base < 2 || base > 16) {
        error = true;
        return 0;
    }
    unsigned sum = 0;
    unsigned place = 1;
    for (int k = length - 1; k >= 0; --k) {
        const char c = text[k];
        const char* digit = c != '\0' ? std::strchr(kDigits, c) : nullptr;
        if (digit != nullptr) {
            const unsigned value = static_cast<unsigned>(digit - kDigits);
            if (value >= static_cast<unsigned>(base)) {
                error = true;
                return 0;
            }
            sum += value * place;
            place *= static_cast<unsigned>(base);
        } else if (k == 0 && (c == '+' || c == '-')) {
            if (c == '-') sum = 0u - sum;
        } else {
            error = true;
            return 0;
        }
    }
    return static_cast<int>(sum);
}

int normTypeByWord(int word) {
    switch (word) {
    case 491: return 3;  // "L1"
    case 492: return 4;  // "L2"
    case 493: return 1;  // "range"
    case 494: return 2;  // "rmsd"
    default: return 0;
    }
}

int keys_compare(const KeyAttr* keys, int count, int a, int b) {
    for (int k = 0; k < count && keys[k].array != nullptr; ++k) {
        if (keys[k].array->compare(a, b, 0, 0, 0) != 0) return 1;
    }
    return 0;
}
