// Reading pixels packed tighter than whole bytes, without reading past the row.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pixmorph::detail {

// Bytes of a row of `samples` values of `bits` bits each, packed without gaps.
constexpr std::size_t PackedRowBytes(std::size_t samples, unsigned bits) {
    return (samples * bits + 7) / 8;
}

// The `bits`-bit field (1..16) that starts `bitOffset` bits into an LSB-first bit stream (the
// first field in the low bits of the first byte). Reads only the bytes the field covers.
inline std::uint32_t ReadBits(const std::uint8_t* p, std::size_t bitOffset, unsigned bits) {
    const std::size_t first = bitOffset / 8;
    const std::size_t last = (bitOffset + bits - 1) / 8;
    std::uint32_t window = 0;
    for (std::size_t k = first; k <= last; ++k)
        window |= std::uint32_t{p[k]} << (8 * (k - first));
    return (window >> (bitOffset % 8)) & ((1u << bits) - 1);
}

// Stores `value` as the `bits`-bit field (1..16) that starts `bitOffset` bits into an LSB-first
// bit stream, leaving the other bits of the bytes it covers as they are.
inline void WriteBits(std::uint8_t* p, std::size_t bitOffset, unsigned bits, std::uint32_t value) {
    const std::size_t first = bitOffset / 8;
    const std::size_t last = (bitOffset + bits - 1) / 8;
    const unsigned shift = bitOffset % 8;
    const std::uint32_t mask = ((1u << bits) - 1) << shift;
    const std::uint32_t field = (value << shift) & mask;
    for (std::size_t k = first; k <= last; ++k) {
        const unsigned down = 8 * static_cast<unsigned>(k - first);
        p[k] = static_cast<std::uint8_t>((p[k] & ~(mask >> down)) | (field >> down));
    }
}

// Decodes a row made of groups of kBytes bytes that hold kPixels pixels each:
// decode(group, firstPixel, count) stores `count` (at most kPixels) pixels. A last group that
// the row holds only in part is decoded from a zero-filled copy.
template <unsigned kPixels, unsigned kBytes, class Decode>
void DecodeGroups(const std::uint8_t* row, std::size_t rowBytes, std::size_t width,
                  const Decode& decode) {
    const std::size_t groups = std::min(width / kPixels, rowBytes / kBytes);
    for (std::size_t g = 0; g < groups; ++g)
        decode(row + g * kBytes, g * kPixels, kPixels);
    const std::size_t done = groups * kPixels;
    if (done < width) {
        std::uint8_t group[kBytes] = {};
        const std::size_t offset = groups * kBytes;
        if (offset < rowBytes) {
            std::memcpy(group, row + offset, std::min<std::size_t>(kBytes, rowBytes - offset));
        }
        decode(group, done, static_cast<unsigned>(std::min<std::size_t>(width - done, kPixels)));
    }
}

}  // namespace pixmorph::detail
