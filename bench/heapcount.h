// Counts the calls of the global allocator in a benchmark program: the
// replaced operator new adds one to `heapAllocs` per call. Every
// bench_*.cpp is a program of its own; include this in that one file only.
#pragma once

#include <cstdlib>
#include <new>

// With optimisation GCC pairs the library's sized delete with the replaced
// new below and reports a mismatch that is not there (both use malloc/free).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

inline long heapAllocs = 0;

void* operator new(std::size_t size) {
    ++heapAllocs;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Out of line so that the compiler does not pair a free with an inlined new.
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
