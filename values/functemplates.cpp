// Argument templates of built-ins: expansion of alternatives, parsing into
// FuncTemplate records, choosing the overload that fits a call (in argument
// order or in any order) and the help line of a template text.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "base/hooks.h"
#include "base/vunmessages.h"
#include "values/classvalues.h"
#include "values/functionvalues.h"
#include "values/lexem.h"
#include "values/optable.h"
#include "values/scaner.h"
#include "values/valuecontext.h"
#include "values/valueoperators.h"
#include "values/vunobjects.h"
#include "values/wordvalues.h"

namespace {

constexpr const char* kFormatMessage = "assertion failed: wrong template format in '%s'\n";

bool isIntOrReal(VType t) { return t == VTInteger || t == VTReal; }

bool sameKind(VType a, VType b, bool intRealMix) {
    return a == b || (intRealMix && isIntOrReal(a) && isIntOrReal(b));
}

bool isClassSlot(Value* slot) { return slot != nullptr && slot->type() == VTClass; }

// Which argument positions fit which parameter: fit[j][i] for parameter j
// and argument position i.
using FitTable = bool[kMaxCallArgs][kMaxCallArgs];

// Kuhn's augmenting path from parameter `j` over the positions not `taken`
// and not yet `seen`; `holder[i]` is the parameter matched to position i,
// or -1.
bool augment(const FitTable& fit, int j, int count, const bool* taken, bool* seen, int* holder) {
    for (int i = 0; i < count; ++i) {
        if (!fit[j][i] || taken[i] || seen[i]) continue;
        seen[i] = true;
        if (holder[i] < 0 || augment(fit, holder[i], count, taken, seen, holder)) {
            holder[i] = j;
            return true;
        }
    }
    return false;
}

// Whether parameters `from` .. `nParams`-1 can each take a distinct
// position among the `count` positions not `taken`. O(nParams * count^2).
bool canMatchRest(const FitTable& fit, int from, int nParams, int count, const bool* taken) {
    int holder[kMaxCallArgs];
    std::fill(holder, holder + count, -1);
    for (int j = from; j < nParams; ++j) {
        bool seen[kMaxCallArgs] = {};
        if (!augment(fit, j, count, taken, seen, holder)) return false;
    }
    return true;
}

// The first order, in the lexicographic order of arrangements, of the
// `count` argument positions in which the position at each parameter's
// place fits that parameter: `order[k]` is the 0-based position placed at
// k. Each place takes the smallest fitting position that leaves the later
// parameters a complete match, so the search is polynomial where trying
// arrangements one by one takes up to count! steps. The places beyond the
// parameters take the positions left, in increasing order. False when no
// order fits.
bool firstFittingOrder(const FitTable& fit, int nParams, int count, int* order) {
    bool taken[kMaxCallArgs] = {};
    if (!canMatchRest(fit, 0, nParams, count, taken)) return false;
    for (int j = 0; j < nParams; ++j) {
        int chosen = -1;
        for (int i = 0; i < count && chosen < 0; ++i) {
            if (!fit[j][i] || taken[i]) continue;
            taken[i] = true;
            if (canMatchRest(fit, j + 1, nParams, count, taken))
                chosen = i;
            else
                taken[i] = false;
        }
        if (chosen < 0) return false;
        order[j] = chosen;
    }
    int next = 0;
    for (int k = nParams; k < count; ++k) {
        while (taken[next]) ++next;
        order[k] = next;
        taken[next] = true;
    }
    return true;
}

}  // namespace

// ---- expansion of alternatives ---------------------------------------------------------------

bool get_next_alt(int* counters, const int* sizes, int groups) {
    for (int g = 0; g < groups; ++g) {
        if (++counters[g] < sizes[g]) return true;
        counters[g] = 0;
    }
    return false;
}

