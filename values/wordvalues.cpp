// Plural entries, reserved-word values, the option-word registry and the
// plural of a word.
#include "values/wordvalues.h"

#include <cstdint>
#include <cstring>
#include <typeinfo>

#include "values/packetbytes.h"
#include "values/valuemakers.h"

PluralValue::PluralValue(const VunString& name, VunObjectValue* target)
    : VunObjectValue(name, VTUnknown), target(target) {}

bool PluralValue::isPlural() { return true; }
bool PluralValue::showInList() { return false; }

RWordValue::RWordValue(const VunString& name, int id, unsigned flags)
    : VunObjectValue(name, VTRword, flags), id(id) {}

bool leaveWordAtExit(Value* v) {
    if (v == nullptr || v->refCount() != 1) return false;
    const std::type_info& kind = typeid(*v);
    if (kind != typeid(RWordValue) && kind != typeid(PluralValue)) return false;
    auto* word = static_cast<VunObjectValue*>(v);
    return word->header == nullptr && word->options == nullptr && word->changeHandler == nullptr &&
           word->itemChangeHandler == nullptr && word->attlist() == nullptr &&
           !word->hasFlag(kFlagHasId);
}

Value* RWordValue::makeDeepCopy() { return new RWordValue(name, id, flags()); }

Value* RWordValue::eq(Value* x) {
    if (x == nullptr) return sharedLogical(false);
    return sharedLogical(x->type() == type() && static_cast<RWordValue*>(x)->id == id);
}

int RWordValue::get_packet_size() { return 8; }

void RWordValue::get_as_packet(char* out) {
    putPacket16(out, type());
    putPacket16(out + 2, subtype());
    putPacket32(out + 4, id);
}

int RWordValue::from_bin_packet(char* in, int left, int, int) {
    PacketReader r(in, left);
    r.take(4);
    int word = r.get32();
    if (r.ok()) id = word;
    return r.used();
}

bool RWordValue::showInList() { return false; }

int TStringCollection::Compare(void* key1, void* key2) {
    return -std::strcmp(static_cast<const char*>(key1), static_cast<const char*>(key2));
}

// ---- option words ----

namespace {

// How the plural of a word of `n` bytes is formed: its first `kept` bytes,
// then `ending`. "x" becomes "ces"; "y" after a vowel (or alone) takes "s",
// after anything else becomes "ies"; "s" takes "es"; the rest take "s".
struct PluralForm {
    int kept;
    const char* ending;
};

PluralForm pluralForm(const char* word, int n) {
    if (n == 0) return {0, ""};
    const char last = word[n - 1];
    if (last == 'x') return {n - 1, "ces"};
    if (last == 'y') {
        const char before = n > 1 ? word[n - 2] : 'a';
        if (std::strchr("aouei", before) != nullptr) return {n, "s"};
        return {n - 1, "ies"};
    }
    if (last == 's') return {n, "es"};
    return {n, "s"};
}

// Room for the plurals formed in place; longer ones go through strings.
constexpr int kPluralRoom = 64;

// The plural of `word` as `form` says, into `out` (kPluralRoom bytes);
// false when it does not fit.
bool formPlural(const char* word, const PluralForm& form, char* out) {
    const size_t ending = std::strlen(form.ending);
    if (static_cast<size_t>(form.kept) + ending >= kPluralRoom) return false;
    std::memcpy(out, word, static_cast<size_t>(form.kept));
    std::memcpy(out + form.kept, form.ending, ending + 1);
    return true;
}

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

bool Rwords::Search(void* key, int& i) {
    if (!sorted || duplicates) return TStringCollection::Search(key, i);
    // The name order is that of TStringCollection::Compare: descending by
    // strcmp, so a key that compares greater lies before.
    const char* text = static_cast<const char*>(key);
    int lo = 0;
    int hi = count - 1;
    while (hi >= lo) {
        const int mid = (lo + hi) >> 1;
        const int c = std::strcmp(text, asRword(items[mid])->name.cs());
        if (c == 0) {
            i = mid;
            return true;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    i = lo;
    return false;
}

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
    if (withPlural) {
        // Formed in place: a registration adds a hundred words with their
        // plurals, and temporary strings were most of its cost.
        char formed[kPluralRoom];
        const PluralForm form = pluralForm(word, static_cast<int>(std::strlen(word)));
        if (formPlural(word, form, formed))
            addRword(formed, number, false);
        else
            addRword(plural(VunString(word)).cs(), number, false);
    }
    return number;
}

Rwords& rwords() {
    // Made on first use and kept for the whole process: the option words
    // must outlive every built-in that names them.
    static Rwords* registry = new Rwords;
    return *registry;
}

VunString plural(const VunString& word) {
    const int n = word.length();
    if (n == 0) return word;
    const PluralForm form = pluralForm(word.cs(), n);
    return (form.kept == n ? word : word.mid(0, form.kept)) + form.ending;
}
