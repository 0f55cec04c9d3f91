// Source records and the list that owns them.
#include "shell/sources.h"

#include <cstdlib>
#include <cstring>
#include <new>

Source* Source::copyOf(const char* text, const VunString& name) {
    char* copy = nullptr;
    if (text != nullptr) {
        const size_t size = std::strlen(text) + 1;
        copy = static_cast<char*>(std::malloc(size));
        if (copy == nullptr) throw std::bad_alloc();
        std::memcpy(copy, text, size);
    }
    return new Source(copy, name);
}

Source::~Source() {
    std::free(text);
}

// Kept in pointer order, which makes refusing a second insertion of the same
// record a binary search.
Sources::Sources() : TCollection(50, 50) {
    sorted = 1;
}

Sources::~Sources() {
    for (int i = 0; i < count; ++i) FreeItem(items[i]);
    count = 0;
}

void Sources::FreeItem(void* item) {
    delete static_cast<Source*>(item);
}
