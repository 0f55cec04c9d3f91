// Code listing, call profiling and direct substitution.
#include "shell/interpreter.h"

void Interpreter::add_profile_info(const VunString&, long, const VunString&) {}
