// The figures of DeviceContext: pens, brushes and the calls that paint with them.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/DeviceContext.h"
#include "platform/detail/SurfacePainter.h"

namespace platform {

namespace {

// A double holds every 32-bit integer exactly, so no coordinate is rounded on its way to the
// rasteriser.
raster::PointD At(POINT p) {
    return {static_cast<double>(p.x), static_cast<double>(p.y)};
}

raster::Clip ClipOf(const SurfaceView& surface) {
    return {surface.width, surface.height};
}

raster::EllipseBox BoxOf(std::int32_t left, std::int32_t top, std::int32_t right,
                         std::int32_t bottom) {
    return {static_cast<double>(left), static_cast<double>(top), static_cast<double>(right),
            static_cast<double>(bottom)};
}

// Sized up front and filled in place. An empty span gives an empty vector, so the check for too
// few points is left to the callers.
std::vector<raster::PointD> PointsOf(std::span<const POINT> points) {
    std::vector<raster::PointD> out(points.size());
    std::transform(points.begin(), points.end(), out.begin(), At);
    return out;
}

}  // namespace

// The three kinds of setter here (colours, modes, selected objects) return the value they replace,
// so a caller restores the earlier state by passing the result back in.
COLORREF DeviceContext::SetTextColor(COLORREF colour) {
    return std::exchange(textColour_, colour);
}

COLORREF DeviceContext::SetBkColor(COLORREF colour) {
    return std::exchange(backgroundColour_, colour);
}

// An unknown mode changes nothing and returns the current one. The painters below only test for
// OPAQUE, so keeping the field to the two known values makes everything else mean TRANSPARENT.
std::int32_t DeviceContext::SetBkMode(std::int32_t mode) {
    if (mode != TRANSPARENT && mode != OPAQUE) return backgroundMode_;
    return std::exchange(backgroundMode_, mode);
}

// Guarded like SetBkMode: Arc compares the field with AD_CLOCKWISE alone, so a stray value would
// silently count as counterclockwise.
std::int32_t DeviceContext::SetArcDirection(std::int32_t direction) {
    if (direction != AD_CLOCKWISE && direction != AD_COUNTERCLOCKWISE) return arcDirection_;
    return std::exchange(arcDirection_, direction);
}

// The context keeps its own copy of the pen and hands the old one back by value; SelectBrush and
// SelectFont work the same way.
Pen DeviceContext::SelectPen(const Pen& pen) {
    return std::exchange(pen_, pen);
}

Brush DeviceContext::SelectBrush(const Brush& brush) {
    return std::exchange(brush_, brush);
}

Font DeviceContext::SelectFont(const Font& font) {
    return std::exchange(font_, font);
}

// Only records where the next LineTo starts; nothing is painted. `previous` may be null when the
// caller has no use for the old position.
bool DeviceContext::MoveToEx(std::int32_t x, std::int32_t y, POINT* previous) {
    if (previous != nullptr) *previous = position_;
    position_ = POINT{x, y};
    return true;
}

// Shared by LineTo, Polyline and Polygon, which check the surface first. Each edge is stroked as a
// segment of its own with the selected pen: four points give three segments, and `closed` adds a
// fourth from the last point back to the first.
void DeviceContext::StrokePoints(const SurfaceView& surface, std::span<const POINT> points,
                                 bool closed) {
    detail::BrushPainter painter(surface, pen_.Paint(), backgroundMode_ == OPAQUE,
                                 backgroundColour_);
    if (painter.PaintsNothing()) return;
    const double width = pen_.Width();
    // Written as i + 1 < size because size - 1 would wrap round to a huge count for an empty span.
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        raster::StrokeSegment(At(points[i]), At(points[i + 1]), width, ClipOf(surface), painter);
    // With two points the closing edge would only run back over the single segment already drawn,
    // so it takes at least three.
    if (closed && points.size() > 2) {
        raster::StrokeSegment(At(points.back()), At(points.front()), width, ClipOf(surface),
                              painter);
    }
}

bool DeviceContext::LineTo(std::int32_t x, std::int32_t y) {
    const SurfaceView surface = Surface();
    const POINT segment[] = {position_, POINT{x, y}};
    // The position moves before the surface is checked, so a LineTo that fails still sets the
    // start of the next one. From (0, 0), LineTo(5, 5) without a surface returns false, yet the
    // next line starts at (5, 5).
    position_ = segment[1];
    if (surface.Empty()) return false;
    StrokePoints(surface, segment, false);
    return true;
}

// Neither reads nor moves the current position, unlike LineTo; the same holds for the other
// figures below.
bool DeviceContext::Polyline(std::span<const POINT> points) {
    const SurfaceView surface = Surface();
    if (surface.Empty() || points.size() < 2) return false;
    StrokePoints(surface, points, false);
    return true;
}

// The whole point list goes to the rasteriser in one call, so a count it can't split into curves
// is refused before anything is painted. A pen that paints nothing still counts as success.
bool DeviceContext::PolyBezier(std::span<const POINT> points) {
    const SurfaceView surface = Surface();
    if (surface.Empty() || !raster::IsBezierCount(points.size())) return false;
    detail::BrushPainter painter(surface, pen_.Paint(), backgroundMode_ == OPAQUE,
                                 backgroundColour_);
    if (!painter.PaintsNothing()) {
        raster::StrokeBeziers(PointsOf(points), pen_.Width(), ClipOf(surface), painter);
    }
    return true;
}

bool DeviceContext::Polygon(std::span<const POINT> points) {
    const SurfaceView surface = Surface();
    if (surface.Empty() || points.size() < 2) return false;
    // The interior goes first and the outline second, so that the pen stays visible where the two
    // overlap. Either may paint nothing without stopping the other.
    detail::BrushPainter fill(surface, brush_, backgroundMode_ == OPAQUE, backgroundColour_);
    if (!fill.PaintsNothing()) raster::FillPolygon(PointsOf(points), ClipOf(surface), fill);
    StrokePoints(surface, points, true);
    return true;
}

// The start and end points, together with the direction from SetArcDirection, form the sweep that
// limits the stroke. Only the pen is used; an arc has no interior to fill.
bool DeviceContext::Arc(std::int32_t left, std::int32_t top, std::int32_t right,
                        std::int32_t bottom, std::int32_t xStart, std::int32_t yStart,
                        std::int32_t xEnd, std::int32_t yEnd) {
    const SurfaceView surface = Surface();
    if (surface.Empty()) return false;
    detail::BrushPainter painter(surface, pen_.Paint(), backgroundMode_ == OPAQUE,
                                 backgroundColour_);
    if (painter.PaintsNothing()) return true;
    const raster::ArcSweep sweep{At(POINT{xStart, yStart}), At(POINT{xEnd, yEnd}),
                                 arcDirection_ == AD_CLOCKWISE};
    raster::StrokeEllipse(BoxOf(left, top, right, bottom), pen_.Width(), sweep, ClipOf(surface),
                          painter);
    return true;
}

// Fill, then outline, as in Polygon. Passing nullopt in place of a sweep strokes the whole
// ellipse, so the arc direction plays no part.
bool DeviceContext::Ellipse(std::int32_t left, std::int32_t top, std::int32_t right,
                            std::int32_t bottom) {
    const SurfaceView surface = Surface();
    if (surface.Empty()) return false;
    const raster::EllipseBox box = BoxOf(left, top, right, bottom);
    detail::BrushPainter fill(surface, brush_, backgroundMode_ == OPAQUE, backgroundColour_);
    if (!fill.PaintsNothing()) raster::FillEllipse(box, ClipOf(surface), fill);
    detail::BrushPainter outline(surface, pen_.Paint(), backgroundMode_ == OPAQUE,
                                 backgroundColour_);
    if (!outline.PaintsNothing()) {
        raster::StrokeEllipse(box, pen_.Width(), std::nullopt, ClipOf(surface), outline);
    }
    return true;
}

// Paints with the brush passed in, not the selected one, and draws no outline. Right and bottom
// are exclusive.
bool DeviceContext::FillRect(const RECT& rect, const Brush& brush) {
    const SurfaceView surface = Surface();
    if (surface.Empty()) return false;
    // Clamping keeps the direct row access below inside the surface. On a surface 10 pixels wide,
    // a rectangle from -5 to 20 becomes 0 to 10, while one from 12 to 20 becomes 10 to 10 and is
    // empty.
    const std::int32_t left = std::clamp(rect.left, 0, surface.width);
    const std::int32_t right = std::clamp(rect.right, 0, surface.width);
    const std::int32_t top = std::clamp(rect.top, 0, surface.height);
    const std::int32_t bottom = std::clamp(rect.bottom, 0, surface.height);
    // A rectangle that is empty, reversed or wholly outside the surface is a success with nothing
    // to paint.
    if (left >= right || top >= bottom) return true;
    detail::BrushPainter painter(surface, brush, backgroundMode_ == OPAQUE, backgroundColour_);
    // Rows of any other brush style may differ from each other, so each is painted by itself and
    // the row copy below is kept for solid brushes.
    if (brush.Log().lbStyle != BS_SOLID) {
        for (std::int32_t y = top; y < bottom; ++y)
            painter.Span(y, left, right);
        return true;
    }
    // A solid fill paints its first row and copies it to the others.
    painter.Span(top, left, right);
    // Byte range of the filled pixels within a row. From left 2 to right 5 at 3 bytes a pixel, it
    // starts at byte 6 and is 9 bytes long, so pixels on either side stay untouched.
    const std::size_t offset = static_cast<std::size_t>(left) * surface.bytesPerPixel;
    const std::size_t bytes = static_cast<std::size_t>(right - left) * surface.bytesPerPixel;
    for (std::int32_t y = top + 1; y < bottom; ++y)
        std::memcpy(surface.Row(y) + offset, surface.Row(top) + offset, bytes);
    return true;
}

// Fills the region's points as one polygon with the given brush; the selected pen and brush are
// not involved.
bool DeviceContext::FillRgn(const Region& region, const Brush& brush) {
    const SurfaceView surface = Surface();
    if (surface.Empty()) return false;
    detail::BrushPainter painter(surface, brush, backgroundMode_ == OPAQUE, backgroundColour_);
    if (!painter.PaintsNothing()) {
        raster::FillPolygon(PointsOf(region.Points()), ClipOf(surface), painter);
    }
    return true;
}

COLORREF DeviceContext::SetPixel(std::int32_t x, std::int32_t y, COLORREF colour) {
    const SurfaceView surface = Surface();
    // The bounds are checked here because the run is written directly, without a clip. A missing
    // surface and a point outside both give CLR_INVALID.
    if (x < 0 || y < 0 || x >= surface.width || y >= surface.height || surface.Empty()) {
        return CLR_INVALID;
    }
    // The end of a run is exclusive, so x to x + 1 is a single pixel. The result is the colour
    // asked for, not one read back from the surface.
    detail::FillRun(surface, y, x, x + 1, colour);
    return colour;
}

}  // namespace platform
