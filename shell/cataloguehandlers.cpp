// The handlers of the built-in catalogue, bound by name. The catalogue
// tables name every handler; only those listed here exist in the program,
// and a template whose handler is missing is left out of its callable.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "builtins/arraybuiltins.h"
#include "builtins/collectionbuiltins.h"
#include "builtins/infintbuiltins.h"
#include "builtins/joinbuiltins.h"
#include "builtins/logicalbuiltins.h"
#include "builtins/objectbuiltins.h"
#include "builtins/tablebuiltins.h"
#include "shell/catalogue.h"
#include "shell/commands.h"
#include "shell/sortcommand.h"
#include "values/vunobjects.h"

namespace {

struct HandlerBinding {
    const char* name;
    BuiltinHandler handler;
};

// Sorted by name in byte order (checked at compile time below), so that a
// look-up is a binary search.
constexpr HandlerBinding kHandlers[] = {
    {"InitRandomSeedOnChange", InitRandomSeedOnChange},
    {"cmdClear", cmdClear},
    {"cmdConnect", cmdConnect},
    {"cmdDelete_ind", cmdDelete_ind},
    {"cmdDisable", cmdDisable},
    {"cmdDisconnect", cmdDisconnect},
    {"cmdEdit", cmdEdit},
    {"cmdEnable", cmdEnable},
    {"cmdHelp", cmdHelp},
    {"cmdHistory", cmdHistory},
    {"cmdList", cmdList},
    {"cmdListClassTree", cmdListClassTree},
    {"cmdListObjects", cmdListObjects},
    {"cmdMakeIndex", cmdMakeIndex},
    {"cmdMakeLink", cmdMakeLink},
    {"cmdMkdir", cmdMkdir},
    {"cmdPause", cmdPause},
    {"cmdPrint", cmdPrint},
    {"cmdQuit", cmdQuit},
    {"cmdReadBinary", cmdReadBinary},
    {"cmdReadText", cmdReadText},
    {"cmdRegister", cmdRegister},
    {"cmdRename", cmdRename},
    {"cmdSetDir", cmdSetDir},
    {"cmdShow", cmdShow},
    {"cmdShowClass", cmdShowClass},
    {"cmdShowDir", cmdShowDir},
    {"cmdShowHistory", cmdShowHistory},
    {"cmdShow_ind", cmdShow_ind},
    {"cmdShow_stk", cmdShow_stk},
    {"cmdShow_ver", cmdShow_ver},
    {"cmdSort", cmdSort},
    {"cmdSortKey", cmdSortKey},
    {"cmdTest", cmdTest},
    {"cmdUnix", cmdUnix},
    {"cmdViewInBrowser", cmdViewInBrowser},
    {"cmdWriteBinary", cmdWriteBinary},
    {"cmdWriteHistory", cmdWriteHistory},
    {"cmdWriteText", cmdWriteText},
    {"fArrayCollect", fArrayCollect},
    {"fArrayEach", fArrayEach},
    {"fArrayFilter", fArrayFilter},
    {"fArrayInsert", fArrayInsert},
    {"fArray_", fArray_},
    {"fArray_c_", fArray_c_},
    {"fArray_ci", fArray_ci},
    {"fArray_v", fArray_v},
    {"fArray_vi", fArray_vi},
    {"fCloseConsole", fCloseConsole},
    {"fCollection", fCollection},
    {"fCollection_i", fCollection_i},
    {"fCollection_s", fCollection_s},
    {"fIarray_", fIarray_},
    {"fIarray_ii", fIarray_ii},
    {"fInfInt", fInfInt},
    {"fJoin", fJoin},
    {"fLarray", fLarray},
    {"fLogical", fLogical},
    {"fLogical_Rrri", fLogical_Rrri},
    {"fLogical_ii", fLogical_ii},
    {"fLogical_rrri", fLogical_rrri},
    {"fLogical_s", fLogical_s},
    {"fRarray_", fRarray_},
    {"fRarray_ir", fRarray_ir},
    {"fRarray_irr", fRarray_irr},
    {"fRarray_rrr", fRarray_rrr},
    {"fSarray_", fSarray_},
    {"fSarray_is", fSarray_is},
    {"fSelection", fSelection},
    {"fString_Cw", fString_Cw},
    {"fString_I", fString_I},
    {"fString_R", fString_R},
    {"fTable", fTable},
    {"fTable_s", fTable_s},
    {"fUserFunction", fUserFunction},
};

constexpr bool lessName(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b);
}

constexpr bool sortedByName() {
    for (std::size_t i = 1; i < std::size(kHandlers); ++i)
        if (!lessName(kHandlers[i - 1].name, kHandlers[i].name)) return false;
    return true;
}
static_assert(sortedByName(), "catalogue handlers must be sorted by name without duplicates");

}  // namespace

BuiltinHandler catalogueHandler(const char* name) {
    if (name == nullptr) return nullptr;
    const auto* end = std::end(kHandlers);
    const auto* at = std::lower_bound(
        std::begin(kHandlers), end, name,
        [](const HandlerBinding& binding, const char* key) { return lessName(binding.name, key); });
    return at != end && std::strcmp(at->name, name) == 0 ? at->handler : nullptr;
}