bool splitTemplate(const char* text, VunString* out, int& count) {
    struct Group {
        int open, close;  // positions of "{" and "}"
        VunString alts[kMaxTemplateExpansions + 1];
        int size = 0;
    };
    Group groups[kMaxTemplateGroups];
    int nGroups = 0;
    count = 0;
    for (const char* p = std::strchr(text, '{'); p != nullptr; p = std::strchr(p, '{')) {
        const char* close = std::strchr(p, '}');
        if (close == nullptr || nGroups == kMaxTemplateGroups) return false;
        Group& g = groups[nGroups++];
        g.open = static_cast<int>(p - text);
        g.close = static_cast<int>(close - text);
        const char* alt = p + 1;
        for (;;) {
            const char* bar = static_cast<const char*>(std::memchr(alt, '|', close - alt));
            const char* end = bar != nullptr ? bar : close;
            if (g.size == kMaxTemplateExpansions) return false;
            g.alts[g.size++] = VunString(alt, static_cast<int>(end - alt));
            if (bar == nullptr) break;
            alt = bar + 1;
        }
        p = close + 1;
    }
    int expansions = 1;
    for (int g = 0; g < nGroups; ++g) {
        expansions *= groups[g].size;
        if (expansions > kMaxTemplateExpansions) return false;
    }
    int counters[kMaxTemplateGroups] = {};
    int sizes[kMaxTemplateGroups];
    for (int g = 0; g < nGroups; ++g) sizes[g] = groups[g].size;
    do {
        VunString expanded;
        int from = 0;
        for (int g = 0; g < nGroups; ++g) {
            expanded += VunString(text + from, groups[g].open - from);
            expanded += groups[g].alts[counters[g]];
            from = groups[g].close + 1;
        }
        expanded += text + from;
        out[count++] = expanded;
    } while (get_next_alt(counters, sizes, nGroups));
    return true;
}

// ---- parsing -----------------------------------------------------------------------------------

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool isNameChar(char c) { return isAsciiLetter(c) || isAsciiDigit(c) || c == '_'; }

// Whether the text after a "=" is a default that parses alike later: a
// number of at most 9 digits (with a fraction or not), "yes", "no", a word
// that is already a local reserved word of `fn` (those only grow) and no
// operator, or a pattern constant of at most 64 bytes with no quote or
// backslash in it (its value depends on its bytes alone).
bool plainDefault(const char*& p, BuildFunctionValue& fn) {
    if (*p == '\'') {
        const char* close = ++p;
        while (*close != '\0' && *close != '\'' && *close != '\\' && *close != '\n') ++close;
        if (*close != '\'' || close - p > 64) return false;
        p = close + 1;
        return true;
    }
    if (isAsciiLetter(*p)) {
        char word[Lexem::kMaxText + 1];
        int n = 0;
        for (; isNameChar(*p); ++p)
            if (n < Lexem::kMaxText) word[n++] = *p;
        word[n] = '\0';
        OpType op;
        return std::strcmp(word, "yes") == 0 || std::strcmp(word, "no") == 0 ||
               (n < Lexem::kMaxText && !isOp(word, op) && fn.isLocalRword(word) >= 0);
    }
    const char* digits = p;
    while (isAsciiDigit(*p)) ++p;
    if (p == digits || p - digits > 9) return false;
    if (*p != '.') return true;
    digits = ++p;
    while (isAsciiDigit(*p)) ++p;
    return p != digits && p - digits <= 9;
}

// Whether parsing the plain (brace-free) `text` later gives the records
// parsing it now gives, and neither can warn: only words "[" class-letter
// "_" name "=" default "]" (each bracket, the letter and the default
// optional) apart by blanks, every letter naming a class registered
// already, at most the parameters a record holds. Such a parse reads only
// the text and the class table's letter entries, which stay.
bool plainParsesAlikeLater(const char* text, ClassValue** classes, BuildFunctionValue& fn) {
    int params = 0;
    const char* p = text;
    for (;;) {
        while (*p == ' ' || *p == '[' || *p == ']') ++p;
        if (*p == '\0') return true;
        const char* word = p;
        if (isAsciiLetter(*p)) ++p;
        if (*p != '_') return false;
        if (classes[p == word ? 0 : static_cast<unsigned char>(*word)] == nullptr) return false;
        while (isNameChar(*p)) ++p;
        if (p - word > Lexem::kMaxText || ++params > FuncTemplate::kMaxParams) return false;
        if (*p == '=' && !plainDefault(++p, fn)) return false;
        if (*p != ' ' && *p != ']' && *p != '\0') return false;
    }
}

