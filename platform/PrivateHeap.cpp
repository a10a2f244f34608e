/*
 * A map holds each live block's size, so freeing recognises the heap's own pointers and the byte
 * total matches the map; one mutex guards both.
 */
#include "platform/PrivateHeap.h"

#include <new>

#include "platform/AlignedBuffer.h"

namespace platform {

void* PrivateHeap::Allocate(std::size_t size) {
    std::lock_guard lock(mutex_);
    // Subtracting avoids overflow: with limit 100 and 60 in use, size 50 fails because 60 > 50.
    if (limit_ != 0 && (size > limit_ || bytesInUse_ > limit_ - size)) return nullptr;
    void* block = AlignedAlloc(size);
    if (block == nullptr) return nullptr;
    try {
        blocks_.emplace(block, size);
    } catch (const std::bad_alloc&) {
        // Without a map entry, Free and FreeAll could not find this block.
        AlignedFree(block);
        return nullptr;
    }
    bytesInUse_ += size;
    return block;
}

bool PrivateHeap::Free(void* block) {
    std::lock_guard lock(mutex_);
    const auto found = blocks_.find(block);
    if (found == blocks_.end()) return false;
    bytesInUse_ -= found->second;
    AlignedFree(block);
    blocks_.erase(found);
    return true;
}

void PrivateHeap::FreeAll() {
    std::lock_guard lock(mutex_);
    for (const auto& [block, size] : blocks_)
        AlignedFree(block);
    blocks_.clear();
    bytesInUse_ = 0;
}

void PrivateHeap::SetLimit(std::size_t byteLimit) {
    std::lock_guard lock(mutex_);
    // Blocks already over a lowered limit stay; only later allocations fail.
    limit_ = byteLimit;
}

std::size_t PrivateHeap::BytesInUse() const {
    std::lock_guard lock(mutex_);
    return bytesInUse_;
}

std::size_t PrivateHeap::BlockCount() const {
    std::lock_guard lock(mutex_);
    return blocks_.size();
}

}  // namespace platform
