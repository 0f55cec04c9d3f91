// The output pager of the console: long output shown on a terminal stops
// after each screenful with the prompt "---more---" and waits for one key
// (next page, next line, quit, help, search). The pager lives in `VunOut`
// (shell/vunio.h): `startMore` turns it on, `stopMore` off, and in between
// every `write` of the stream passes through it.
#pragma once

#include "base/vunstring.h"

class VunOut;

// The routine that tells the screen size in columns and rows; replaceable.
using ScreenSizeRoutine = void (*)(int& columns, int& rows);
extern ScreenSizeRoutine get_scr_size;
// The window size of the terminal on descriptor 1; 80 by 24 when the query
// fails or gives 0.
void get_scr_size_console(int& columns, int& rows);

// The pager's help text, shown for "h".
extern const char helpmore[];

// Asks the user with the line editor under `prompt` (`okChars` as the keys
// that answer at once, null for a whole line; arrows up and down answer
// "[A" and "[B"), then erases prompt and answer from the screen. The pager
// of `out` is off while the question is asked and on again after.
VunString ask_and_clear(VunOut& out, const VunString& prompt, const char* okChars);

// Appends `text` to `s` with its `length` bytes from `start` in reverse
// video.
void addWithBold(VunString& s, const char* text, int start, int length);
