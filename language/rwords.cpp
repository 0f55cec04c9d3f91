// Reserved words, parse status texts, the option-word registry and the
// compiler's small collections.
#include "language/rwords.h"

#include <cstdint>
#include <cstring>

#include "language/scaner.h"
#include "values/vunobjects.h"
#include "values/wordvalues.h"

const char* const rwdStr[kRwdStrCount] = {
    "while",       "if",        "endwhile", "endif",      "then",      "else",       "elseif",
    "for",         "endfor",    "try",      "endtry",     "onError",   "continue",   "break",
    "endfunction", "return",    "goto",     "call",       "import",    "local",      "global",
    "endmacro",    "endclass",  "this",     "superclass", "thisclass", "remote",     "endremote",
    "switch",      "endswitch", "case",     "default",    "null",      "cd",         "external",
    "IFDEF",       "IFNDEF",    "ELSE",     "ENDIF",      "profile",   "endprofile", "static",
    "property",    "private",   "",
};

const char* const errMessages[kErrMessagesCount] = {
    "",
    "",
    "';' expected",
    "illegal assignment",
    "expression expected",
    "for",
    "if ",
    "'then' expected",
    "whi",
    "swi",
    "cls",
    "'=' expected",
    "']' expected",
    "')' expected",
    "',' expected",
    "type mismatch",
    "logical expected",
    "bad '[index]' expression",
    "wrong function parameter(s)",
    "function name expected",
    "')' expected",
    "fun",
    "mac",
    "'return' used outside a function or macro",
    "bad '.member' expression",
    "got",
    "duplicate label",
    "script name expected",
    "bad local usage",
    "identifier expected",
    "name already exists",
    "SQL error",
    "object not found",
    "column expected",
    "unknown exec error",
    "can not execute system command",
    "srv",
    "try",
    "...",
};

int TStringCollection::Compare(void* key1, void* key2) {
    return -std::strcmp(static_cast<const char*>(key1), static_cast<const char*>(key2));
}

// ---- option words ----

namespace {

// The first number handed out when none is asked for.
constexpr int kFirstOptionWord = 400;

RWordValue* asRword(void* item) { return static_cast<RWordValue*>(item); }

void* idKey(int id) { return reinterpret_cast<void*>(static_cast<intptr_t>(id)); }

}  // namespace

RwordsByID::RwordsByID() : TCollection(10, 5) { sorted = 1; }

void* RwordsByID::KeyOf(void* item) { return idKey(asRword(item)->id); }

Rwords::Rwords() : TStringCollection(10, 5) { sorted = 1; }

Rwords::~Rwords() {
    // Not FreeAll: its Delete step would read the freed object to find its
    // number in the companion.
    byId_.count = 0;
    for (int i = 0; i < count; ++i) FreeItem(items[i]);
    count = 0;
}

void* Rwords::KeyOf(void* item) { return const_cast<char*>(asRword(item)->name.cs()); }

// The registry holds one reference on each word it lists, so that a word
// passed around as a value (an argument, a default) and released again
// stays alive while it is registered.
void Rwords::FreeItem(void* item) { asRword(item)->release(); }

int Rwords::Insert(void* item) {
    const int place = TStringCollection::Insert(item);
    // A refused text stays with the caller: the number index must not
    // keep a pointer to it.
    if (place >= 0) {
        byId_.Insert(item);
        asRword(item)->addRef();
    }
    return place;
}

void Rwords::Delete(int index) {
    if (index < 0 || index >= count) return;
    RWordValue* word = asRword(items[index]);
    TStringCollection::Delete(index);
    // The companion keeps one object per number: a plural shares its number
    // with the word, so only the very object leaves the number index.
    int at = 0;
    if (byId_.Search(idKey(word->id), at) && byId_.items[at] == word) byId_.Delete(at);
}

RWordValue* Rwords::getRWord(const char* word) {
    int at = 0;
    return Search(const_cast<char*>(word), at) ? asRword(items[at]) : nullptr;
}

int Rwords::getRWordID(const char* word) {
    RWordValue* found = getRWord(word);
    return found != nullptr ? found->id : -1;
}

int Rwords::addRword(const char* word, int id, bool withPlural) {
    int number;
    if (RWordValue* old = getRWord(word)) {
        number = old->id;
    } else if (id == -1) {
        number =
            byId_.count == 0 ? kFirstOptionWord : asRword(byId_.items[byId_.count - 1])->id + 1;
        Insert(new RWordValue(word, number));
    } else {
        int at = 0;
        if (withPlural && byId_.Search(idKey(id), at)) return -1;
        number = id;
        Insert(new RWordValue(word, number));
    }
    if (withPlural) addRword(plural(VunString(word)).cs(), number, false);
    return number;
}

Rwords& rwords() {
    // Made on first use and kept for the whole process: the option words
    // must outlive every built-in that names them.
    static Rwords* registry = new Rwords;
    return *registry;
}

// ---- compiler collections ----

void* TStack::pop() {
    if (count == 0) return nullptr;
    void* item = items[count - 1];
    Delete(count - 1);
    return item;
}

Labels::Labels() : TStringCollection(10, 5) { sorted = 1; }

Labels::~Labels() { FreeAll(); }

void* Labels::KeyOf(void* item) {
    return const_cast<char*>(static_cast<LabelRecord*>(item)->name.cs());
}

void Labels::FreeItem(void* item) { delete static_cast<LabelRecord*>(item); }

LocalData::LocalData(VunObjects* sharedTable, Labels* levelLabels, VunObjects* ownTable)
    : shared(sharedTable),
      labels(levelLabels),
      collection(std::make_unique<TCollection>(10, 5)),
      own(ownTable) {}

LocalData::~LocalData() = default;

ParamCollection::~ParamCollection() { FreeAll(); }

void ParamCollection::FreeItem(void* item) { delete static_cast<ParamRecord*>(item); }
