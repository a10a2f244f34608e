/*
 * Copies a planar 4:2:0 picture into a pitched NV12 buffer, luma row by row and then both chroma
 * planes interleaved into one.
 */
#include "gpu/cuda/Nv12Copy.h"

#include <cstddef>
#include <cstring>

namespace cuda {

void CopyPlanarToNv12(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
                      std::int32_t width, std::int32_t height, std::uint8_t* destination,
                      std::uint32_t pitch) {
    const auto columns = static_cast<std::size_t>(width);
    const auto rows = static_cast<std::size_t>(height);
    // Source rows are packed while destination rows start pitch bytes apart, so one copy of the
    // whole plane would shear the picture; pitch must be at least width.
    for (std::size_t row = 0; row < rows; ++row)
        std::memcpy(destination + row * pitch, y + row * columns, columns);
    const std::size_t chromaColumns = columns / 2;
    std::uint8_t* chroma = destination + rows * pitch;
    for (std::size_t row = 0; row < rows / 2; ++row) {
        std::uint8_t* out = chroma + row * pitch;
        const std::uint8_t* uRow = u + row * chromaColumns;
        const std::uint8_t* vRow = v + row * chromaColumns;
        for (std::size_t k = 0; k < chromaColumns; ++k) {
            out[2 * k] = uRow[k];
            out[2 * k + 1] = vRow[k];
        }
    }
}

}  // namespace cuda
