// Points, rectangles and sizes of the drawing calls: signed 32-bit pixel coordinates, x to the
// right and y downwards from the top-left pixel.
#pragma once

#include <cstdint>

namespace platform {

struct POINT {
    std::int32_t x;
    std::int32_t y;

    friend bool operator==(const POINT&, const POINT&) = default;
};

// A rectangle by its edges; which edges are inclusive is up to the call that takes it.
struct RECT {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;

    friend bool operator==(const RECT&, const RECT&) = default;
};

struct SIZE {
    std::int32_t cx;
    std::int32_t cy;

    friend bool operator==(const SIZE&, const SIZE&) = default;
};

}  // namespace platform
