// Control statements.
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

int Parser::ifI() { return notBuilt(this); }
int Parser::whileI() { return notBuilt(this); }
int Parser::forI() { return notBuilt(this); }
int Parser::forInI() { return notBuilt(this); }
int Parser::switchI() { return notBuilt(this); }
int Parser::tryI() { return notBuilt(this); }
int Parser::gotoI() { return notBuilt(this); }
int Parser::labelI(const char*) { return notBuilt(this); }
int Parser::remoteI() { return notBuilt(this); }
