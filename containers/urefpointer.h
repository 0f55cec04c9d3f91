// Counted pointers to objects that carry their own reference count
// (`nofRef_`, a 32-bit int that every constructor of the target sets to 0).
// URefPointer shares ownership: the reference that brings the count to 0
// deletes the target. UConstRefPointer keeps a read-only target alive but
// never deletes it: another holder must release it last.
#pragma once

#include <type_traits>
#include <utility>

#include "base/debug_env.h"

template <class T>
class URefPointer {
public:
    URefPointer() : p(nullptr) {}
    // A raw pointer can become a further counted reference at any time.
    URefPointer(T* q) : p(q) { addRef(p); }
    URefPointer(const URefPointer& o) : p(o.p) { addRef(p); }
    ~URefPointer() {
        if (p) dropRef(std::exchange(p, nullptr), __func__);
    }

    // The new target is taken and counted before the old one is dropped, so
    // assigning a pointer to itself, or a pointer that lives inside the old
    // target, is safe. The pointer holds the new target before the old one
    // can be deleted.
    URefPointer& operator=(const URefPointer& o) {
        T* q = o.p;
        addRef(q);
        if (T* old = std::exchange(p, q)) dropRef(old, __func__);
        return *this;
    }
    URefPointer& operator=(T* q) {
        addRef(q);
        if (T* old = std::exchange(p, q)) dropRef(old, __func__);
        return *this;
    }

    T* operator->() const {
        VUN_CHECK(p);
        return p;
    }
    // The target, unchecked: only for a pointer known not to be null.
    T& operator*() const { return *p; }

    T* ptr() const { return p; }
    T* cptr() const { return p; }
    operator T*() const { return p; }

    bool isNull() const { return p == nullptr; }
    bool operator!() const { return p == nullptr; }
    bool notNull() const { return p != nullptr; }
    explicit operator bool() const { return p != nullptr; }

    // Identity of the targets, not equality.
    bool operator==(const URefPointer& o) const { return p == o.p; }
    bool operator!=(const URefPointer& o) const { return p != o.p; }

    // Makes the target private to this pointer: a shared target is left to
    // its other holders and replaced by the target's own copy (`makeCopy()`,
    // which returns a new object with the count 0). Returns the target.
    T* unlink() {
        if (p == nullptr || p->nofRef_ <= 1) return p;
        --p->nofRef_;
        DeleteDynamicObject(p->nofRef_, "refpointer");
        p = static_cast<T*>(p->makeCopy());
        addRef(p);
        return p;
    }
    URefPointer& unlinked() {
        unlink();
        return *this;
    }

    // Drops the reference (deleting the target when it was the last); the
    // pointer is null afterwards.
    void kill() {
        if (p) dropRef(std::exchange(p, nullptr), __func__);
    }

private:
    T* p;

    static void addRef(T* q) {
        if (q == nullptr) return;
        ++q->nofRef_;
        NewDynamicObject(q->nofRef_, "refpointer");
    }

    // Drops one reference to `q` (not null), deleting it with the last.
    // `func` names the operation in a failed-check report.
    static void dropRef(T* q, const char* func) {
        if (!(q->nofRef_ > 0))
            TraceAssertionFailed(VUN_CHECK_FORMAT, "Failed", "(p)->nofRef_ >0", __FILE_NAME__,
                                 __LINE__, func);
        --q->nofRef_;
        DeleteDynamicObject(q->nofRef_, "refpointer");
        if (q->nofRef_ == 0) delete q;
    }
};

// A counted reference to a read-only target (`T` is a const type) that keeps
// the target alive and never deletes it. Not copyable: each holder takes its
// reference by construction.
template <class T>
class UConstRefPointer {
    static_assert(std::is_const_v<T>, "UConstRefPointer holds a read-only target");
    using Target = std::remove_const_t<T>;

public:
    UConstRefPointer(T* q) : p(q) {
        if (p == nullptr) return;
        ++count();
        NewDynamicObject(count(), "");
    }
    ~UConstRefPointer() {
        if (p == nullptr) return;
        VUN_CHECK((p)->nofRef_ >1);
        --count();
        DeleteDynamicObject(count(), "");
    }
    UConstRefPointer(const UConstRefPointer&) = delete;
    UConstRefPointer& operator=(const UConstRefPointer&) = delete;

    // The read-only target, null included.
    T* ptr() const { return p; }

private:
    T* p;

    // The count is bookkeeping, not part of the target's read-only state.
    int& count() { return const_cast<Target*>(p)->nofRef_; }
};
