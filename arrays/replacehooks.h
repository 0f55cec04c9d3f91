// The value hooks of the regular-expression replacement by a script
// function.
#pragma once

struct VunHooks;

// Installs the value hooks through which the regular-expression engine
// replaces matches by the results of a script function (string arguments
// made and held, results read as a string, a character or a string array).
void installReplaceValueHooks(VunHooks& hooks);
