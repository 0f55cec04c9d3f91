// The hooks through which the lower layers reach a session, installed
// together by the shell and by programs that read code without a session's
// command line (fuzz targets, benchmarks).
#pragma once

struct VunHooks;

// Installs every hook above the interpreter's own that a session needs:
// the class look-ups, the class services, the compiler's, the shell's, the
// module loaders and the compiled-code readers. The interpreter's hooks
// (error writer, console, calls) follow `Interpreter::makeCurrent`.
void installSessionHooks(VunHooks& hooks);
