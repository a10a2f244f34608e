/*
 * Writes an APP1 segment into the caller's buffer, and walks a JPEG stream from header to header
 * by the length fields until it meets SOS. The two functions share only the marker constants
 * below.
 */
#include "pixmorph/detail/JpegSegments.h"

#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"

namespace pixmorph::detail {

namespace {

constexpr std::uint8_t kMarkerPrefix = 0xFF;
constexpr std::uint8_t kApp1 = 0xE1;
constexpr std::uint8_t kSos = 0xDA;
constexpr std::size_t kSoiBytes = 2;
constexpr std::uint16_t kLengthFieldBytes = 2;  // a segment's length counts its own two bytes

}  // namespace

// Expects 1 to 65533 payload bytes, since a longer one would wrap the 16-bit length field. For 100
// bytes the field holds 102 and the segment takes 104.
void WriteApp1Segment(std::uint8_t* at, const std::uint8_t* payload, std::uint32_t length) {
    platform::ByteWriter segment({at, App1SegmentBytes(length)});
    segment.U8(kMarkerPrefix);
    segment.U8(kApp1);
    segment.U16BE(static_cast<std::uint16_t>(length + kLengthFieldBytes));
    segment.Bytes({payload, length});
}

std::optional<ScanStart> FindScanStart(const std::uint8_t* stream, std::size_t length) {
    platform::ByteReader in({stream, length});
    in.Skip(kSoiBytes);
    while (in.Remaining() >= 4) {
        const std::size_t marker = in.Position();
        if (in.U8() != kMarkerPrefix) break;
        const std::uint8_t kind = in.U8();
        const std::uint16_t segment = in.U16BE();
        if (segment < kLengthFieldBytes) return std::nullopt;
        // A marker at offset 2 with a length of 16 puts the next marker at 2 + 2 + 16 = 20.
        in.Skip(segment - kLengthFieldBytes);
        if (!in.Ok()) return std::nullopt;
        if (kind == kSos) return ScanStart{marker, in.Position()};
    }
    return std::nullopt;
}

}  // namespace pixmorph::detail