// The same for any text with no object table to look words up in: a text
// with brace groups when it splits and each of its expansions does.
bool parsesAlikeLater(const char* text, ClassValue** classes, IndexedVunObjects* objects,
                      BuildFunctionValue& fn) {
    if (objects != nullptr || classes == nullptr) return false;
    if (std::strchr(text, '{') == nullptr) return plainParsesAlikeLater(text, classes, fn);
    VunString expansions[kMaxTemplateExpansions];
    int count = 0;
    if (!splitTemplate(text, expansions, count)) return false;
    for (int e = 0; e < count; ++e)
        if (!plainParsesAlikeLater(expansions[e].cs(), classes, fn)) return false;
    return true;
}

}  // namespace

bool BuildFunctionValue::addTemplate(BuiltinHandler handler, const char* text, ClassValue** classes,
                                     IndexedVunObjects* objects, bool strictCount,
                                     bool intRealMix) {
    return addTemplateAt(templates.count, handler, text, classes, objects, strictCount, intRealMix);
}

bool BuildFunctionValue::addTemplateWhenUsed(BuiltinHandler handler, const char* text,
                                             ClassValue** classes, IndexedVunObjects* objects,
                                             bool strictCount, bool intRealMix) {
    if (!parsesAlikeLater(text, classes, objects, *this))
        return addTemplate(handler, text, classes, objects, strictCount, intRealMix);
    kept_.push_back({handler, text, classes, templates.count, strictCount, intRealMix});
    templateGeneration_ = newTemplateGeneration();
    return true;
}

void BuildFunctionValue::parseKept() {
    // Each text goes in where it was added: before the records parsed after
    // it, after those of the kept texts before it.
    std::vector<KeptTemplate> kept;
    kept.swap(kept_);
    int added = 0;
    for (const KeptTemplate& k : kept) {
        const int before = templates.count;
        addTemplateAt(k.position + added, k.handler, k.text, k.classes, nullptr, k.strictCount,
                      k.intRealMix);
        added += templates.count - before;
    }
}

namespace {

// Releases the slot values a record holds and frees it.
void discardRecord(FuncTemplate* record) {
    for (int j = 0; j < record->nParams; ++j) {
        if ((record->flags[j] & FuncTemplate::kHeld) != 0) record->types[j]->release();
    }
    delete record;
}

// Room for the parameters of the expansion `text`: each parameter's word
// holds a "_", so there are as a rule no more parameters than "_"s (a
// record widens when a text has more).
int parameterRoom(const VunString& text) {
    int room = 0;
    for (const char* p = std::strchr(text.cs(), '_');
         p != nullptr && room < FuncTemplate::kMaxParams; p = std::strchr(p + 1, '_'))
        ++room;
    return room;
}

}  // namespace

