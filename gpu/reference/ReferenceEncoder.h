// A whole GPU JPEG encode on the host: the settings checks of the encoders' initialisation, the
// stream header, the pipeline stages of HostStages.h and the closing EOI, written into an output
// buffer of width x height x 3 bytes as the encoders' is. Its streams are real JPEG files, and
// the device encoders' tests compare with its stages and bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "gpu/common/GpuFormats.h"
#include "gpu/reference/HostStages.h"

namespace gpu {

struct ReferenceSettings {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t formatCode = 100;
    std::int32_t bitsPerPixel = 8;
    bool colour = false;         // grey input coded as a Bayer mosaic, or Bayer input coded as grey
    std::int32_t bayerCode = 2;  // the caller's code: 0 GBRG, 1 GRBG, 2 BGGR, 3 RGGB
    bool restartMarkers = false;
    ChannelLuts luts = ChannelLuts::Identity();
    ColourMatrix matrix = kIdentityMatrix;
};

class ReferenceEncoder {
  public:
    // Empty, with a debug line, for settings the encoders refuse: a side below 128, a format
    // outside the accepted ones, a bit depth or width the kind cannot take, a bad Bayer code,
    // a picture whose output buffer would not fit a signed 32-bit count.
    static std::optional<ReferenceEncoder> Create(const ReferenceSettings& settings);

    InputKind Kind() const { return kind_; }

    // The quantised blocks of each component (raster order) for a picture of packed rows.
    std::vector<std::vector<Block>> Coefficients(std::span<const std::uint8_t> picture,
                                                 std::int32_t quality) const;

    // The JPEG stream of a picture, with the caller's APP1 bytes when given. Empty when it is
    // not encoded: a picture smaller than the size, APP1 bytes longer than 65533 or a negative
    // length, or coded data that does not fit the output buffer.
    std::vector<std::uint8_t> Encode(std::span<const std::uint8_t> picture, std::int32_t quality,
                                     const std::uint8_t* app1Data = nullptr,
                                     std::int32_t app1Length = 0) const;

  private:
    ReferenceEncoder(const ReferenceSettings& settings, InputKind kind, BayerPattern pattern)
        : settings_(settings), kind_(kind), pattern_(pattern) {}

    ReferenceSettings settings_;
    InputKind kind_;
    BayerPattern pattern_;
};

}  // namespace gpu
