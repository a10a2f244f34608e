/*
 * Wraps posix_memalign and free in a move-only owner that reports a failed allocation instead of
 * throwing. The pointer and size change together, so a moved-from or failed buffer is null with
 * size 0 and can be resized again.
 */
#include "platform/AlignedBuffer.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace platform {

void* AlignedAlloc(std::size_t size, std::size_t alignment) noexcept {
    // Sizes beyond PTRDIFF_MAX are refused outright, as operator new does.
    if (!std::has_single_bit(alignment) || alignment < sizeof(void*) ||
        size > static_cast<std::size_t>(PTRDIFF_MAX)) {
        return nullptr;
    }
    void* block = nullptr;
    // A zero-byte request still gets a distinct block, as new does.
    if (posix_memalign(&block, alignment, std::max<std::size_t>(size, 1)) != 0) return nullptr;
    return block;
}

void AlignedFree(void* block) noexcept {
    std::free(block);
}

AlignedBuffer::AlignedBuffer(AlignedBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

AlignedBuffer& AlignedBuffer::operator=(AlignedBuffer&& other) noexcept {
    // Without this test, self-assignment would free the block and keep the dangling pointer.
    if (this != &other) {
        AlignedFree(data_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

bool AlignedBuffer::Resize(std::size_t size) {
    if (size == size_ && data_ != nullptr) return true;
    // The old block goes before the new one is requested, so the two don't add up in memory, but a
    // failure has already lost the old contents.
    AlignedFree(data_);
    data_ = nullptr;
    size_ = 0;
    if (size == 0) return true;
    data_ = static_cast<std::uint8_t*>(AlignedAlloc(size));
    if (data_ == nullptr) return false;
    size_ = size;
    return true;
}

}  // namespace platform
