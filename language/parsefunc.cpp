// Function and macro declarations.
// Not compiled yet: each entry point reports "an error already reported"
// (status 1) and fails, so a text that uses one never runs half-compiled.
#include "language/parser.h"

namespace {

// The common refusal of a routine not built yet.
int notBuilt(Parser* parser) {
    parser->setError(EvalReported, 0);
    return 0;
}

}  // namespace

int Parser::function(bool, bool) { return notBuilt(this); }
int Parser::function_name(VunString&, bool&, Value*&, bool&) { return notBuilt(this); }
int Parser::functionArgs(UserFunctionValue*, int, int&, bool) { return notBuilt(this); }
int Parser::macro() { return notBuilt(this); }
