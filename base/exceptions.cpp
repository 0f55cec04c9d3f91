// The library's exception.
#include "base/exceptions.h"

// Joins the pieces of a file error: "open" and a.txt give Cannot open file "a.txt".
VunError VunError::fileOperation(const char* operation, const VunString& fileName) {
    VunString text("Cannot ");
    text += operation;
    text += " file ";
    text += VunString::dress(fileName.cs(), true);
    return VunError(kFileOperation, text);
}
