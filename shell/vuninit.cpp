// Process-wide set-up and clean-up: the shared logical values, the option
// word registry and the conversion tables.
#include "shell/vuninit.h"

#include "shell/autoconvert.h"
#include "values/rwords.h"
#include "values/valueconversions.h"
#include "values/valuemakers.h"
#include "values/values.h"

Value* TrueLogicalValue = nullptr;
Value* FalseLogicalValue = nullptr;

namespace {

// Drops the reference `shared` holds for the table of shared logicals. When
// that was the last one the value is gone, so the global and the table entry
// are cleared: a later `InitLogicalValues` then makes fresh values instead
// of keeping a dangling pointer.
void releaseShared(Value*& shared, int position) {
    if (shared == nullptr) return;
    const bool last = shared->refCount() <= 1;
    shared->release();
    if (!last) return;
    if (LogicalValues[position] == shared) LogicalValues[position] = nullptr;
    shared = nullptr;
}

}  // namespace

void VunInit() {
    InitLogicalValues();
    FalseLogicalValue = LogicalValues[0];
    TrueLogicalValue = LogicalValues[1];
    // The registry is made on first use and lives for the whole process:
    // the option words must outlive every built-in that names them.
    rwords();
    InitConvertTable();
    InitAutoConvertors();
}

void VunDone() {
    releaseShared(TrueLogicalValue, 1);
    releaseShared(FalseLogicalValue, 0);
}
