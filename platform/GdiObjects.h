// The drawing objects a device context paints with: colours, brushes, pens and polygon
// regions. Objects are values: selecting one into a device context copies it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/Geometry.h"

namespace platform {

// A colour as 0x00BBGGRR (red in the low byte).
using COLORREF = std::uint32_t;

constexpr COLORREF MakeColorRef(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return static_cast<COLORREF>(red) | static_cast<COLORREF>(green) << 8 |
           static_cast<COLORREF>(blue) << 16;
}
constexpr std::uint8_t RedOf(COLORREF c) {
    return static_cast<std::uint8_t>(c);
}
constexpr std::uint8_t GreenOf(COLORREF c) {
    return static_cast<std::uint8_t>(c >> 8);
}
constexpr std::uint8_t BlueOf(COLORREF c) {
    return static_cast<std::uint8_t>(c >> 16);
}

// Brush styles and the hatch patterns offered. A hatch is an 8 x 8 pattern anchored at the
// surface's top-left pixel: HS_HORIZONTAL sets every eighth row (y % 8 == 0), HS_BDIAGONAL the
// rising diagonals with (x + y) % 8 == 0.
inline constexpr std::uint32_t BS_SOLID = 0;
inline constexpr std::uint32_t BS_HOLLOW = 1;
inline constexpr std::uint32_t BS_HATCHED = 2;
inline constexpr std::uint32_t HS_HORIZONTAL = 0;
inline constexpr std::uint32_t HS_BDIAGONAL = 3;

struct LOGBRUSH {
    std::uint32_t lbStyle;
    COLORREF lbColor;
    std::uintptr_t lbHatch;  // the hatch pattern of BS_HATCHED
};

class Brush {
  public:
    // The default brush of a device context: solid white.
    Brush() : log_{BS_SOLID, MakeColorRef(255, 255, 255), 0} {}
    static Brush Solid(COLORREF colour) { return Brush(LOGBRUSH{BS_SOLID, colour, 0}); }
    // Empty for a style or hatch pattern not listed above.
    static std::optional<Brush> Create(const LOGBRUSH& log);

    const LOGBRUSH& Log() const { return log_; }

  private:
    explicit Brush(const LOGBRUSH& log) : log_(log) {}
    LOGBRUSH log_;
};

// A pen paints, with its brush, the area its width covers along a line; ends are squared off
// (the end caps reach half the width beyond each end point).
class Pen {
  public:
    // The default pen of a device context: solid black, one pixel wide.
    Pen() = default;
    // A geometric pen with square end caps; widths below 1 draw as 1. Empty when the brush
    // cannot be created.
    static std::optional<Pen> Geometric(std::int32_t width, const LOGBRUSH& brush);

    std::int32_t Width() const { return width_; }
    const Brush& Paint() const { return brush_; }

  private:
    std::int32_t width_ = 1;
    Brush brush_ = Brush::Solid(0);
};

// A region bounded by a polygon, filled under the alternate (even-odd) rule.
class Region {
  public:
    static Region FromPolygon(std::span<const POINT> points) {
        return Region(std::vector<POINT>(points.begin(), points.end()));
    }
    std::span<const POINT> Points() const { return points_; }

  private:
    explicit Region(std::vector<POINT> points) : points_(std::move(points)) {}
    std::vector<POINT> points_;
};

}  // namespace platform