bool BuildFunctionValue::addTemplateAt(int position, BuiltinHandler handler, const char* text,
                                       ClassValue** classes, IndexedVunObjects* objects,
                                       bool strictCount, bool intRealMix) {
    VunString expansions[kMaxTemplateExpansions];
    int count = 1;
    if (std::strchr(text, '{') != nullptr) {
        if (!splitTemplate(text, expansions, count)) return vun_wrer(kFormatMessage, text);
    } else {
        expansions[0] = text;
    }
    // Every expansion is parsed before any enters the list, so a text that
    // fails adds nothing.
    FuncTemplate* records[kMaxTemplateExpansions] = {};
    for (int e = 0; e < count; ++e) {
        records[e] = new FuncTemplate(parameterRoom(expansions[e]));
        records[e]->strictCount = strictCount;
        records[e]->intRealMix = intRealMix;
        records[e]->handler = handler;
        if (!parseExpansion(expansions[e], records[e], classes, objects)) {
            for (int k = 0; k <= e; ++k) discardRecord(records[k]);
            return false;
        }
    }
    if (position < 0 || position > templates.count) position = templates.count;
    for (int e = 0; e < count; ++e) templates.InsertAt(position, records[e]);
    templateGeneration_ = newTemplateGeneration();
    records[count - 1]->text = text;
    return true;
}

bool BuildFunctionValue::parseExpansion(const VunString& text, FuncTemplate* record,
                                        ClassValue** classes, IndexedVunObjects* objects) {
    Scaner scanner(text.cs(), objects, true);
    bool optional = false;
    for (;;) {
        Lexem token = scanner.getLexem();
        if (token.kind == LexEnd) return true;
        if (token.kind == LexChar && token.ch == ']') continue;
        if (token.kind == LexChar && token.ch == '[') {
            optional = true;
            continue;
        }
        // A plain name is read in place; any other token by its text form.
        VunString spelled;
        const char* word = token.text;
        if (token.kind != LexName) {
            spelled = token.AsString();
            word = spelled.cs();
        }
        const char* bar = std::strchr(word, '_');
        if (bar == nullptr || record->nParams == FuncTemplate::kMaxParams) {
            if (token.kind == LexConstant) dropTemporary(token.value);
            return vun_wrer(kFormatMessage, text.cs());
        }
        if (record->nParams == record->room()) record->widen(FuncTemplate::kMaxParams);
        int j = record->nParams++;
        const int typeLength = static_cast<int>(bar - word);
        record->names[j] = bar + 1;
        record->flags[j] = optional ? FuncTemplate::kOptional : 0;
        optional = false;
        ClassValue* cls = nullptr;
        if (typeLength <= 1) {
            // Most parameters name their class by one letter ("i_count"):
            // that is an index, with no text to make.
            cls = classes != nullptr ? classes[typeLength == 0 ? 0 : (unsigned char)word[0]]
                                     : nullptr;
        } else {
            const VunString type(word, typeLength);
            void* found = vunHooks().classByShortName != nullptr
                              ? vunHooks().classByShortName(type.cs())
                              : nullptr;
            cls = static_cast<ClassValue*>(found);
            if (cls == nullptr)
                warn("assertion failed: wrong type specification in '%s'\n", text.cs());
        }
        if (cls == nullptr)
            warn("assertion failed: function refers to an undefined class in '%s'\n", text.cs());
        record->types[j] = cls;
        int after = scanner.position();
        if (after < scanner.length() && scanner.source()[after] == '=') {
            scanner.setPosition(after + 1);
            record->flags[j] |= FuncTemplate::kHasDefault;
            Lexem def = scanner.getLexem();
            Value* v = resolveDefault(def, text, objects, record->flags[j]);
            if (v == nullptr) return false;
            record->types[j] = v;
        }
    }
}

Value* BuildFunctionValue::resolveDefault(const Lexem& token, const VunString& text,
                                          IndexedVunObjects* objects, unsigned short& flags) {
    Value* v = nullptr;
    VunString word = token.AsString();
    if (token.kind == LexConstant && token.value != nullptr) {
        v = token.value;
        flags |= FuncTemplate::kOwnsDefault;
    } else if (token.kind == LexClass && isLocalRword(word.cs()) < 0) {
        v = token.object;
    } else if (isLocalRword(word.cs()) >= 0) {
        // The registry owns its words for the whole process and counts no
        // holders, so the slot borrows the word.
        return rwords().getRWord(word.cs());
    } else if (objects != nullptr) {
        Value* found = nullptr;
        int count = 0;
        VunString parts[FuncTemplate::kMaxParams + 1];
        int path = isInSearchPath(word.cs(), found, count, parts, false);
        if (path >= 0) {
            // The element the word names in the preference that lists it.
            VunString full = searchPaths[path];
            full += ".";
            full += word;
            v = objects->atVar(full.cs());
            if (v != nullptr) flags |= FuncTemplate::kOwnsDefault;
        }
    }
    if (v == nullptr) {
        warn("assertion failed: wrong default argument in template '%s'\n", text.cs());
        return nullptr;
    }
    v->addRef();
    flags |= FuncTemplate::kHeld;
    return v;
}

