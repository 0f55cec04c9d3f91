// Compiled-code files: a compiled program with the named objects its
// instructions refer to and the modules that were loaded. The file is the
// magic "VUC107", then the sources, modules, script functions, script
// classes and aliases, then the instruction records to its end. This
// header installs the loaders (the magic that recognises the files is in
// language/codefilemagic.h); the code list reads and writes them
// (`VunCode::read`, `VunCode::write`).
#pragma once

#include "base/vunstring.h"
#include "language/codefilemagic.h"

struct VunHooks;

// The magic of the files written: the prefix ending in '7'.
VunString makeVunCodeMagic();

// Installs the compiled-code readers the compiler's "call" and "read
// module" reach through base/hooks.h (`readCompiledCode`,
// `readCompiledCodeFd`), both reading with the running interpreter.
void installCodeFileHooks(VunHooks& hooks);
