// The declaration-only compile: a function, macro or class read back from
// text (a packet, a saved file) is compiled alone, so that the text can
// define only what it claims to define and can act on nothing else.
#pragma once

struct VunHooks;

// Compiles `text` (`length` bytes) as exactly one declaration of the kind
// `expectedKind` (VTFunction, VTMacro or VTClass) named `expectedName` (any
// name when null) into the running shell's current folder. The object made
// (a Value*, held by the object table), or null after "expected the
// declaration of '%s' only\n" or a compile error; on failure nothing the
// compile filed stays filed, class-table slots included.
void* compileDeclaration(const char* text, int length, int expectedKind, const char* expectedName,
                         void* interp);

// Installs the compiler's implementations of the hooks lower layers call.
void installCompilerHooks(VunHooks& hooks);
