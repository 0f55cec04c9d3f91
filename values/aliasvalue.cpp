// Aliases: parameter counting, parameter substitution and copies.
#include "values/aliasvalue.h"

#include <cstring>

#include "base/hooks.h"

namespace {

VunString marker(int i) { return VunString::printf("$%d", i); }

// A null array stays null, so an alias without defaults copies as one without defaults. The result
// has at least one element even when n is 0.
std::unique_ptr<VunString[]> copyTexts(const VunString* texts, int n) {
    if (texts == nullptr) return nullptr;
    std::unique_ptr<VunString[]> copy(new VunString[n > 0 ? n : 1]);
    for (int k = 0; k < n; ++k) copy[k] = texts[k];
    return copy;
}

}  // namespace

// Tries "$1", "$2" and so on until one is missing, so a gap ends the count: "$1 $3" gives 1. The
// search is for plain bytes, so "$12" alone also counts as "$1".
int countPositionalParams(const VunString& text) {
    int n = 0;
    for (;;) {
        VunString next = marker(n + 1);
        if (text.index(next.length(), next.cs(), 0, ExactBytes) < 0) return n;
        ++n;
    }
}

AliasValue::AliasValue(const VunString& name, const VunString& text, unsigned flags)
    : VunObjectValue(name, VTAlias, flags),
      text(text),
      work(text),
      nParams(countPositionalParams(text)) {}

AliasValue::AliasValue(const VunString& name, const VunString& text, int n, VunString* names,
                       unsigned flags)
    : VunObjectValue(name, VTAlias, flags),
      text(text),
      work(text),
      nParams(n),
      named(1),
      names(names) {}

AliasValue::~AliasValue() = default;

int AliasValue::setParam(int i, const VunString& value) {
    if (named) {
        if (i < 1 || i > nParams || !names) return 0;
        const VunString& word = names[i - 1];
        return work.replace(word.length(), word.cs(), value.length(), value.cs(), true, true);
    }
    // Each call edits what earlier calls left in `work`. With i = 1 and value "x", "$12" becomes
    // "x2", so a later call for 12 no longer finds its marker.
    VunString m = marker(i);
    work.replace(m.length(), m.cs(), value.length(), value.cs(), true, false);
    return 0;
}

void AliasValue::setParam(const VunString& name, const VunString& value) {
    int i = name2index(name.cs(), 0);
    // A positional alias or an unknown name gives -1 and leaves `work` unchanged.
    if (i > 0) setParam(i, value);
}

// Frees any earlier defaults; makeCopy reads `nParams` entries from the array.
void AliasValue::setDefaults(VunString* texts) { defaults.reset(texts); }

int AliasValue::name2index(const char* name, int) {
    if (!named || !names || name == nullptr) return -1;
    for (int k = 0; k < nParams; ++k)
        if (std::strcmp(names[k].cs(), name) == 0) return k + 1;
    return -1;
}

Value* AliasValue::makeCopy() {
    // The constructor counts the markers again and starts `work` from `text`, so substitutions
    // already made here are not carried over.
    if (!named) return new AliasValue(name, text, kOrdinaryFlags);
    AliasValue* copy = new AliasValue(name, text, nParams,
                                      copyTexts(names.get(), nParams).release(), kOrdinaryFlags);
    copy->defaults = copyTexts(defaults.get(), nParams);
    return copy;
}

VunString AliasValue::asString(const char*, const char*) { return text; }

bool AliasValue::write(VunOut& out, const char*, const char*, const char*, bool, RWStyle) {
    writeToStream(out, text.cs(), text.length());
    return true;
}
