// The shared end of every run the shell starts: a compiled text, a
// compiled-code file or image appended to the code list runs from its first
// new instruction to the end of the list, and its outcome becomes the
// shell's exit status and `QuitShell`.
#pragma once

class Interpreter;
class VUNShell;

// The buffer status after a stack overflow.
inline constexpr int kStatusStackOverflow = 34;
// The script status when compiled code cannot be loaded.
inline constexpr int kStatusCodeNotLoaded = 35;

// How a run of appended code ended.
enum class RunOutcome { Ended, Failed, StackOverflow };

// Runs the code list of `shell` from `first` to its end. A stack overflow
// is reported ("stack overflow"), every stack is cut back to its depth
// before the run and `error.action` applies as after any failed run
// ("quit" stops the session). Afterwards `QuitShell` follows the
// interpreter's stop flag.
RunOutcome runAppendedCode(VUNShell& shell, int first);

// Runs what a compiled-code read appended from `first` on: 0 after a normal
// end, 1 after a failed run, 34 after a stack overflow; the exit status is
// 1 unless the run ended normally (then it is 0 or the code given to quit).
int runLoadedCode(VUNShell& shell, int first);
