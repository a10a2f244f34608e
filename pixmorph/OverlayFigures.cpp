/*
 * Computes the end bars, arrow heads and arc radii of overlay shapes from their points alone,
 * without drawing. Intermediate values are double or 64-bit and narrow to 32-bit coordinates only
 * through the two saturating helpers.
 */
#include "pixmorph/OverlayFigures.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pixmorph {

namespace {

// Truncates toward zero and saturates.
std::int32_t TruncatedCoordinate(double v) {
    constexpr double kLow = std::numeric_limits<std::int32_t>::min();
    constexpr double kHigh = std::numeric_limits<std::int32_t>::max();
    // Clamping comes before the cast because converting an out-of-range double to an integer is
    // undefined.
    return static_cast<std::int32_t>(std::clamp(std::trunc(v), kLow, kHigh));
}

std::int64_t ArmLength(platform::POINT from, platform::POINT to) {
    return static_cast<std::int64_t>(
        std::hypot(static_cast<double>(to.x) - from.x, static_cast<double>(to.y) - from.y));
}

}  // namespace

std::int32_t SaturateCoordinate(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::optional<std::array<Bar, 2>> FlatEndBars(platform::POINT a, platform::POINT b,
                                              std::int32_t length) {
    const double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y;
    const double d = std::sqrt(dx * dx + dy * dy);
    // Coinciding points give no direction, and the division below would be 0 / 0.
    if (d == 0) return std::nullopt;
    // (ux, -uy) is the line's direction turned a quarter and scaled to half the length. From (10,
    // 0) to (0, 0) with length 6 it is (0, -3), so the first bar runs from (10, -3) to (10, 3).
    const double ux = dy / d * length * 0.5, uy = dx / d * length * 0.5;
    const auto across = [ux, uy](platform::POINT p) {
        return Bar{{TruncatedCoordinate(p.x + ux), TruncatedCoordinate(p.y - uy)},
                   {TruncatedCoordinate(p.x - ux), TruncatedCoordinate(p.y + uy)}};
    };
    return std::array<Bar, 2>{across(a), across(b)};
}

std::array<platform::POINT, 3> ArrowHead(platform::POINT start, platform::POINT end) {
    const std::int64_t tip = end.x >= start.x ? std::int64_t{end.x} + 6 : std::int64_t{end.x} - 6;
    return {platform::POINT{end.x, SaturateCoordinate(std::int64_t{end.y} + 4)},
            platform::POINT{end.x, SaturateCoordinate(std::int64_t{end.y} - 4)},
            platform::POINT{SaturateCoordinate(tip), end.y}};
}

std::int64_t AngleArcRadius(platform::POINT first, platform::POINT vertex, platform::POINT second) {
    // Arms of 10 and 5 give 5 / 4 = 1; an arm shorter than 4 gives 0.
    return std::min(ArmLength(vertex, first), ArmLength(vertex, second)) / 4;
}

}  // namespace pixmorph
