// Fuzz target: the bytes as a binary object file read for its listing
// (header, directory in both entry forms, the type names of the entries)
// and every object read back by name.
#include <cstddef>
#include <cstdint>

#include "shell/interpreter.h"
#include "shell/vunbinio.h"
#include "tests/fuzz/fuzzhost.h"
#include "values/values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    Interpreter& I = fuzzhost::interpreter();
    VunBinaryFile file(reinterpret_cast<const char*>(data), static_cast<long>(size), &I);
    if (file.descriptor >= 0) {
        Value* listing = file.list(nullptr);
        dropTemporary(listing);
        for (int i = 0; i < file.directory.count; ++i) {
            Value* object = file.readObject(file.directory.entry(i).name);
            if (object != nullptr) {
                object->addRef();
                object->release();
            }
        }
    }
    return 0;
}
