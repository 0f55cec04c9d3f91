// Values a loop test keeps alive for its whole length. They may come from
// the interpreter's pools, so the fixture releases them before the shell
// goes.
#pragma once

#include <vector>

#include "values/values.h"

class KeptValues {
public:
    // Holds `v` (one reference) until `releaseKept`; answers it.
    template <class T>
    T* keep(T* v) {
        kept_.emplace_back(v);
        return v;
    }
    void releaseKept() { kept_.clear(); }

private:
    std::vector<ValueRef> kept_;
};
