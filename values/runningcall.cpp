// The callable now running and the reports that name it.
#include "values/runningcall.h"

#include "base/hooks.h"
#include "base/vunmessages.h"
#include "base/vunstring.h"
#include "values/values.h"

// Finds the running callable through a hook and writes error reports that can name it. The
// reporting functions return a fixed null or 0, which a handler can pass straight on as its
// failure result. Without an installed hook there is no callable, and each report handles that
// case itself.
Value* callableNowRunning(Interpreter* I) {
    const VunHooks& hooks = vunHooks();
    if (hooks.runningCallable == nullptr) return nullptr;
    return static_cast<Value*>(hooks.runningCallable(I));
}

Value* wrarer(const char* name) {
    if (name != nullptr && name[0] != '\0') {
        vun_wrer("wrong arguments in '%s'", name);
        return nullptr;
    }
    Value* callable = callableNowRunning(nullptr);
    if (callable == nullptr) return nullptr;
    const VunString running = callable->obj_name(false);
    if (!running.isEmpty()) vun_wrer("wrong arguments in '%s'", running.cs());
    return nullptr;
}

int wrcnver(Value* v) {
    Value* callable = callableNowRunning(nullptr);
    const VunString target = callable != nullptr ? callable->obj_name(false) : VunString("");
    // The type text is a temporary that lives until this whole statement ends, so its characters
    // stay valid during the call.
    vun_wrer("can not convert '%s' to '%s'\n", v != nullptr ? v->FullType().cs() : "", target.cs());
    return 0;
}

int wrmemer(const char* name) {
    vun_wrer("out of memory in '%s'", name != nullptr ? name : "");
    return 0;
}