// ---- fitting ---------------------------------------------------------------------------------

bool argsMatch(Value* slot, Value* argument, unsigned short flags, bool& useDefault, Interpreter* I,
               bool intRealMix) {
    useDefault = false;
    bool optional = (flags & FuncTemplate::kOptional) != 0;
    if (argument->type() == VTUnknown) {
        if (!optional) return false;
        if ((flags & FuncTemplate::kHasDefault) != 0 && slot != nullptr) {
            useDefault = true;
            return true;
        }
    }
    if (slot == nullptr) return true;
    if (isClassSlot(slot) && static_cast<ClassValue*>(slot)->typeCode == 0) return true;
    // A value that getValue makes for the test (a preference's choice) is
    // dropped once judged; a held one stays.
    Value* resolved = argument->getValue(I);
    Value* a = resolved;
    Value* materialised = nullptr;
    if (a != nullptr && a->type() == VTSelection) {
        materialised = a->getValue(I);
        a = materialised;
    }
    if (a == nullptr) return false;
    bool fits;
    if (isClassSlot(slot)) {
        ClassValue* cls = static_cast<ClassValue*>(slot);
        if (cls->typeCode == VTBaseArray) {
            fits = a->isArray();
        } else if (sameKind(a->type(), static_cast<VType>(cls->typeCode), intRealMix)) {
            fits = true;
        } else {
            fits = a->type() == VTClass && static_cast<ClassValue*>(a)->typeCode == cls->typeCode;
        }
    } else if (sameKind(slot->type(), a->type(), intRealMix)) {
        fits = optional || eql(slot, a, I);
    } else {
        fits = optional && a->type() == VTUnknown;
    }
    if (materialised != argument) dropTemporary(materialised);
    dropTemporary(resolved, argument);
    return fits;
}

// Checks record `t` against the `n` arguments and completes the list with
// its defaults. The entries are borrowed: an argument stays its caller's, a
// default is held by the record and the no-value by the interpreter. False
// (the list unchanged) when the record does not fit.
bool BuildFunctionValue::fitsInOrder(FuncTemplate* t, int n, Value** arguments, int& count,
                                     Interpreter* I, bool typesFit) {
    if (typesFit) {
        // The record took these types before, so every parameter beyond
        // the arguments is optional: the defaults go in place.
        for (int j = 0; j < t->nParams; ++j) {
            const unsigned short flags = t->flags[j];
            const bool withDefault = (flags & FuncTemplate::kHasDefault) != 0;
            if (j >= n) {
                arguments[j] = withDefault ? t->types[j] : valueContext(I)->noValue;
            } else if (withDefault && arguments[j]->type() == VTUnknown &&
                       (flags & FuncTemplate::kOptional) != 0 && t->types[j] != nullptr) {
                // argsMatch's choice for an absent argument.
                arguments[j] = t->types[j];
            }
        }
        if (t->nParams > n) count = t->nParams;
        return true;
    }
    Value* trial[FuncTemplate::kMaxParams];
    int filled = 0;
    for (int j = 0; j < t->nParams; ++j) {
        if (j < n) {
            bool useDefault = false;
            if (!argsMatch(t->types[j], arguments[j], t->flags[j], useDefault, I, t->intRealMix)) {
                return false;
            }
            trial[filled++] = useDefault ? t->types[j] : arguments[j];
        } else if ((t->flags[j] & FuncTemplate::kOptional) == 0) {
            return false;
        } else if ((t->flags[j] & FuncTemplate::kHasDefault) != 0) {
            trial[filled++] = t->types[j];
        } else {
            trial[filled++] = valueContext(I)->noValue;
        }
    }
    std::copy(trial, trial + filled, arguments);
    if (filled > n) count = filled;
    return true;
}

