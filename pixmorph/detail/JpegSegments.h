// Byte-level pieces of a JPEG stream that the encoder adds or looks for: the APP1 segment that
// carries EXIF bytes, and the end of the SOS segment header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace pixmorph::detail {

// A segment's length field counts itself, so a payload can hold 65535 - 2 bytes.
inline constexpr std::uint32_t kMaxApp1Payload = 65533;

// Bytes of the APP1 segment for `payload` EXIF bytes (marker, length, payload); 0 for none.
constexpr std::size_t App1SegmentBytes(std::uint32_t payload) {
    return payload == 0 ? 0 : std::size_t{payload} + 4;
}

// Writes the segment at `at` (App1SegmentBytes(length) bytes).
void WriteApp1Segment(std::uint8_t* at, const std::uint8_t* payload, std::uint32_t length);

// Offset of the SOS marker and of the first entropy-coded byte behind its header; empty when
// the stream's segments do not lead to an SOS inside `length` bytes.
struct ScanStart {
    std::size_t marker = 0;
    std::size_t data = 0;
};
std::optional<ScanStart> FindScanStart(const std::uint8_t* stream, std::size_t length);

}  // namespace pixmorph::detail
