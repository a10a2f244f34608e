// The sizes of one frame in the GPU JPEG pipelines, which fix the launch sizes and the strides
// of the device buffers: padded widths and heights, block, MCU and restart-interval counts and
// the coefficient line strides.
#pragma once

#include <cstdint>

#include "gpu/common/GpuFormats.h"

namespace gpu {

constexpr std::int64_t RoundUp(std::int64_t value, std::int64_t step) {
    return (value + step - 1) / step * step;
}

struct JpegFrameGeometry {
    std::int64_t W, H;    // the picture
    std::int64_t W8, H8;  // raised to whole blocks
    std::int64_t H32;     // H8 raised to the 32-row tile
    std::int64_t W256;    // W8 raised to a multiple of 256
    std::int64_t NB;      // blocks of a full-size channel
    std::int64_t NB32;    // blocks over the tile height
    std::int64_t NMCU;    // MCUs (two luminance blocks each in 4:2:2)
    std::int64_t NI;      // restart intervals of 8 blocks
    std::int64_t LINE;    // stride of the coefficient line
    std::int64_t LINER;   // stride of the coefficient stripes
};

constexpr JpegFrameGeometry JpegFrameGeometryOf(InputKind kind, std::int32_t width,
                                                std::int32_t height) {
    JpegFrameGeometry f{};
    f.W = width;
    f.H = height;
    f.W8 = RoundUp(f.W, 8);
    f.H8 = RoundUp(f.H, 8);
    f.H32 = RoundUp(f.H8, 32);
    f.W256 = RoundUp(f.W8, 256);
    f.NB = f.W8 * f.H8 / 64;
    f.NB32 = f.W8 * f.H32 / 64;
    f.NMCU = IsYuv422(kind) ? f.NB / 2 : f.NB;
    f.NI = (f.NB + 7) / 8;
    f.LINE = RoundUp((kind == InputKind::Mono ? f.NB : f.NB32) * 8, 256);
    f.LINER = RoundUp(f.NB32, 256);
    return f;
}

}  // namespace gpu