namespace {

// Whether record `t` fits or refuses `n` arguments by their types alone:
// every parameter an argument meets takes any value, a type, or a default
// that an optional argument of the same type replaces. A required constant
// (compared by value) or an array class (asked of the value) depends on
// more.
bool decidedByTypes(const FuncTemplate* t, int n) {
    const int last = std::min(n, t->nParams);
    for (int j = 0; j < last; ++j) {
        Value* slot = t->types[j];
        if (slot == nullptr) continue;
        if (isClassSlot(slot)) {
            if (static_cast<ClassValue*>(slot)->typeCode == VTBaseArray) return false;
            continue;
        }
        if ((t->flags[j] & FuncTemplate::kOptional) == 0) return false;
    }
    return true;
}

// Whether a call with the `n` argument types `types` that record `t` takes has
// defaults to fill in: a parameter beyond the arguments, or an absent
// (untyped) argument. Otherwise the arguments stay as they are.
bool fillsDefaults(const FuncTemplate* t, int n, const VType* types) {
    if (t->nParams > n) return true;
    for (int k = 0; k < n; ++k)
        if (types[k] == VTUnknown) return true;
    return false;
}

}  // namespace

bool BuildFunctionValue::argumentTypes(int n, Value** arguments, Interpreter* I,
                                       ArgumentTypes& key) {
    if (n > kChoiceArgs) return false;
    key.n = n;
    for (int k = 0; k < n; ++k) {
        Value* passed = arguments[k];
        if (passed->type() == VTUnknown) {
            key.types[k] = VTUnknown;
            continue;
        }
        // Read as argsMatch reads it; a value made for the reading is
        // dropped again.
        Value* resolved = passed->getValue(I);
        const VType type = resolved != nullptr ? resolved->type() : VTUnknown;
        dropTemporary(resolved, passed);
        if (type == VTUnknown || type == VTSelection || type == VTClass) return false;
        key.types[k] = type;
    }
    return true;
}

unsigned BuildFunctionValue::newTemplateGeneration() {
    // 0 is no generation: a call place that chose nothing has it.
    static std::atomic<unsigned> last{0};
    unsigned next = last.fetch_add(1, std::memory_order_relaxed) + 1;
    if (next == 0) next = last.fetch_add(1, std::memory_order_relaxed) + 1;
    return next;
}

BuiltinHandler BuildFunctionValue::searchTemplate(int& n, Value** arguments, Interpreter* I) {
    bool byTypes = false;
    return chooseTemplate(n, arguments, I, byTypes);
}

BuiltinHandler BuildFunctionValue::chooseTemplate(int& n, Value** arguments, Interpreter* I,
                                                  bool& byTypes) {
    // A remembered choice is of the present generation only when no text
    // was kept after the parse that chose it.
    ArgumentTypes key;
    const bool keyed = argumentTypes(n, arguments, I, key);
    byTypes = keyed;
    if (keyed) {
        for (const TemplateChoice& c : choices_) {
            if (c.generation != templateGeneration_ || !(c.key == key) ||
                c.position >= templates.count || templates.record(c.position) != c.record)
                continue;
            FuncTemplate* t = c.record;
            if (!c.fillsDefaults) return t->handler;
            int count = n;
            fitsInOrder(t, n, arguments, count, I, true);
            n = count;
            return t->handler;
        }
    }
    parseKeptTemplates();
    for (int r = templates.count - 1; r >= 0; --r) {
        FuncTemplate* t = templates.record(r);
        byTypes = byTypes && decidedByTypes(t, n);
        int count = n;
        bool fits = false;
        if (t->strictCount && n > t->nParams)
            fits = t->nParams == 0;
        else
            fits = t->nParams == 0 || fitsInOrder(t, n, arguments, count, I);
        if (!fits) continue;
        if (byTypes) {
            TemplateChoice& c = choices_[nextChoice_];
            nextChoice_ = (nextChoice_ + 1) % 2;
            c = TemplateChoice{templateGeneration_, key, t, r, fillsDefaults(t, key.n, key.types)};
        }
        n = count;
        return t->handler;
    }
    byTypes = false;
    return nullptr;
}

