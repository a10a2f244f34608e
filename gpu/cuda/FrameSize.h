// The largest frame the JPEG encoders take, process-wide: 8192 x 4096 at load, replaced by the
// registry values "GPUJpegWidth" / "GPUJpegHeight" of the current user when a device pool is
// sized, or by TSL_CudaSetBufferSize, which stops later registry reads. Only values above 2048
// count, and each side is capped at kMaxFrameSide so that every buffer size derived from it
// (computed in 64 bits) stays within what the batches can count.
#pragma once

#include <cstdint>

namespace cuda {

struct FrameSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

inline constexpr std::int32_t kDefaultMaxFrameWidth = 8192;
inline constexpr std::int32_t kDefaultMaxFrameHeight = 4096;
inline constexpr std::int32_t kMinCountedFrameSide = 2048;  // values up to it are ignored
inline constexpr std::int32_t kMaxFrameSide = 16384;

FrameSize MaxFrameSize();

// TSL_CudaSetBufferSize: each value above 2048 becomes that side's maximum (capped).
void SetBufferSize(std::int32_t width, std::int32_t height);

// The maximum as a new device pool reads it: unless SetBufferSize has set a value, each
// registry value that is a DWORD above 2048 replaces the side's maximum, and a value that is
// missing or not a DWORD is written back as the current maximum. Writes the sizing debug line.
FrameSize ReadFrameSizeForPool();

// The pixels of one batch, bytes of its largest frame at one byte per pixel.
constexpr std::uint64_t BatchCapacity(FrameSize size) {
    return static_cast<std::uint64_t>(size.width) * static_cast<std::uint64_t>(size.height);
}

// Back to the state at load (tests).
void ResetFrameSizeForTesting();

}  // namespace cuda
