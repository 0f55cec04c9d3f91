// MemberSlotCache: where one site of the code last found a member name of a
// script class, so that the next look-up there is one check.
#pragma once

#include <cstdint>

// The class a member name was found in and its 0-based position in that
// class's field or method list. Only a hint: a use checks that the class's
// entry at that position still has the name, and looks the name up afresh
// when it has not, so an answer never depends on the hint. Not written to
// code files.
struct MemberSlotCache {
    const void* owner = nullptr;
    int32_t slot = -1;
};
