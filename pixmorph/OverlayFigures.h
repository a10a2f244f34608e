// The figures that make up the compound overlay shapes, shared by both ways of drawing them
// (straight into an image buffer, and through a device context onto a drawing surface), so
// that a shape looks the same either way. Results are in 64-bit arithmetic and saturated to
// the 32-bit coordinate range, so no argument overflows them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/Geometry.h"

namespace pixmorph {

struct Bar {
    platform::POINT from;
    platform::POINT to;
};

// The end bars of a flat-ended line from `a` to `b`: one across each end, perpendicular to the
// line, `length` long and centred on the end point, the coordinates truncated toward zero.
// None for a line of zero length.
std::optional<std::array<Bar, 2>> FlatEndBars(platform::POINT a, platform::POINT b,
                                              std::int32_t length);

// The head of an arrow ending at `end`: the triangle (end.x, end.y + 4), (end.x, end.y - 4),
// (end.x +/- 6, end.y), 8 pixels tall and 6 long, pointing horizontally away from start.x
// (to the right when end.x >= start.x) whatever the line's direction.
std::array<platform::POINT, 3> ArrowHead(platform::POINT start, platform::POINT end);

// The radius of an angle's arc: a quarter of the shorter arm (lengths truncated toward zero,
// then the quarter).
std::int64_t AngleArcRadius(platform::POINT first, platform::POINT vertex, platform::POINT second);

// Saturates a 64-bit coordinate to the 32-bit range.
std::int32_t SaturateCoordinate(std::int64_t v);

}  // namespace pixmorph
