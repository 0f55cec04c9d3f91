// How values, argument lists and callables are named in run-time messages.
#include "shell/valueprinters.h"

#include "values/values.h"

VunString func_name(Value* v) { return v->obj_name(false); }
VunString rvalue(Value* v) { return v->FullType(); }
VunString lvalue(Value* v) { return rvalue(v); }
VunString index2str(int, Value**) { return VunString(""); }
void reverse_index(Value**, int) {}
