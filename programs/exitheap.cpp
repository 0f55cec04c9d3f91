// The programs' global operator delete, which leaves the block where it is
// while KeepHeapAtExit is set (shell/exitmemory.h). It is linked into the
// three programs only: the library they share serves tests and benchmarks
// too, some of which replace the global allocator themselves.
#include <cstdlib>
#include <new>

#include "shell/exitmemory.h"

#if !VUN_ADDRESS_SANITIZER
// The C++ runtime's operator new takes its blocks from malloc, and its other
// forms of delete (nothrow, array) come here, so free is the matching
// release. The aligned forms stay the runtime's.
void operator delete(void* p) noexcept {
    if (!KeepHeapAtExit) std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    if (!KeepHeapAtExit) std::free(p);
}
void operator delete[](void* p) noexcept {
    if (!KeepHeapAtExit) std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    if (!KeepHeapAtExit) std::free(p);
}
#endif
