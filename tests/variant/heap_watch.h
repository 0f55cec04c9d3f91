// Watches the heap between arm() and disarm(): the number of allocations,
// the largest one and their total, through the allocation hooks of the
// address sanitizer (malloc and operator new alike). Without the sanitizer
// the watch is not available and the tests that need it skip.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*,
                                                                            size_t),
                                                         void (*freeHook)(const volatile void*));
#endif

class HeapWatch {
public:
    HeapWatch() {
#if defined(__SANITIZE_ADDRESS__)
        static const bool installed =
            __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree) != 0;
        available_ = installed;
#endif
    }
    ~HeapWatch() { armed() = false; }

    bool available() const { return available_; }
    void arm() {
        counts() = Counts{};
        armed() = true;
    }
    void disarm() { armed() = false; }

    long allocations() const { return counts().n; }
    size_t largest() const { return counts().largest; }
    size_t total() const { return counts().total; }

private:
    struct Counts {
        long n = 0;
        size_t largest = 0;
        size_t total = 0;
    };
    static bool& armed() {
        static bool on = false;
        return on;
    }
    static Counts& counts() {
        static Counts c;
        return c;
    }
    static void onMalloc(const volatile void*, size_t size) {
        if (!armed()) return;
        Counts& c = counts();
        ++c.n;
        c.total += size;
        if (size > c.largest) c.largest = size;
    }
    static void onFree(const volatile void*) {}

    bool available_ = false;
};
