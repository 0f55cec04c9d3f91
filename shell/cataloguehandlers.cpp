// The handlers of the built-in catalogue, bound by name. The catalogue
// tables name every handler; only those listed here exist in the program,
// and a template whose handler is missing is left out of its callable.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "builtins/argbuiltins.h"
#include "builtins/arraybuiltins.h"
#include "builtins/collectionbuiltins.h"
#include "builtins/constructorbuiltins.h"
#include "builtins/containerbuiltins.h"
#include "builtins/datebuiltins.h"
#include "builtins/distancebuiltins.h"
#include "builtins/distbuiltins.h"
#include "builtins/elementarybuiltins.h"
#include "builtins/geometrybuiltins.h"
#include "builtins/groupbuiltins.h"
#include "builtins/infintbuiltins.h"
#include "builtins/joinbuiltins.h"
#include "builtins/logicalbuiltins.h"
#include "builtins/matchbuiltins.h"
#include "builtins/matrixbuiltins.h"
#include "builtins/minimize.h"
#include "builtins/objectbuiltins.h"
#include "builtins/patternbuiltins.h"
#include "builtins/randombuiltins.h"
#include "builtins/sparsebuiltins.h"
#include "builtins/spec_funcs.h"
#include "builtins/statbuiltins.h"
#include "builtins/systembuiltins.h"
#include "builtins/tablebuiltins.h"
#include "builtins/textbuiltins.h"
#include "db/databasevalue.h"
#include "db/execsql.h"
#include "db/sqlscript.h"
#include "io/vunfile.h"
#include "net/encodingbuiltins.h"
#include "net/remoteshellhandlers.h"
#include "net/sendmail.h"
#include "net/sockethandlers.h"
#include "shell/catalogue.h"
#include "shell/cataloguehandlernames.h"
#include "shell/catalogsteps.h"
#include "shell/commands.h"
#include "shell/sortcommand.h"
#include "values/vunobjects.h"

namespace {

struct HandlerBinding {
    const char* name;
    BuiltinHandler handler;
};

// Sorted by name in byte order (checked at compile time below), which keeps
// the rows easy to find and free of duplicates.
constexpr HandlerBinding kHandlers[] = {
#define VUN_HANDLER_BINDING(name) {#name, name},
    VUN_CATALOGUE_HANDLERS(VUN_HANDLER_BINDING)
#undef VUN_HANDLER_BINDING
};

constexpr bool sortedByName() {
    for (std::size_t i = 1; i < std::size(kHandlers); ++i)
        if (cat::compareNames(kHandlers[i - 1].name, kHandlers[i].name) >= 0) return false;
    return true;
}
static_assert(sortedByName(), "catalogue handlers must be sorted by name without duplicates");

// The start-up binds every template of the catalogue by name, well over a
// thousand look-ups: an open-addressing index over the table, made at
// compile time, finds a name with one hash and one comparison as a rule.
constexpr std::uint32_t nameHash(const char* name) {
    std::uint32_t h = 2166136261u;
    for (; *name != '\0'; ++name) h = (h ^ static_cast<unsigned char>(*name)) * 16777619u;
    return h;
}

constexpr std::size_t kIndexSlots = 2048;  // a power of two, above twice the rows
static_assert(std::size(kHandlers) * 2 < kIndexSlots);

// Row number + 1 per slot, 0 for a free slot.
struct HandlerIndex {
    std::uint16_t slots[kIndexSlots] = {};
};

constexpr HandlerIndex makeIndex() {
    HandlerIndex index;
    for (std::size_t row = 0; row < std::size(kHandlers); ++row) {
        std::size_t at = nameHash(kHandlers[row].name) & (kIndexSlots - 1);
        while (index.slots[at] != 0) at = (at + 1) & (kIndexSlots - 1);
        index.slots[at] = static_cast<std::uint16_t>(row + 1);
    }
    return index;
}
constexpr HandlerIndex kIndex = makeIndex();

// The rows as the program keeps them, made from `kHandlers` at compile time:
// the names in one pool of characters and the handlers in an array of their
// own, so that only the handlers' addresses are relocated at start.
constexpr std::size_t namePoolSize() {
    std::size_t size = 0;
    for (const HandlerBinding& row : kHandlers)
        size += std::char_traits<char>::length(row.name) + 1;
    return size;
}

struct HandlerNames {
    std::uint16_t at[std::size(kHandlers)] = {};
    char pool[namePoolSize()] = {};
};

constexpr HandlerNames makeNames() {
    HandlerNames names;
    std::size_t used = 0;
    for (std::size_t row = 0; row < std::size(kHandlers); ++row) {
        names.at[row] = static_cast<std::uint16_t>(used);
        for (const char* c = kHandlers[row].name;; ++c) {
            names.pool[used++] = *c;
            if (*c == '\0') break;
        }
    }
    return names;
}
constexpr HandlerNames kNames = makeNames();
static_assert(namePoolSize() <= 0xffff);

struct HandlerFunctions {
    BuiltinHandler at[std::size(kHandlers)] = {};
};

constexpr HandlerFunctions makeFunctions() {
    HandlerFunctions functions;
    for (std::size_t row = 0; row < std::size(kHandlers); ++row)
        functions.at[row] = kHandlers[row].handler;
    return functions;
}
constexpr HandlerFunctions kFunctions = makeFunctions();

}  // namespace

BuiltinHandler catalogueHandler(const char* name) {
    if (name == nullptr) return nullptr;
    for (std::size_t at = nameHash(name) & (kIndexSlots - 1);; at = (at + 1) & (kIndexSlots - 1)) {
        const std::uint16_t row = kIndex.slots[at];
        if (row == 0) return nullptr;
        if (std::strcmp(kNames.pool + kNames.at[row - 1], name) == 0) return kFunctions.at[row - 1];
    }
}

BuiltinHandler catalogueHandlerAt(int row) {
    return row >= 1 && row <= static_cast<int>(std::size(kHandlers)) ? kFunctions.at[row - 1]
                                                                     : nullptr;
}
