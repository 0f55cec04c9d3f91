// Compiled-code files: a compiled program with the named objects its
// instructions refer to and the modules that were loaded. The file is the
// magic "VUC107", then the sources, modules, script functions, script
// classes and aliases, then the instruction records to its end. This
// header recognises files by their magic and installs the loaders; the
// code list reads and writes them (`VunCode::read`, `VunCode::write`).
#pragma once

#include "base/vunstring.h"

struct VunHooks;

// The magic's prefix; its last character is replaced by the version.
extern const char* const VUN_CODE_PREFIX;

// The magic of the files written: the prefix ending in '7'.
VunString makeVunCodeMagic();

// Reads the first 6 bytes of the file open on `fd` and goes back to where it
// was; true when the first 5 equal the first 5 characters of "VUC100", and
// `version` then receives the sixth byte.
bool isVunCodeFile(int fd, char& version);
// The same on the file `path`; false when it cannot be opened.
bool isVunCodeFile(const char* path, char& version);

// Installs the compiled-code readers the compiler's "call" and "read
// module" reach through base/hooks.h (`readCompiledCode`,
// `readCompiledCodeFd`), both reading with the running interpreter.
void installCodeFileHooks(VunHooks& hooks);
