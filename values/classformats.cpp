// Class display formats for the text writers.
#include "values/classformats.h"

#include "values/vunobjects.h"

const char* _getClassFormat(VType type, Interpreter* I) { return getPtrToClassFormat(type, I); }
