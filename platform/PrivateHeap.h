// A private heap: an allocator that tracks its blocks and frees them all when destroyed. An
// optional byte limit lets tests force out-of-memory paths. Safe to use from several threads.
#pragma once

#include <cstddef>
#include <mutex>
#include <unordered_map>

namespace platform {

class PrivateHeap {
  public:
    // byteLimit 0 means no limit beyond the machine's memory.
    explicit PrivateHeap(std::size_t byteLimit = 0) : limit_(byteLimit) {}
    ~PrivateHeap() { FreeAll(); }
    PrivateHeap(const PrivateHeap&) = delete;
    PrivateHeap& operator=(const PrivateHeap&) = delete;

    // A 4096-aligned block, or null when the limit or the machine's memory is exhausted.
    void* Allocate(std::size_t size);
    // Frees a block of this heap; null and foreign pointers are ignored (returns false).
    bool Free(void* block);
    void FreeAll();

    void SetLimit(std::size_t byteLimit);
    std::size_t BytesInUse() const;
    std::size_t BlockCount() const;

  private:
    mutable std::mutex mutex_;
    std::unordered_map<void*, std::size_t> blocks_;
    std::size_t bytesInUse_ = 0;
    std::size_t limit_;
};

}  // namespace platform
