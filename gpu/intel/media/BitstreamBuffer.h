// The HEVC decoder's input: the caller's chunks appended behind what the decoder has not yet
// consumed. A start code that ends the buffered bytes is dropped only when the next chunk
// begins with one (so the seam keeps exactly one and no NAL unit loses its own); the storage
// grows geometrically, so many small chunks cost linear copying.
#pragma once

#include <mfx/mfxvideo.h>

#include <cstdint>
#include <span>
#include <vector>

namespace gpu::intel {

class BitstreamBuffer {
  public:
    explicit BitstreamBuffer(std::size_t capacity = 1048576);

    // False when the storage cannot grow (nothing is appended then).
    bool Append(std::span<const std::uint8_t> chunk);

    // The record the decoder reads from and consumes.
    mfxBitstream& Bitstream() { return bitstream_; }
    std::span<const std::uint8_t> Buffered() const {
        return {bitstream_.Data + bitstream_.DataOffset, bitstream_.DataLength};
    }
    std::size_t Capacity() const { return storage_.size(); }

  private:
    std::vector<std::uint8_t> storage_;
    mfxBitstream bitstream_{};
};

// The length of the start code (00 00 00 01 or 00 00 01) that `bytes` begin / end with; 0 for
// none.
std::size_t LeadingStartCode(std::span<const std::uint8_t> bytes);
std::size_t TrailingStartCode(std::span<const std::uint8_t> bytes);

}  // namespace gpu::intel
