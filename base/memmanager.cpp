// Fixed-size block pools.
#include "base/memmanager.h"

#include <cstdlib>

namespace {
constexpr int kLinkSize = 8;
}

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
    if (freeList_ == nullptr) {
        freeList_ = fill_list();
        if (freeList_ == nullptr) return nullptr;
    }
    Block* block = freeList_;
    freeList_ = block->next;
    return reinterpret_cast<char*>(block) + linkSize_;
}

void MemoryManager::freemem(void* p) {
    if (p == nullptr) return;
    Block* block = reinterpret_cast<Block*>(static_cast<char*>(p) - linkSize_);
    block->next = freeList_;
    freeList_ = block;
}

MemoryManager::Block* MemoryManager::fill_list() {
    auto* record = static_cast<ChunkRecord*>(std::malloc(sizeof(ChunkRecord)));
    if (record == nullptr) return nullptr;
    char* chunk = static_cast<char*>(
        std::malloc(static_cast<size_t>(blocksPerChunk_) * static_cast<size_t>(blockSize_)));
    if (chunk == nullptr) {
        std::free(record);
        return nullptr;
    }
    record->chunk = chunk;
    record->previous = chunks_;
    chunks_ = record;
    lastChunk_ = chunk;

    // Block i links to block i-1, block 0 ends the list; the list starts at
    // the last block, so a fresh chunk is handed out from its end.
    Block* previous = nullptr;
    for (int i = 0; i < blocksPerChunk_; ++i) {
        auto* block = reinterpret_cast<Block*>(chunk + static_cast<size_t>(i) * blockSize_);
        block->next = previous;
        previous = block;
    }
    return previous;
}