bool next_disposition(int* order, int count, int n) {
    bool used[kMaxCallArgs + 2] = {};
    for (int k = 0; k < count; ++k) used[order[k]] = true;
    for (int place = count - 1; place >= 0; --place) {
        used[order[place]] = false;
        int next = order[place] + 1;
        while (next <= n && used[next]) ++next;
        if (next > n) continue;
        order[place] = next;
        used[next] = true;
        int candidate = 1;
        for (int later = place + 1; later < count; ++later) {
            while (used[candidate]) ++candidate;
            order[later] = candidate;
            used[candidate] = true;
        }
        return true;
    }
    return false;
}

// The reordering search on one record: `trial` receives `count` entries
// rearranged into parameter order, borrowed like those of `fitsInOrder`.
bool BuildFunctionValue::fitsReordered(FuncTemplate* t, int n, Value** arguments, Value** trial,
                                       int& count, Interpreter* I) {
    count = n;
    std::copy(arguments, arguments + n, trial);
    while (count < t->nParams) trial[count++] = valueContext(I)->noValue;
    for (int i = t->nParams - 1; i >= 0; --i) {
        bool withDefault = (t->flags[i] & FuncTemplate::kOptional) != 0 &&
                           (t->flags[i] & FuncTemplate::kHasDefault) != 0;
        if (!withDefault || trial[i]->type() != VTUnknown) continue;
        Value* def = t->types[i];
        if (i > 0 && trial[i - 1]->type() == def->type() &&
            (t->flags[i - 1] & FuncTemplate::kHasDefault) != 0) {
            def = t->types[i - 1];
        }
        trial[i] = def;
    }
    if (t->nParams == 0) return true;
    FitTable fit{};
    for (int j = 0; j < t->nParams; ++j) {
        for (int i = 0; i < count; ++i) {
            Value* a = trial[i];
            bool useDefault = false;
            fit[j][i] = argsMatch(t->types[j], a, t->flags[j], useDefault, I, true) ||
                        (a->type() == VTUnknown && (t->flags[j] & FuncTemplate::kOptional) != 0);
        }
    }
    int order[kMaxCallArgs];
    if (!firstFittingOrder(fit, t->nParams, count, order)) return false;
    Value* arranged[kMaxCallArgs];
    for (int k = 0; k < count; ++k) arranged[k] = trial[order[k]];
    std::copy(arranged, arranged + count, trial);
    return true;
}

BuiltinHandler BuildFunctionValue::searchTemplateReorder(int& n, Value** arguments,
                                                         Interpreter* I) {
    if (n > kMaxCallArgs) return nullptr;
    parseKeptTemplates();
    for (int r = templates.count - 1; r >= 0; --r) {
        FuncTemplate* t = templates.record(r);
        if (t->strictCount && n > t->nParams && t->nParams != 0) continue;
        if (t->nParams > kMaxCallArgs) continue;
        Value* trial[kMaxCallArgs];
        int count = 0;
        if (!fitsReordered(t, n, arguments, trial, count, I)) continue;
        std::copy(trial, trial + count, arguments);
        n = count;
        return t->handler;
    }
    return nullptr;
}

// ---- help ------------------------------------------------------------------------------------

