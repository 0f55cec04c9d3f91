// UPointer<T, U>: sole owner of one heap object, deleted with its holder (as
// a U, which is T in every use). Not copyable; the holder can give its target
// up, leaving itself empty.
#pragma once

#include "base/debug_env.h"

template <class T, class U = T>
class UPointer {
public:
    UPointer() : p(nullptr) {}
    explicit UPointer(T* q) : p(q) {}
    ~UPointer() { destroy(); }
    UPointer(const UPointer&) = delete;
    UPointer& operator=(const UPointer&) = delete;

    // Deletes the present target (unless it is `q`) and takes `q`.
    UPointer& operator=(T* q) {
        if (q != p) {
            destroy();
            p = q;
        }
        return *this;
    }

    T* operator->() const {
        VUN_CHECK(p);
        return p;
    }
    T* ptr() const { return p; }
    bool isNull() const { return p == nullptr; }

    // Gives the target up without deleting it; the holder is empty afterwards.
    T* release() {
        T* q = p;
        p = nullptr;
        return q;
    }

private:
    T* p;

    void destroy() {
        delete static_cast<U*>(p);
        p = nullptr;
    }
};
