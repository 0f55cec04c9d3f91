/*
 * Defines the process-wide flag, false before any dynamic initialisation runs.
 */
#include "shell/exitmemory.h"

bool KeepHeapAtExit = false;
