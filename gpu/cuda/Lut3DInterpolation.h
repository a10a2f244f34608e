// The arithmetic of a 3D table apply, one pixel at a time: trilinear interpolation between the
// eight entries around a colour, in a table of N^3 RGB float triples with red running fastest
// (entry r + N * (g + N * b)), values 0..1 scaled to the sample range. The same functions are
// the per-thread body of the table kernels and the stand-in's host apply.
#pragma once

#include <cstdint>

#include "gpu/cuda/CudaRuntime.h"

#ifdef __CUDACC__
#define TSL_HOST_DEVICE __host__ __device__
#else
#define TSL_HOST_DEVICE
#endif

namespace cuda {

constexpr std::uint64_t Lut3DTableBytes(std::int32_t size) {
    const auto n = static_cast<std::uint64_t>(size);
    return n * n * n * 3 * sizeof(float);
}

constexpr std::uint64_t Lut3DImageBytes(std::int32_t width, std::int32_t height,
                                        std::int32_t channels, bool eightBit) {
    return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) *
           static_cast<std::uint64_t>(channels) * (eightBit ? 1u : 2u);
}
constexpr std::uint64_t Lut3DImageBytes(const Lut3DLaunch& launch) {
    return Lut3DImageBytes(launch.width, launch.height, launch.channels, launch.eightBit);
}

// Interpolates the colour (red, green, blue) of samples 0..maxValue; writes the result
// rounded and clamped to 0..maxValue.
TSL_HOST_DEVICE inline void InterpolateLut3D(const float* table, std::int32_t size,
                                             std::int32_t maxValue, const std::int32_t in[3],
                                             std::int32_t out[3]) {
    std::int32_t low[3];
    std::int32_t high[3];
    float fraction[3];
    for (int axis = 0; axis < 3; ++axis) {
        const float position = static_cast<float>(in[axis]) * static_cast<float>(size - 1) /
                               static_cast<float>(maxValue);
        std::int32_t index = static_cast<std::int32_t>(position);
        if (index > size - 1) index = size - 1;
        if (index < 0) index = 0;
        low[axis] = index;
        high[axis] = index < size - 1 ? index + 1 : index;
        fraction[axis] = position - static_cast<float>(index);
    }
    float sum[3] = {0.0f, 0.0f, 0.0f};
    for (int corner = 0; corner < 8; ++corner) {
        float weight = 1.0f;
        std::int32_t at[3];
        for (int axis = 0; axis < 3; ++axis) {
            const bool upper = (corner >> axis) & 1;
            at[axis] = upper ? high[axis] : low[axis];
            weight *= upper ? fraction[axis] : 1.0f - fraction[axis];
        }
        const std::int64_t entry = at[0] + static_cast<std::int64_t>(size) *
                                               (at[1] + static_cast<std::int64_t>(size) * at[2]);
        for (int channel = 0; channel < 3; ++channel) {
            sum[channel] += weight * table[entry * 3 + channel];
        }
    }
    for (int channel = 0; channel < 3; ++channel) {
        float value = sum[channel] * static_cast<float>(maxValue) + 0.5f;
        if (value < 0.0f) value = 0.0f;
        if (value > static_cast<float>(maxValue)) value = static_cast<float>(maxValue);
        out[channel] = static_cast<std::int32_t>(value);
    }
}

// One pixel of a layout: the source holds blue, green, red (red first when the layout swaps),
// the destination blue, green, red; a fourth channel passes unchanged.
template <typename Sample>
TSL_HOST_DEVICE inline void ApplyLut3DToPixel(const float* table, std::int32_t size,
                                              std::int32_t maxValue, std::int32_t channels,
                                              bool swapRedBlue, const Sample* source,
                                              Sample* destination) {
    const std::int32_t redIn = swapRedBlue ? 0 : 2;
    const std::int32_t blueIn = swapRedBlue ? 2 : 0;
    const std::int32_t in[3] = {source[redIn], source[1], source[blueIn]};
    std::int32_t out[3];
    InterpolateLut3D(table, size, maxValue, in, out);
    const Sample alpha = channels == 4 ? source[3] : Sample(0);
    destination[0] = static_cast<Sample>(out[2]);
    destination[1] = static_cast<Sample>(out[1]);
    destination[2] = static_cast<Sample>(out[0]);
    if (channels == 4) destination[3] = alpha;
}

// The whole image of a launch, on the host (its device pointers are host memory).
void ApplyLut3DToImage(const Lut3DLaunch& launch);

}  // namespace cuda
