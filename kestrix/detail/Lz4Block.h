// LZ coding through liblz4: one LZ4 block per frame, no frame header, read back with
// LZ4_decompress_safe. The fast effort is LZ4's default level, the strong one its
// high-compression search at kStrongLzLevel.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "kestrix/LosslessBlock.h"

namespace kestrix::detail {

// LZ4_compressBound, in 64 bits.
std::uint64_t Lz4Bound(std::uint64_t length);

// The encoder's working state for one effort, made once and reused for every frame.
class Lz4Encoder {
  public:
    explicit Lz4Encoder(LzEffort effort);
    ~Lz4Encoder();
    Lz4Encoder(const Lz4Encoder&) = delete;
    Lz4Encoder& operator=(const Lz4Encoder&) = delete;

    // Codes `source` (at most kMaxFrameSize bytes) into `destination`. Returns the bytes
    // written, or 0 when they do not fit.
    std::uint64_t Encode(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination);

  private:
    LzEffort effort_;
    std::unique_ptr<std::max_align_t[]> state_;
};

// Decodes all of `coded` into exactly `destination`; false for a damaged or cut block or one
// that gives another length.
bool Lz4Decode(std::span<const std::uint8_t> coded, std::span<std::uint8_t> destination);

}  // namespace kestrix::detail
