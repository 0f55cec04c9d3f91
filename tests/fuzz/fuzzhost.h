// The shell the fuzz targets run their inputs in: one confined shell with
// the built-in catalogue, made on first use and kept for many inputs. The
// process is confined first (base/confine.h): system commands, modules and
// connections are refused, and files are written only under a private
// temporary folder, which is also HOME, TMPDIR and the current folder. The
// session output is dropped unless VUN_FUZZ_SHOW is set.
#pragma once

#include <cstddef>
#include <cstdint>

class Interpreter;
class VUNShell;

namespace fuzzhost {

// Operations (jumps and check points) one input may run before its run is
// stopped.
inline constexpr long kOperationBudget = 100000;
// Inputs one shell serves before a new one is made, which bounds what the
// sources, code list and class table collect.
inline constexpr int kInputsPerShell = 256;
// Heap bytes in use above which the shell is replaced after an input: the
// code list keeps every compiled constant for the session, and texts folded
// while compiling may be tens of megabytes each.
inline constexpr size_t kHeapPerShell = size_t{256} << 20;

// The shell, made (with the confinement) on first use.
VUNShell& shell();
Interpreter& interpreter();

// Runs `size` bytes as one script buffer named "fuzz", as the programs run
// a script (bare expression statements show their values): compiled and run
// with the operation budget; `quit` ends this input only. Afterwards the
// run's state is reset: the stop, quit and error flags, the instruction
// position, the stacks, the current folder and the global names the input
// made.
void runScript(const uint8_t* data, size_t size);

// Reads `size` bytes as a compiled-code image (magic included) into the
// shell and, when the reader accepts it, runs its top-level code as
// `runScript` runs a script, with the same reset afterwards. The reader's
// result: the position reached, or 0 after a refusal; `said` tells whether
// the reader issued any message, shown or not (an earlier input may have
// turned the error switch off).
int runCodeImage(const uint8_t* data, size_t size, bool& said);

// Marks the end of one input: every kInputsPerShell inputs, or once the
// heap in use passes kHeapPerShell, the shell is replaced by a new one.
// With VUN_FUZZ_LEAKS=FOLDER in the environment, each replaced shell is
// followed by a leak check; after a report the inputs that shell served are
// written to FOLDER and the process ends. The shell live at the process's
// end is deleted before the sanitizer's own check at exit.
void endInput();

}  // namespace fuzzhost
