// Module, folder and shell statements.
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

int Parser::readModuleI() { return notBuilt(this); }
int Parser::importI() { return notBuilt(this); }
int Parser::cdI() { return notBuilt(this); }
int Parser::mkDirI() { return notBuilt(this); }
int Parser::deleteI() { return notBuilt(this); }
int Parser::folderI(FolderValue*, int) { return notBuilt(this); }
int Parser::getUnixBody() { return notBuilt(this); }
int Parser::prefixI(const VunString&, int, const VunString&) { return notBuilt(this); }
int Parser::setDirI() { return notBuilt(this); }
