// A view of pixel memory that drawing calls paint into: rows of 3-byte (B, G, R) or 4-byte
// (B, G, R, x) pixels, top-down or bottom-up in memory. Row(0) is always the top row.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct SurfaceView {
    std::uint8_t* topRow = nullptr;
    std::ptrdiff_t rowStep = 0;  // bytes from a row to the one below it (negative bottom-up)
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bytesPerPixel = 0;  // 3 or 4

    bool Empty() const { return topRow == nullptr || width <= 0 || height <= 0; }
    // Row y (0 = top); y must lie inside the surface.
    std::uint8_t* Row(std::int32_t y) const { return topRow + rowStep * y; }
};

// Writes `count` copies of the `unitBytes`-byte `unit` one after the other at `out`. The copies
// double at every step, so that long runs go at the speed of memcpy.
void RepeatUnit(std::uint8_t* out, std::size_t count, const std::uint8_t* unit,
                std::size_t unitBytes);

}  // namespace platform
