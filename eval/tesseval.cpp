// The select query over table files: names are columns of the current row.
#include "eval/tesseval.h"

#include <climits>

#include "base/debug_env.h"
#include "variant/idb.h"

VunVariant TessEval::funcI(int index, const VunVariantVector&) const {
    return tess_->column(index)->getAsVariant();
}

int TessEval::funcHash(const VunString& name, int, VunVariantType& type) {
    VUN_CHECK_TEXT(tess_.ptr() != nullptr, "tess_.notNull()");
    const int res = tess_->findColumnByName(name);
    // The column count comes from the file: a number the evaluator cannot
    // address leaves the name unknown rather than ending the process.
    if (res < 0 || res >= EVAL_BUILTIN_START) return -2;
    type = tess_->column(res)->variantType();
    return res;
}

VunBitSet TessEval::runSelectQuery(FILE* f, int limit) {
    if (limit == -1) limit = INT_MAX;
    VUN_CHECK_TEXT(limit >= 0, "limit >= 0");
    VUN_CHECK_TEXT(tess_.ptr() != nullptr, "tess_.notNull()");
    VUN_CHECK_TEXT(tess_->hasHeader(), "tess_->hasHeader()");
    VunBitSet result(0);
    bool ok = true;
    VunString buffer;
    if (!tess_->begin(f)) return VunBitSet();
    int matches = 0;
    int rows = 0;
    while (matches < limit) {
        if (!tess_->readNextRow(f, &ok, buffer)) break;
        const bool hit = eval().toBool(nullptr);
        result.resizeDataSafe(++rows, hit);
        if (hit) ++matches;
    }
    return ok ? result : VunBitSet();
}
