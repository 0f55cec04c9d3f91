// Fuzz target: the text readers of tables and matrices, the plain form and
// CSV. The first byte chooses how the text is read: bit 0 CSV (style 7, the
// delimiter from bits 1 and 2: ',', ';', tab or '|') or the plain form
// (style 2, blank or tab delimited); bit 3 a header line; bit 4 a matrix
// instead of a table; bit 5 several objects, one after another. The rest is
// the file's text, read from memory.
#include <cstddef>
#include <cstdint>

#include "arrays/matrixvalues.h"
#include "arrays/tablevalues.h"
#include "base/exceptions.h"
#include "shell/interpreter.h"
#include "shell/vunio.h"
#include "tests/fuzz/fuzzhost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    Interpreter& I = fuzzhost::interpreter();
    const unsigned mode = data[0];
    const bool csv = (mode & 1) != 0;
    static const char* const kCsvDelimiters[] = {",", ";", "\t", "|"};
    const char* delimiter = csv ? kCsvDelimiters[(mode >> 1) & 3] : " \t";
    const bool header = (mode & 8) != 0;
    const bool matrix = (mode & 16) != 0;
    const bool several = (mode & 32) != 0;
    Value* value =
        matrix ? static_cast<Value*>(new MatrixValue(0, 0)) : static_cast<Value*>(new TableValue());
    value->addRef();
    {
        StringVunIn in(
            VunString(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1)));
        VunString name("");
        try {
            (void)value->fromText(&I, in, name, delimiter, several, RWStyle(csv ? 7 : 2), header);
        } catch (const ERunFunction&) {
            // A read the interpreter abandoned (its message given).
        }
    }
    value->release();
    return 0;
}
