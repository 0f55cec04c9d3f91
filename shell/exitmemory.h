// The heap at the end of the process. The program's last teardown deletes
// every object of the session so that each still does what it must on the
// way out (output flushed, files written and closed, connections ended);
// the memory itself the system takes back at once when the process ends, so
// during that teardown the blocks are not handed back to the allocator one
// by one.
#pragma once

// 1 in a build with the address sanitizer (GCC and clang say so differently).
#if defined(__SANITIZE_ADDRESS__)
#define VUN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VUN_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef VUN_ADDRESS_SANITIZER
#define VUN_ADDRESS_SANITIZER 0
#endif

// True while the program's last teardown runs: the programs' global operator
// delete (programs/exitheap.cpp) then leaves the block where it is. vunMain sets it around the
// final deletion of the shell; a build with the address sanitizer never sets it (its leak report
// wants every block freed) and keeps the runtime's own operator delete.
extern bool KeepHeapAtExit;
