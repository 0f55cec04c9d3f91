// The help command's reader of the HTML manual: the quick reference, topics
// found by their anchor, and the conversion of HTML to terminal text.
#pragma once

#include "base/vunstring.h"

// The whole text of the manual, read on first use and kept for the rest of
// the process; null until it has been read.
extern VunString helpBuf;

// Prints the quick reference when `topic` is empty, "*" or begins with
// white space; then, for a topic, finds its anchor (name="topic") in the
// manual `helpFile` and writes its text up to the next "<hr>", converted
// by `outHtml`, to `vunout`. False after "can not open help file\n" or
// "not found\n".
bool vunHelp(const char* topic, const char* helpFile);

// The terminal form of an HTML fragment: "<br>" and newlines in "<pre>"
// blocks break lines, other newlines become blanks, bold ("<b>") and link
// ("<a href") text carries the terminal's bold and underline escapes before
// each character, and lines are wrapped at the last blank once they pass 80
// columns. Ends with "\n". One pass over the text.
VunString outHtml(const char* text);
