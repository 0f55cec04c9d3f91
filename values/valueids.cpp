// The registry of value identifiers.
#include "values/valueids.h"

#include <cstdint>
#include <cstdio>
#include <unordered_map>

#include "values/values.h"

namespace {

struct IdRegistry {
    std::unordered_map<Value*, std::uint64_t> byValue;
    std::unordered_map<std::uint64_t, Value*> byId;
    std::uint64_t next = 1;
};

// Made on first use and never destroyed, so that values destroyed during
// the process's exit still find it.
IdRegistry& registry() {
    static auto* instance = new IdRegistry;
    return *instance;
}

// The number an identifier text spells: 1 to 16 lower-case hexadecimal
// digits without a leading zero (the only form handed out); 0 otherwise.
std::uint64_t idNumber(const char* text) {
    if (text == nullptr || *text == '\0' || *text == '0') return 0;
    std::uint64_t number = 0;
    int digits = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        int digit;
        if (*p >= '0' && *p <= '9')
            digit = *p - '0';
        else if (*p >= 'a' && *p <= 'f')
            digit = *p - 'a' + 10;
        else
            return 0;
        if (++digits > 16) return 0;
        number = number * 16 + static_cast<std::uint64_t>(digit);
    }
    return number;
}

VunString idText(std::uint64_t number) {
    char text[20];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(number));
    return VunString(text);
}

}  // namespace

VunString valueIdOf(Value* v) {
    IdRegistry& ids = registry();
    const auto found = ids.byValue.find(v);
    if (found != ids.byValue.end()) return idText(found->second);
    const std::uint64_t number = ids.next++;
    ids.byValue.emplace(v, number);
    ids.byId.emplace(number, v);
    v->setFlag(kFlagHasId);
    return idText(number);
}

Value* valueById(const char* text) {
    const std::uint64_t number = idNumber(text);
    if (number == 0) return nullptr;
    IdRegistry& ids = registry();
    const auto found = ids.byId.find(number);
    return found != ids.byId.end() ? found->second : nullptr;
}

void forgetValueId(Value* v) {
    IdRegistry& ids = registry();
    const auto found = ids.byValue.find(v);
    if (found == ids.byValue.end()) return;
    ids.byId.erase(found->second);
    ids.byValue.erase(found);
}
