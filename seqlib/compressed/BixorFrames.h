// The frame payload both raw-Bayer codec sequencers store: a u32 length word E' (the codec's
// output + 4) and the codec's stream (its 24-byte frame header and the coded block).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "rawcodec/Bixor.h"
#include "seqlib/Image.h"

namespace seqlib::bixor_frames {

// The smallest payload that holds a stream: the length word and the codec's frame header.
inline constexpr std::uint32_t kMinPayload = 4 + 24;

// Formats 100 and 101 at a real depth of 8 are accepted; 0, else 166.
std::int32_t FormatError(const ImageInfo& info);
// The codec pattern for a Bayer code; `current` for a code without one.
std::uint32_t PatternFor(std::int32_t bayerCode, std::uint32_t current);
// Codes `image` into `payload` (`capacity` bytes for the stream behind the length word) and
// writes E' first; E', or 0 when the codec failed (logged).
std::uint32_t Encode(const CQuorinImage& image, BixorImageInfo& descriptor, std::int32_t mode,
                     std::uint8_t* payload, std::uint32_t capacity);
// Decodes the payload (E' = its size) into `plane`; 0, or 73 for a payload shorter than a
// stream or one the codec refused (the plane then holds zeros or what the codec left).
std::int32_t Decode(std::span<const std::uint8_t> payload, const ImageInfo& info,
                    std::uint8_t* plane, std::size_t capacity);

}  // namespace seqlib::bixor_frames
