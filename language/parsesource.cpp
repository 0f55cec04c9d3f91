// Source files, modules, script calls and anonymous functions.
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

int Parser::parse_file(const VunString&, int, VunString&, FolderValue*, bool, StringArray*) {
    return notBuilt(this);
}
int Parser::callI() { return notBuilt(this); }
int Parser::lambdaI() { return notBuilt(this); }
