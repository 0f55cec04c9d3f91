// The help command's reader of the HTML manual: the quick reference, topics
// found by their anchor, and the conversion of HTML to terminal text.
#pragma once

#include <string>
#include <vector>

#include "base/vunstring.h"

// The whole text of the manual, read on first use and kept for the rest of
// the process; null until it has been read.
extern VunString helpBuf;

// The files the manual is read from, in order: man/vun.htm under the
// program home `home`; for a program run from its build folder, the
// checkout's; the one installed beside the program
// (PREFIX/share/vun/man/vun.htm for PREFIX/bin/vun).
std::vector<std::string> manualCandidates(const VunString& home);

// Prints the quick reference when `topic` is empty, "*" or begins with
// white space; then, for a topic, finds its section in the first of
// `manuals` that can be read: the anchor name="topic", else a name that
// differs only in case, else the name the table of other tools' names
// (section othernames) gives; and writes its text up to the next "<hr>",
// converted by `outHtml` (escapes only on a terminal), to `vunout`. False
// after "can not open help file (tried ...); give the program home with -p
// or VUNHOME\n", or "not found\n" (with "; did you mean: A, B" when
// section names lie close to the topic).
bool vunHelp(const char* topic, const std::vector<std::string>& manuals);

// The terminal form of an HTML fragment: "<br>" and newlines in "<pre>"
// blocks break lines, other newlines become blanks, bold ("<b>") and link
// ("<a href") text carries the terminal's bold and underline escapes before
// each character when `escapes` (plain text otherwise, for a file or a
// pipe), and lines are wrapped at the last blank once they pass 80 columns.
// Ends with "\n". One pass over the text.
VunString outHtml(const char* text, bool escapes = true);
