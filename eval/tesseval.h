// TessEval: an evaluator whose names are the columns of a table file, and
// the select query that evaluates one expression per row of such a file.
#pragma once

#include <cstdio>

#include "base/vunbitset.h"
#include "containers/uextpointer.h"
#include "eval/vuneval.h"

class TableEssence;

class TessEval : public VunEval {
public:
    // `tess` (not owned) must outlive the evaluator; its header must be read
    // before the expression is set, so that the column names are known.
    explicit TessEval(TableEssence* tess = nullptr) : tess_(tess) {}

    // The value of column `index` in the current row: Null when the row has
    // no value there. `args` is not looked at.
    VunVariant funcI(int index, const VunVariantVector& args) const override;
    // The number of the first column called `name`, its variant type in
    // `type`; -2 when there is none, and also for a column numbered
    // EVAL_BUILTIN_START or beyond, which the evaluator cannot address.
    int funcHash(const VunString& name, int nargs, VunVariantType& type) override;
    using VunEval::funcHash;

    // Reads the rows of `f` from the first one, evaluating the expression
    // after each: bit k tells whether it was true on row k. Stops after the
    // row that brings the number of true rows to `limit` (-1: no limit). A
    // row that cannot be read gives the null bit set. O(rows).
    VunBitSet runSelectQuery(FILE* f, int limit);

    UExtPointer<TableEssence> tess_;
};
