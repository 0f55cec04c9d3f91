// Source records and the list that owns them.
#include "shell/sources.h"

#include <cstdlib>
#include <cstring>
#include <new>

// The block comes from malloc because the destructor releases it with free; "abc" takes 4 bytes,
// its NUL included.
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

Source::~Source() { std::free(text); }

Sources::Sources() : TCollection(50, 50) {}

Sources::~Sources() {
    // Setting the count to zero afterwards keeps freed records out of the base destructor's view.
    for (int i = 0; i < count; ++i) FreeItem(items[i]);
    count = 0;
}

int Sources::InsertAt(int i, void* p) {
    if (members_.count(p) != 0) return -1;
    const int at = TCollection::InsertAt(i, p);
    // Recorded only once the base accepts the position, so a refused insert can be retried.
    if (at >= 0) members_.insert(p);
    return at;
}

void Sources::Delete(int i) {
    if (i < 0 || i >= count) return;
    // Must precede the base call, while items[i] is still this record; a stale entry would block
    // reinsertion.
    members_.erase(items[i]);
    TCollection::Delete(i);
}

void Sources::FreeItem(void* item) { delete static_cast<Source*>(item); }
