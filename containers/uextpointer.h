// UExtPointer<T>: a borrowed pointer to an object that somebody else owns;
// the holder never deletes it.
#pragma once

#include "base/debug_env.h"

template <class T>
class UExtPointer {
public:
    UExtPointer() : p(nullptr) {}
    UExtPointer(T* q) : p(q) {}

    T* operator->() const {
        VUN_CHECK(p);
        return p;
    }
    T* ptr() const { return p; }

private:
    T* p;
};
