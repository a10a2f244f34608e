// Finds the sequence and picture parameter sets at the start of an Annex-B H.264 stream.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace gpu {

struct ParameterSets {
    std::span<const std::uint8_t> sps;  // each from the first byte of its start code
    std::span<const std::uint8_t> pps;
};

// Units are delimited by start codes (0 0 1, or 0 0 0 1) and typed by the low five bits of
// the byte after the code (7 SPS, 8 PPS); each runs up to the next start code. Found only when
// both were seen and a start code follows the PPS.
std::optional<ParameterSets> LocateParameterSets(std::span<const std::uint8_t> stream);

}  // namespace gpu
