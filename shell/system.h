// System: one command line run through the system shell, its standard
// output (and, when asked, its standard error) captured whole.
#pragma once

#include "base/vunstring.h"

// Runs `command` as it stands (with " 2>&1" appended when `mergeStderr`),
// waits for it and puts every byte it wrote into `output` (emptied first;
// NUL bytes kept) and its wait status, unshifted, into `status`. False,
// after "can not execute System command: %s\n", when the command cannot be
// started (`status` unchanged); a command that runs and fails is true.
bool System(const VunString& command, int& status, VunString& output, bool mergeStderr);

// Runs `command` through the system shell with the session's descriptors,
// as std::system does, and gives its wait status. A command started by
// either routine inherits the environment less the text cipher's password.
// A confined process (base/confine.h) runs nothing: this routine answers -1
// after "can not execute System command: %s\n", and System false.
int runShellCommand(const char* command);
