// Norm names of the scripts.
#include "variant/vunnorm.h"

#include "base/vunstring.h"

#include <cstring>

VunNormType normTypeByName(const VunString& name) {
    static const struct {
        const char* name;
        VunNormType type;
    } kNames[] = {
        {"range", VunNormRange},  {"rmsd", VunNormRmsd},    {"linf", VunNormLinf},
        {"linfinity", VunNormLinf}, {"l1", VunNormL1},      {"cityblock", VunNormL1},
        {"manhattan", VunNormL1}, {"l2", VunNormL2},        {"euclidean", VunNormL2},
    };
    const int n = name.length();
    for (const auto& entry : kNames) {
        if (int(std::strlen(entry.name)) != n)
            continue;
        bool same = true;
        for (int i = 0; i < n && same; ++i)
            same = LowcaseChar(name.cs()[i]) == entry.name[i];
        if (same)
            return entry.type;
    }
    return VunNormNone;
}
