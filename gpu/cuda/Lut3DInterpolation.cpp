/*
 * Applies a 3D colour table to a whole image on the host, choosing 8- or 16-bit samples from the
 * launch and running the header's per-pixel arithmetic over every pixel.
 */
#include "gpu/cuda/Lut3DInterpolation.h"

namespace cuda {
namespace {

template <typename Sample>
void ApplyToSamples(const Lut3DLaunch& launch) {
    const auto* table = static_cast<const float*>(launch.deviceTable);
    const auto* source = static_cast<const Sample*>(launch.deviceSource);
    auto* destination = static_cast<Sample*>(launch.deviceDestination);
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(launch.width) * static_cast<std::uint64_t>(launch.height);
    const std::int32_t maxValue = launch.parameters[0];
    for (std::uint64_t pixel = 0; pixel < pixels; ++pixel) {
        // Offsets count samples, not bytes, because the pointers are typed: with four channels
        // pixel 10 starts at sample 40, which is byte 80 for 16-bit samples.
        const std::uint64_t offset = pixel * static_cast<std::uint64_t>(launch.channels);
        ApplyLut3DToPixel(table, launch.size, maxValue, launch.channels, launch.swapRedBlue,
                          source + offset, destination + offset);
    }
}

}  // namespace

void ApplyLut3DToImage(const Lut3DLaunch& launch) {
    if (launch.eightBit) {
        ApplyToSamples<std::uint8_t>(launch);
    } else {
        ApplyToSamples<std::uint16_t>(launch);
    }
}

}  // namespace cuda
