// Class declarations and member access.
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

int Parser::classI() { return notBuilt(this); }
int Parser::classBody(UserClassValue*, const Lexem&) { return notBuilt(this); }
int Parser::lambdaClassI(UserClassValue*&) { return notBuilt(this); }
int Parser::propertyI(UserClassValue*) { return notBuilt(this); }
int Parser::classMemberI(UserClassValue*, const VunString&, bool) { return notBuilt(this); }
int Parser::staticClassMemberI(UserClassValue*, const VunString&, bool) { return notBuilt(this); }
