#include "pixmorph/detail/JpegSegments.h"

#include <cstring>

namespace pixmorph::detail {

namespace {

constexpr std::uint8_t kMarkerPrefix = 0xFF;
constexpr std::uint8_t kApp1 = 0xE1;
constexpr std::uint8_t kSos = 0xDA;
constexpr std::size_t kSoiBytes = 2;

}  // namespace

void WriteApp1Segment(std::uint8_t* at, const std::uint8_t* payload, std::uint32_t length) {
    const std::uint32_t field = length + 2;
    at[0] = kMarkerPrefix;
    at[1] = kApp1;
    at[2] = static_cast<std::uint8_t>(field >> 8);
    at[3] = static_cast<std::uint8_t>(field);
    std::memcpy(at + 4, payload, length);
}

std::optional<ScanStart> FindScanStart(const std::uint8_t* stream, std::size_t length) {
    std::size_t at = kSoiBytes;
    while (at + 4 <= length && stream[at] == kMarkerPrefix) {
        const std::size_t segment = (std::size_t{stream[at + 2]} << 8) | stream[at + 3];
        const std::size_t next = at + 2 + segment;
        if (segment < 2 || next > length) return std::nullopt;
        if (stream[at + 1] == kSos) return ScanStart{at, next};
        at = next;
    }
    return std::nullopt;
}

}  // namespace pixmorph::detail
