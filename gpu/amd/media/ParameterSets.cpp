#include "gpu/amd/media/ParameterSets.h"

#include <cstddef>

namespace gpu {
namespace {

constexpr std::uint8_t kTypeMask = 0x1F;
constexpr std::uint8_t kSpsType = 7;
constexpr std::uint8_t kPpsType = 8;

struct StartCode {
    std::size_t begin;    // its first byte
    std::size_t payload;  // the byte after it
};

// The next start code at or after `from`; every read stays inside the stream.
std::optional<StartCode> FindStartCode(std::span<const std::uint8_t> stream, std::size_t from) {
    for (std::size_t i = from; i + 3 <= stream.size(); ++i) {
        if (stream[i] != 0 || stream[i + 1] != 0 || stream[i + 2] != 1) continue;
        const bool fourBytes = i > from && stream[i - 1] == 0;
        return StartCode{fourBytes ? i - 1 : i, i + 3};
    }
    return std::nullopt;
}

}  // namespace

std::optional<ParameterSets> LocateParameterSets(std::span<const std::uint8_t> stream) {
    ParameterSets found;
    auto unit = FindStartCode(stream, 0);
    while (unit) {
        const auto next = FindStartCode(stream, unit->payload);
        if (!next) break;  // the last unit is not known to be whole
        const std::span<const std::uint8_t> bytes =
            stream.subspan(unit->begin, next->begin - unit->begin);
        if (unit->payload < next->begin) {
            const std::uint8_t type = stream[unit->payload] & kTypeMask;
            if (type == kSpsType && found.sps.empty()) found.sps = bytes;
            if (type == kPpsType && found.pps.empty()) {
                found.pps = bytes;
                break;  // the scan ends at the start code after the PPS
            }
        }
        unit = next;
    }
    if (found.sps.empty() || found.pps.empty()) return std::nullopt;
    return found;
}

}  // namespace gpu
