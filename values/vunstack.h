// VunStack: the interpreter's run-time stacks over one malloc block, and the
// exception a full fixed stack raises.
#pragma once

#include <cstdlib>
#include <new>

#include "values/values.h"

// Raised when a fixed interpreter stack is full; the run-buffer routine
// catches it, reports "stack overflow\n" and empties the stacks.
struct EStackOverflow {};

// A stack of `T` (Value* or a 32-bit integer) over one malloc block. A push
// costs one capacity comparison; a full stack raises EStackOverflow. Only
// the stacks the call protocol grows use `reserve`.
template <class T>
class VunStack {
public:
    explicit VunStack(int capacity)
        : items(static_cast<T*>(std::malloc(sizeof(T) * (capacity > 0 ? capacity : 1)))),
          capacity(capacity) {
        if (items == nullptr) throw std::bad_alloc();
    }
    ~VunStack() { std::free(items); }
    VunStack(const VunStack&) = delete;
    VunStack& operator=(const VunStack&) = delete;

    void push(T item) {
        if (count >= capacity) throw EStackOverflow();
        items[count++] = item;
    }
    T pop() { return items[--count]; }
    T& top() { return items[count - 1]; }
    bool isEmpty() const { return count == 0; }

    // Makes room for `n` more elements: when they would reach the capacity,
    // the block grows once to capacity + capacity / 2 slots (more when `n`
    // needs it).
    void reserve(int n) {
        if (count + n < capacity) return;
        int wanted = capacity + capacity / 2;
        if (wanted <= count + n) wanted = count + n + 1;
        T* grown = static_cast<T*>(std::realloc(items, sizeof(T) * wanted));
        if (grown == nullptr) throw std::bad_alloc();
        items = grown;
        capacity = wanted;
    }

    T* items;
    int entryCount = 0;  // local-stack count when the running script function was entered
    int count = 0;       // elements; the top is items[count - 1]
    int frameBase = 0;   // first local of the running script function
    int capacity;        // element slots
};

// Releases and pops every value of a value stack (each element holds one
// reference).
inline void releaseAll(VunStack<Value*>& stack) {
    while (stack.count > 0) stack.pop()->release();
}
