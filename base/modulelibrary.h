// Native libraries loaded at run time: plug-in modules and the libraries
// that external functions of compiled code name. Both go through the same
// name completion and the same checked open, so a code file cannot make the
// program load a library that a module could not be.
#pragma once

#include "base/vunstring.h"

// Completes a library name in place: ".so" is appended when the part after
// the last '/' (the whole name without one) holds no '.', and a name
// without '/' is given "./" in front when that file exists in the current
// directory, so that the loader takes that file rather than searching.
void checkModuleName(VunString& name);

// Opens the library `name` as `checkModuleName` completes it, with lazy
// binding: a name with '/' is that file; one without is sought in the
// loader's search folders and then again with "lib" in front. The file is
// opened once, checked on that descriptor and loaded through it, so the
// file checked is the file loaded. Refused: a file that group or others may
// write, one owned by neither root nor the running user, and one below a
// folder that others may write and that lacks the sticky bit (a sticky
// folder such as /tmp lets no one replace another's file, and the file's
// owner is already root or the user). The loader handle, or null with the
// reason in `error`: the loader's text, or "module file '%s' is not safe to
// load: " and "writable by group or others", "owned by another user" or
// "folder '%s' is writable by others".
void* openModuleLibrary(const VunString& name, VunString& error);

// Closes a handle `openModuleLibrary` gave; null does nothing.
void closeModuleLibrary(void* handle);

// The address of `symbol` in the library, null when it has none.
void* moduleSymbol(void* handle, const char* symbol);
