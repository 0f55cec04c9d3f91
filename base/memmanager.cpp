// Fixed-size block pools.
#include "base/memmanager.h"

#include <cstdlib>

namespace {
// Hands out equal blocks cut from malloc'ed chunks. A request takes the last freed block, else an
// unused one of the newest chunk, and only then a new chunk. Freed blocks return to the list;
// chunks live until the destructor.
constexpr int kLinkSize = 8;
}

// For size 20, InFront makes 28-byte blocks and InObject 20; InObject with size 4 is raised to 8
// so the link fits.
MemoryManager::MemoryManager(int count, int size, Link link)
    : blocksPerChunk_(count),
      linkSize_(link == Link::InFront ? kLinkSize : 0),
      blockSize_(link == Link::InFront ? size + kLinkSize : (size > kLinkSize ? size : kLinkSize)) {
}

MemoryManager::~MemoryManager() {
    while (chunks_ != nullptr) {
        ChunkRecord* previous = chunks_->previous;
        std::free(chunks_->chunk);
        std::free(chunks_);
        chunks_ = previous;
    }
}

void* MemoryManager::getmem() {
    Block* block = freeList_;
    if (block != nullptr) {
        freeList_ = block->next;
    } else {
        block = freshBlock();
        if (block == nullptr) return nullptr;
    }
    return reinterpret_cast<char*>(block) + linkSize_;
}

void MemoryManager::freemem(void* p) {
    if (p == nullptr) return;
    // Undoes the offset getmem added, so `p` must be exactly the pointer it returned.
    Block* block = reinterpret_cast<Block*>(static_cast<char*>(p) - linkSize_);
    block->next = freeList_;
    freeList_ = block;
}

MemoryManager::Block* MemoryManager::freshBlock() {
    // A chunk is added only at zero, because addChunk overwrites `freshLeft_` and would strand
    // unused blocks.
    if (freshLeft_ == 0 && !addChunk()) return nullptr;
    // A fresh chunk is handed out from its end: block i-1 after block i.
    --freshLeft_;
    return reinterpret_cast<Block*>(static_cast<char*>(lastChunk_) +
                                    static_cast<size_t>(freshLeft_) * blockSize_);
}

bool MemoryManager::addChunk() {
    if (blocksPerChunk_ <= 0) return false;
    auto* record = static_cast<ChunkRecord*>(std::malloc(sizeof(ChunkRecord)));
    if (record == nullptr) return false;
    void* chunk =
        std::malloc(static_cast<size_t>(blocksPerChunk_) * static_cast<size_t>(blockSize_));
    // No member has changed yet, so the pool stays usable and a later getmem tries again.
    if (chunk == nullptr) {
        std::free(record);
        return false;
    }
    record->chunk = chunk;
    record->previous = chunks_;
    chunks_ = record;
    lastChunk_ = chunk;
    freshLeft_ = blocksPerChunk_;
    return true;
}
