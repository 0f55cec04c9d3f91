// IndexOperands: the indexes of one multi-index operation, popped from
// above the argument marker into the interpreter's `indexOperands` in
// source order, and released when the holder ends unless they were handed
// to an error function that releases them itself.
#pragma once

#include "shell/interpreter.h"

class IndexOperands {
public:
    explicit IndexOperands(Interpreter& I) : I_(I), n_(I.popIndexOperands()) {}
    ~IndexOperands() { I_.releaseIndexOperands(n_); }
    IndexOperands(const IndexOperands&) = delete;
    IndexOperands& operator=(const IndexOperands&) = delete;

    int count() const { return n_; }
    Value** items() const { return I_.indexOperands; }
    // The indexes now belong to the error function they are handed to.
    void handOver() { n_ = 0; }

private:
    Interpreter& I_;
    int n_;
};
