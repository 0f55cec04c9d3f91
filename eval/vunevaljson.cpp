// The JSON-like readers of variants and maps: the text is an expression of
// the evaluator, parsed and evaluated once.
#include "eval/vuneval.h"
#include "variant/vunvariant.h"

namespace {

// Parses `text` with a new evaluator; false with the message in `error`
// when the evaluator refuses it.
bool readText(VunEval& eval, const VunString& text, VunString* error) {
    if (eval.setExpression(text.isNull() ? "" : text.cs())) return true;
    if (error != nullptr) *error = eval.errorCode() != 0 ? eval.errorText() : VunString();
    return false;
}

}  // namespace

VunVariant VunVariant::fromJSON(const VunString& text, VunString* error) {
    VunEval eval;
    if (!readText(eval, text, error)) return VunVariant();
    return eval.eval();
}

bool VunVariantMap::fromString(const VunString& text, VunString* error) {
    VunEval eval;
    if (!readText(eval, text, error)) return false;
    const VunVariant value = eval.eval();
    if (value.type() != vvMap) return false;
    *this = value.atMap();
    return true;
}
