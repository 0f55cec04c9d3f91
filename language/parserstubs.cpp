// Statements and declarations that this build does not compile yet: each
// entry point reports "an error already reported" (status 1) and fails, so a
// text that uses one of them never runs half-compiled. To be replaced by
// the real compile routines.
#include "language/parser.h"

namespace {

// The common refusal of a routine not built yet.
int notBuilt(Parser* parser) {
    parser->setError(EvalReported, 0);
    return 0;
}

}  // namespace

// ---- source files and modules (to be replaced) ----

int Parser::parse_file(const VunString&, int, VunString&, FolderValue*, bool, StringArray*) {
    return notBuilt(this);
}
int Parser::callI() { return notBuilt(this); }
int Parser::lambdaI() { return notBuilt(this); }

// ---- control statements (to be replaced) ----

int Parser::ifI() { return notBuilt(this); }
int Parser::whileI() { return notBuilt(this); }
int Parser::forI() { return notBuilt(this); }
int Parser::forInI() { return notBuilt(this); }
int Parser::switchI() { return notBuilt(this); }
int Parser::tryI() { return notBuilt(this); }
int Parser::gotoI() { return notBuilt(this); }
int Parser::labelI(const char*) { return notBuilt(this); }
int Parser::remoteI() { return notBuilt(this); }

// ---- function and macro declarations (to be replaced) ----

int Parser::function(bool, bool) { return notBuilt(this); }
int Parser::function_name(VunString&, bool&, Value*&, bool&) { return notBuilt(this); }
int Parser::functionArgs(UserFunctionValue*, int, int&, bool) { return notBuilt(this); }
int Parser::macro() { return notBuilt(this); }

// ---- class declarations (to be replaced) ----

int Parser::classI() { return notBuilt(this); }
int Parser::classBody(UserClassValue*, const Lexem&) { return notBuilt(this); }
int Parser::lambdaClassI(UserClassValue*&) { return notBuilt(this); }
int Parser::propertyI(UserClassValue*) { return notBuilt(this); }
int Parser::classMemberI(UserClassValue*, const VunString&, bool) { return notBuilt(this); }
int Parser::staticClassMemberI(UserClassValue*, const VunString&, bool) { return notBuilt(this); }

// ---- module, folder and shell statements (to be replaced) ----

int Parser::readModuleI() { return notBuilt(this); }
int Parser::importI() { return notBuilt(this); }
int Parser::cdI() { return notBuilt(this); }
int Parser::mkDirI() { return notBuilt(this); }
int Parser::deleteI() { return notBuilt(this); }
int Parser::folderI(FolderValue*, int) { return notBuilt(this); }
int Parser::getUnixBody() { return notBuilt(this); }
int Parser::prefixI(const VunString&, int, const VunString&) { return notBuilt(this); }
int Parser::setDirI() { return notBuilt(this); }

// ---- compile-time expansion of "$" strings (to be replaced) ----

bool Parser::evalI(const VunString&, Value*, bool) { return notBuilt(this) != 0; }

// ---- alias declarations and expansion (to be replaced) ----

int Parser::alias() { return notBuilt(this); }
int Parser::aliasI() { return notBuilt(this); }
int Parser::showAliasI() { return notBuilt(this); }

// ---- local and global declarations (to be replaced) ----

int Parser::localI() { return notBuilt(this); }
int Parser::globalI() { return notBuilt(this); }