namespace {

bool isCharToken(const Lexem& token, char c) {
    return token.kind == LexChar ? token.ch == c : token.AsString() == VunString(1, c);
}

}  // namespace

VunString template2helpString(const char* text, BuildFunctionValue* function) {
    bool isFunction = function->pushResult();
    VunString help("  ");
    help += function->name;
    help += isFunction ? "( " : " ";
    Scaner scanner(text, nullptr, true);
    bool optional = false;
    int inGroup = 0;  // 0 outside, 1 at the group's first word, 2 later
    for (;;) {
        Lexem token = scanner.getLexem(false);
        if (token.kind == LexEnd) break;
        if (isCharToken(token, '{')) {
            inGroup = 1;
            continue;
        }
        if (isCharToken(token, '}')) {
            help += "}";
            inGroup = 0;
            help += " ";
            continue;
        }
        if (isCharToken(token, ']')) continue;
        if (isCharToken(token, '[')) {
            optional = true;
            continue;
        }
        VunString word = token.AsString();
        const char* bar = std::strchr(word.cs(), '_');
        VunString type =
            bar != nullptr ? VunString(word.cs(), static_cast<int>(bar - word.cs())) : word;
        VunString pname = bar != nullptr ? VunString(bar + 1) : VunString("");
        bool wordType = type.length() > 0 && type[0] == 'w';
        if (optional) help += "[";
        if (inGroup != 2) {
            help += pname;
            if (pname.length() > 0 && type.length() > 0 && !wordType) help += "=";
            if (inGroup == 1) help += "{";
        }
        int after = scanner.position();
        if (after < scanner.length() && scanner.source()[after] == '=') {
            scanner.setPosition(after + 1);
            Lexem def = scanner.getLexem();
            help += def.AsString();
            if (def.kind == LexConstant) dropTemporary(def.value);
        } else if (!wordType) {
            help += type;
        }
        if (inGroup != 0) {
            Lexem separator = scanner.getLexem(false);
            VunString sep = separator.AsString();
            help += sep;
            if (sep == "}") {
                inGroup = 0;
            } else {
                inGroup = 2;
            }
        }
        if (optional) help += "]";
        optional = false;
        if (inGroup == 0) help += " ";
    }
    if (isFunction) help += ")";
    return help;
}

void BuildFunctionValue::buildPromptHelp() {
    parseKeptTemplates();
    for (int r = 0; r < templates.count; ++r) {
        FuncTemplate* t = templates.record(r);
        if (t->text.isNull() || t->text.length() == 0) continue;
        if (helpText.length() > 0) helpText += "\n";
        helpText += template2helpString(t->text.cs(), this);
    }
}

void BuildFunctionValue::addTemplate(BuildFunctionValue* other) {
    for (int id : other->localRwords) {
        auto at = std::lower_bound(localRwords.begin(), localRwords.end(), id);
        if (at == localRwords.end() || *at != id) localRwords.insert(at, id);
    }
    parseKeptTemplates();
    other->parseKeptTemplates();
    for (int r = 0; r < other->templates.count; ++r) {
        FuncTemplate* copy = new FuncTemplate(*other->templates.record(r));
        copy->text = VunString();
        for (int j = 0; j < copy->nParams; ++j) {
            if (copy->types[j] == nullptr) continue;
            copy->types[j]->addRef();
            copy->flags[j] |= FuncTemplate::kHeld;
        }
        templates.Insert(copy);
    }
    templateGeneration_ = newTemplateGeneration();
    helpText += "\n";
    helpText += other->helpText;
    changes |= other->changes;
}

void setDefaultArg(TemplateList& templates, Value** arguments, int& count, int& positions,
                   int overload, int index) {
    FuncTemplate* t = templates.record(overload);
    Value* def = t->types[index];
    if (index > 0 && count > 0 && arguments[count - 1]->type() == def->type()) {
        def = t->types[index - 1];
    }
    def->addRef();
    arguments[count++] = def;
    positions = count;
}
