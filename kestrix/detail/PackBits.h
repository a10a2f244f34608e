// PackBits run-length coding: a control byte c, then for c in 0..127 the next c + 1 bytes as
// they are, for c in 129..255 one byte repeated 257 - c times; c = 128 is skipped.
#pragma once

#include <cstdint>
#include <span>

namespace kestrix::detail {

// The largest output `length` bytes can give: length + floor(length / 128) + 1. The encoder
// codes only runs of at least 3 bytes as repeats, each saving at least 1 byte over its length;
// every literal stretch costs one control byte per started 128 bytes. With s stretches between
// r repeats (s <= r + 1) the output exceeds the input by at most
// floor(literal bytes / 128) + s - r <= floor(length / 128) + 1.
std::uint64_t PackBitsBound(std::uint64_t length);

// Codes `source` into `destination`. Returns the bytes written, or 0 when they do not fit
// (a non-empty source always gives at least 2 bytes).
std::uint64_t PackBitsEncode(std::span<const std::uint8_t> source,
                             std::span<std::uint8_t> destination);

// Decodes all of `coded` into exactly `destination`; false when the runs are cut or do not
// fill the destination exactly.
bool PackBitsDecode(std::span<const std::uint8_t> coded, std::span<std::uint8_t> destination);

}  // namespace kestrix::detail
