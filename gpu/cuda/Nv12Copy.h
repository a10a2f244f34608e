// The host copy of a planar YUV 4:2:0 picture into an NV12 input buffer of the encoder.
#pragma once

#include <cstdint>

namespace cuda {

// Source: `height` luma rows of `width` bytes, then U and V planes of height/2 rows of width/2
// bytes. Destination: the luma rows at `pitch`, then from height x pitch the height/2 chroma
// rows, byte 2k of each U[row x width/2 + k] and byte 2k + 1 V[row x width/2 + k].
void CopyPlanarToNv12(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
                      std::int32_t width, std::int32_t height, std::uint8_t* destination,
                      std::uint32_t pitch);

}  // namespace cuda
