// Confinement of a process that runs untrusted script text (the fuzz
// targets): once confined, nothing the scripts do leaves the process or the
// machine. System commands, plug-in modules and network connections are
// refused by the code that would make them, and files are written only under
// one private folder. An ordinary program never confines itself.
#pragma once

// Confines the process from now on: writes only under `root` (an absolute
// folder, taken as it is written), no commands, modules or connections.
void confineProcess(const char* root);
// Whether the process is confined.
bool isConfined();
// Whether a file may be created or written at `path`: always when the
// process is not confined; else only when the path, made absolute against
// the current folder and with its "." and ".." parts resolved, lies under the
// confinement folder.
bool writeAllowed(const char* path);
// open(2) of `path` with `flags` and `mode`, for a descriptor that writes:
// -1 with errno EACCES where writeAllowed refuses the path.
int openToWrite(const char* path, int flags, unsigned mode = 0);
