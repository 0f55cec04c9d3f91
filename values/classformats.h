// The display format a class object carries: the text of its "format"
// option, which the table, matrix and array writers use as the default
// conversion of their cells and elements.
#pragma once

#include "base/vtype.h"

class Interpreter;

// The text of the "format" option of the class of type code `type` (`I`'s
// class table, the running interpreter's for null); null when the class has
// none or it is not a string. The text belongs to the class object.
const char* _getClassFormat(VType type, Interpreter* I);
