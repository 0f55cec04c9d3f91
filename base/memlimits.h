// Limits on memory a script can ask for: the check of one large block
// before it is taken, and the reserve the out-of-memory report runs on.
// A size a script asks for (an array of n elements, a collection of n
// items, a shifted big integer) is refused when it is more than the system
// can still give, so that the statement ends with "out of memory" at once
// instead of filling memory first.
#pragma once

#include <cstddef>
#include <cstdint>

// True when `count` elements of `elementBytes` bytes each fit in one
// block: the count is not negative, the product does not overflow, and it
// is no more than the memory the system can still give (available memory
// and swap, and what the address-space limit leaves) nor than the cap the
// environment variable VUN_MAX_BLOCK_MB sets, when it does. Blocks below
// 64 MiB pass without asking.
bool blockFits(int64_t count, size_t elementBytes);

// Throws EOutOfMemory when `blockFits` is false, after the blocks the
// large-block cache keeps are freed and the check is made once more;
// inline for the small blocks that never ask.
void needBlockSlow(int64_t count, size_t elementBytes);
inline void needBlock(int64_t count, size_t elementBytes) {
    constexpr int64_t kAskAbove = int64_t{64} << 20;
    if (count >= 0 && count <= kAskAbove && static_cast<int64_t>(elementBytes) * count <= kAskAbove)
        return;
    needBlockSlow(count, elementBytes);
}

// The reserve: a block taken at start-up and given back to the allocator
// while an out-of-memory failure is reported, so that the report itself
// finds memory; taken again afterwards. Both are cheap when there is
// nothing to do. Releasing also frees the blocks of the large-block cache.
void releaseMemoryReserve();
void restoreMemoryReserve();
