// Hiding the secret arguments of built-ins in the echo of a refused call.
#include "shell/secretargs.h"

#include "base/secretmask.h"
#include "shell/valueprinters.h"
#include "values/values.h"

namespace {

// The type names of the arguments, without their values.
VunString argumentTypes(int n, Value** values) {
    VunString list("");
    for (int k = 0; k < n; ++k) {
        if (k > 0) list += ",";
        list += values[k] != nullptr ? values[k]->FullType() : VunString("");
    }
    return list;
}

}  // namespace

int secretArgument(const char* function) {
    const SecretArgument* secret = findSecretArgument(function);
    return secret != nullptr ? secret->position : -1;
}

VunString shownArguments(const char* function, int n, Value** values) {
    const SecretArgument* found = findSecretArgument(function);
    // This test comes before the position is looked at, so a types-only call returns without any
    // value being turned into text.
    if (found != nullptr && found->typesOnly) return argumentTypes(n, values);
    const int secret = found != nullptr ? found->position : -1;
    // A call too short to reach the secret has nothing to mask: position 2 with n = 2 prints the
    // plain list.
    if (secret < 0 || secret >= n) return index2str(n, values);
    VunString text = index2str(secret, values);
    if (secret > 0 && !text.isEmpty() && text.last() != ',') text += ",";
    text += kSecretMask;
    // With n = 4 and the secret at 1, the 4 - 1 - 1 = 2 arguments from values + 2 follow the mask.
    if (secret < n - 1) {
        text += ",";
        text += index2str(n - secret - 1, values + secret + 1);
    }
    return text;
}
