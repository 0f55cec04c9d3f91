// The parts of the sparse vector that do not depend on the value type, and
// the two instances SparseVector<int, int> and SparseVector<int, double>.
#include "containers/sparsevector.h"

#include <climits>

void* sparseAllocSlots(int count, size_t size) {
    if (count <= 0) return nullptr;
    void* slots = std::malloc(size_t(count) * size);
    if (slots == nullptr) throw std::bad_alloc();
    return slots;
}

void sparseGrowSlots(void** slots, int count, size_t size) {
    void* grown = std::realloc(*slots, size_t(count) * size);
    if (grown == nullptr) throw std::bad_alloc();
    *slots = grown;
}

bool sparseIndicesValid(int n, const int* indices, int dim, bool unlimited) {
    int last = 0;
    for (int k = 0; k < n; ++k) {
        if (indices[k] <= last) return false;
        last = indices[k];
    }
    return unlimited || last <= dim;
}

int sparseCommonIndices(int nx, const int* ix, int ny, const int* iy) {
    int common = 0;
    int i = 0;
    int j = 0;
    while (i < nx && j < ny) {
        if (ix[i] < iy[j]) {
            ++i;
        } else if (iy[j] < ix[i]) {
            ++j;
        } else {
            ++common;
            ++i;
            ++j;
        }
    }
    return common;
}

void readSparseTextOptions(const char* options, bool& brackets, bool& withZero, bool& withSize) {
    for (const char* o = options; o && *o; ++o) {
        switch (*o) {
        case 'B': brackets = true; break;
        case 'b': brackets = false; break;
        case 'Z': withZero = true; break;
        case 'z': withZero = false; break;
        case 'S': withSize = true; break;
        case 's': withSize = false; break;
        default: break;
        }
    }
}

bool sparseBinaryHeaderFits(IBinStream* in, int count, unsigned dimCode, int entrySize) {
    if (count < 0 || dimCode > (1u << 31)) return false;
    // The count comes from outside: the entries must lie in the input before
    // anything is allocated for them.
    const long left = in->bytesLeft();
    return long(count) * entrySize <= left;
}

template class SparseVector<int, int>;
template class SparseVector<int, double>;
