// AliasValue (type 'G'): a named replacement text with positional ("$1",
// "$2", ...) or named parameters, which the compiler expands where the
// alias's name is used: it copies the alias, copies `text` into `work` and
// sets each parameter there.
#pragma once

#include <memory>

#include "values/vunobjectvalue.h"

class AliasValue : public VunObjectValue {
public:
    // Positional parameters: `nParams` is the largest n such that "$1" up
    // to "$n" all occur in `text`.
    AliasValue(const VunString& name, const VunString& text, unsigned flags = kOrdinaryFlags);
    // `n` named parameters; `names` (an array of n strings made with new[])
    // is taken over. No defaults yet.
    AliasValue(const VunString& name, const VunString& text, int n, VunString* names,
               unsigned flags = kOrdinaryFlags);
    ~AliasValue() override;

    // Named: replaces every whole-word occurrence of the i-th name (1-based)
    // in `work` by `value` and answers their number. Positional: replaces
    // every "$i", also where it begins a longer marker ("$12" for i = 1);
    // answers 0.
    int setParam(int i, const VunString& value);
    // The parameter called `name`; nothing when there is none.
    void setParam(const VunString& name, const VunString& value);
    // Gives the named parameters their default texts (an array of
    // `nParams` strings made with new[], taken over).
    void setDefaults(VunString* texts);

    // Named: the 1-based position of `name` among the names; -1 when absent
    // or positional.
    int name2index(const char* name, int start) override;
    // A new alias with the same name and text, flags 13, its own names and
    // defaults.
    Value* makeCopy() override;
    VunString asString(const char* format, const char* format2) override;
    // Writes the text unchanged.
    bool write(VunOut& out, const char* name, const char* format, const char* format2, bool header,
               RWStyle style) override;

    // ---- fields, in order ----
    VunString text;                         // the replacement text as defined
    VunString work;                         // expansion buffer
    int nParams = 0;                        // number of parameters
    int named = 0;                          // 1: named parameters
    std::unique_ptr<VunString[]> names;     // parameter names (named only)
    std::unique_ptr<VunString[]> defaults;  // their default texts (named only)
};

// The number of positional parameters of `text`: the largest n such that
// "$1" up to "$n" all occur in it.
int countPositionalParams(const VunString& text);
