// The library behind the built-in script functions and commands.
//
// Map of builtins/:
// - callframe: what every handler shares: typed extraction of its arguments
//   by a code string (`gefuar`), the option words of the running call
//   (`geoptar`, `geoptlar`) and the wrong-arguments report (`wrarer`).
// - arraybuiltins: the constructors of "iarray", "rarray" and "sarray", the text
//   pictures of "string", the methods of "basearray", CloseConsole.
// - collectionbuiltins: the constructors of "collection" and "selection",
//   and the query-text form of "string".
// - logicalbuiltins: the constructors of "logical" and "larray", with the
//   bin masks of reals.
// - filehandlers: closing, reading and opening through the file class, and
//   the description of a path; no script name reaches them.
// - objectbuiltins: the constructor of "function" (an empty script
//   function for the text readers).
// - infintbuiltins: the constructor of "infint".
// - vunmath: numeric helpers lower layers share (`iDivide`, inline).
//
// How data moves: the built-in function object chooses the overload and
// hands its handler the argument array; the handler reads the arguments
// through the call frame, works on values of the value and array layers and
// returns a new value, a shared one, or null after a message. The running
// interpreter is reached only through base/hooks.h.
//
// Other folders may include every header listed above.
#pragma once

#include "builtins/callframe.h"
#include "builtins/arraybuiltins.h"
#include "builtins/collectionbuiltins.h"
#include "builtins/filehandlers.h"
#include "builtins/infintbuiltins.h"
#include "builtins/logicalbuiltins.h"
#include "builtins/objectbuiltins.h"
#include "builtins/vunmath.h"
