// Memory aligned for unbuffered file transfers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

inline constexpr std::size_t kSectorAlignment = 4096;

constexpr std::uint64_t RoundUpToAlignment(std::uint64_t n,
                                           std::uint64_t alignment = kSectorAlignment) {
    return (n + alignment - 1) / alignment * alignment;
}

// Aligned allocation that returns null instead of throwing; free with AlignedFree.
void* AlignedAlloc(std::size_t size, std::size_t alignment = kSectorAlignment) noexcept;
void AlignedFree(void* block) noexcept;

// An owned, 4096-aligned byte buffer. Its contents are not cleared.
class AlignedBuffer {
  public:
    AlignedBuffer() = default;
    explicit AlignedBuffer(std::size_t size) { Resize(size); }
    ~AlignedBuffer() { AlignedFree(data_); }
    AlignedBuffer(AlignedBuffer&& other) noexcept;
    AlignedBuffer& operator=(AlignedBuffer&& other) noexcept;
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;

    // Makes the buffer `size` bytes long (contents not kept); false when memory runs out, in
    // which case the buffer is empty.
    bool Resize(std::size_t size);
    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

  private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace platform
