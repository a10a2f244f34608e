/*
 * Draws lines, arrows, angles, crosshairs, ellipses, rectangles and polylines straight into an
 * image buffer. The setters store colours, thicknesses and text settings in the object, and a
 * drawing call uses the values in force at that moment. Each public drawing operation comes from
 * one macro and goes through Draw, which builds a DirectWriter for the layout and runs one of the
 * shape methods on it. The shape method sets the writer's colour first and then lets the raster
 * functions, or its own loop, write through the writer within its clip area.
 */
#include "pixmorph/IppImageOverlayEx.h"

#include <algorithm>
#include <initializer_list>
#include <optional>

#include "pixmorph/OverlayFigures.h"
#include "pixmorph/detail/OverlayWriters.h"
#include "platform/Raster.h"

using pixmorph::detail::DirectLayout;
using pixmorph::detail::DirectWriter;
namespace raster = platform::raster;

namespace {

// A double holds every 32-bit integer exactly, so no coordinate is altered by the conversion.
raster::PointD At(platform::POINT p) {
    return {static_cast<double>(p.x), static_cast<double>(p.y)};
}

// The pen along consecutive points.
void StrokeChain(DirectWriter& writer, std::initializer_list<raster::PointD> points, double width) {
    // A chain of n points gives n - 1 segments, and a single point gives none. The chain is not
    // closed by itself, so a closed figure has to repeat its first point at the end, as Rect and
    // Arrow do.
    for (auto p = points.begin(); p + 1 < points.end(); ++p)
        raster::StrokeSegment(p[0], p[1], width, writer.Clip(), writer);
}

// Edges are taken as they stand, without reordering or shrinking by a pixel.
raster::EllipseBox BoxOf(const platform::RECT& r) {
    return {static_cast<double>(r.left), static_cast<double>(r.top), static_cast<double>(r.right),
            static_cast<double>(r.bottom)};
}

// The square of side 2r around a point, in double precision so that no radius overflows.
raster::EllipseBox CircleAround(platform::POINT c, double r) {
    return {c.x - r, c.y - r, c.x + r, c.y + r};
}

// The writer lives for one operation only, so no colour carries over from one call to the next. If
// it is not usable the shape never runs and the answer is false. Once the shape has run the answer
// is true, even when it drew nothing, for instance for a null point array.
template <class Shape>
bool Draw(DirectLayout layout, std::uint8_t* image, std::uint32_t width, std::uint32_t height,
          const Shape& shape) {
    DirectWriter writer(layout, image, width, height);
    if (!writer.Usable()) return false;
    shape(writer);
    return true;
}

}  // namespace

// This colour fills FilledEllipse and FilledRect; outlines and lines use the line colour instead.
bool CIppImageOverlayEx::SetOverlayColor(COLORREF colour) {
    overlayColour_ = colour;
    return true;
}

bool CIppImageOverlayEx::SetLineColor(COLORREF colour) {
    lineColour_ = colour;
    return true;
}

// Besides its role in the name, this colour fills the head of an arrow, so changing it changes
// arrows too.
bool CIppImageOverlayEx::SetTextBackgroundColor(COLORREF colour) {
    textBackgroundColour_ = colour;
    return true;
}

// The value is stored without a range check and applies to every stroke except the crosshair,
// which has a thickness of its own.
bool CIppImageOverlayEx::SetLineThickness(u32 width) {
    lineThickness_ = width;
    return true;
}

bool CIppImageOverlayEx::SetCrosshairThickness(u32 width) {
    crosshairThickness_ = width;
    return true;
}

bool CIppImageOverlayEx::SetTextOverlayAlign(std::int32_t horizontal, std::int32_t vertical) {
    text_.horizontalAlign = horizontal;
    text_.verticalAlign = vertical;
    return true;
}

// A null face keeps the current one, while the bold flag is replaced in any case. Passing null is
// thus the way to change the weight alone.
bool CIppImageOverlayEx::SetTextOverlayFont(const wchar_t* face, bool bold) {
    if (face != nullptr) text_.face = face;
    text_.bold = bold;
    return true;
}

bool CIppImageOverlayEx::SetTextOverlaySize(std::int32_t points) {
    text_.points = points;
    return true;
}

// The colour has to be set before the stroke, since the writer paints with the one it holds. It
// stays set afterwards, and FlatEndsLine and RoundEndsLine rely on that for their end marks.
void CIppImageOverlayEx::Line(DirectWriter& w, POINT start, POINT end) const {
    w.SetColour(lineColour_);
    StrokeChain(w, {At(start), At(end)}, lineThickness_);
}

void CIppImageOverlayEx::FlatEndsLine(DirectWriter& w, POINT start, POINT end,
                                      std::int32_t barLength) const {
    Line(w, start, end);
    // FlatEndBars may return no value; then only the line itself is drawn and the operation still
    // succeeds.
    if (const auto bars = pixmorph::FlatEndBars(start, end, barLength)) {
        for (const pixmorph::Bar& bar : *bars)
            StrokeChain(w, {At(bar.from), At(bar.to)}, lineThickness_);
    }
}

void CIppImageOverlayEx::RoundEndsLine(DirectWriter& w, POINT start, POINT end,
                                       std::int32_t radius) const {
    Line(w, start, end);
    // The empty sweep asks for the whole outline instead of an arc. With a radius of 3 around (10,
    // 20) the box runs from (7, 17) to (13, 23). The line reaches the centre of each circle, so
    // part of it shows inside.
    for (const POINT p : {start, end})
        raster::StrokeEllipse(CircleAround(p, radius), lineThickness_, std::nullopt, w.Clip(), w);
}

// The order decides what ends up on top: the shaft is drawn first, the filled head covers its end,
// and the outline comes last so that the fill does not overwrite it. The line colour must be set
// again after the fill, because the writer still holds the background colour. Repeating corners[0]
// closes the outline.
void CIppImageOverlayEx::Arrow(DirectWriter& w, POINT start, POINT end) const {
    Line(w, start, end);
    const auto head = pixmorph::ArrowHead(start, end);
    const raster::PointD corners[] = {At(head[0]), At(head[1]), At(head[2])};
    w.SetColour(textBackgroundColour_);
    raster::FillPolygon(corners, w.Clip(), w);
    w.SetColour(lineColour_);
    StrokeChain(w, {corners[0], corners[1], corners[2], corners[0]}, lineThickness_);
}

void CIppImageOverlayEx::Angle(DirectWriter& w, POINT first, POINT vertex, POINT second,
                               bool clockwise) const {
    w.SetColour(lineColour_);
    StrokeChain(w, {At(first), At(vertex), At(second)}, lineThickness_);
    // The arc is part of a circle centred on the vertex. Its extent is given by the end points of
    // the two arms and the direction flag, so exchanging first and second, or flipping the flag,
    // selects a different part of the circle.
    const double radius = static_cast<double>(pixmorph::AngleArcRadius(first, vertex, second));
    raster::StrokeEllipse(CircleAround(vertex, radius), lineThickness_,
                          raster::ArcSweep{At(first), At(second), clockwise}, w.Clip(), w);
}

void CIppImageOverlayEx::Crosshair(DirectWriter& w, POINT centre, u32 halfWidth,
                                   u32 halfHeight) const {
    w.SetColour(lineColour_);
    // The centre is converted to double before the unsigned half sizes are applied. With a centre
    // at 10 and a half width of 20 the left end is then -10; in unsigned 32-bit arithmetic it
    // would wrap to 4294967286. The full arm is twice the half size, from -10 to 30 here.
    const double x = centre.x, y = centre.y;
    StrokeChain(w, {{x - halfWidth, y}, {x + halfWidth, y}}, crosshairThickness_);
    StrokeChain(w, {{x, y - halfHeight}, {x, y + halfHeight}}, crosshairThickness_);
}

void CIppImageOverlayEx::Ellipse(DirectWriter& w, RECT box) const {
    w.SetColour(lineColour_);
    raster::StrokeEllipse(BoxOf(box), lineThickness_, std::nullopt, w.Clip(), w);
}

void CIppImageOverlayEx::FilledEllipse(DirectWriter& w, RECT box) const {
    w.SetColour(overlayColour_);
    raster::FillEllipse(BoxOf(box), w.Clip(), w);
}

// Five points make four sides, the last one returning to the start. The strokes run along right
// and bottom themselves, whereas FilledRect stops before them. A box with reversed edges still
// gives the same four sides here but is not filled there.
void CIppImageOverlayEx::Rect(DirectWriter& w, RECT box) const {
    w.SetColour(lineColour_);
    const double l = box.left, t = box.top, r = box.right, b = box.bottom;
    StrokeChain(w, {{l, t}, {l, b}, {r, b}, {r, t}, {l, t}}, lineThickness_);
}

void CIppImageOverlayEx::FilledRect(DirectWriter& w, RECT box) const {
    w.SetColour(overlayColour_);
    const raster::Clip clip = w.Clip();
    // The span is written directly, without a raster function to clip it, so the box must be cut
    // to the image here. On an image 40 pixels wide, edges of -10 and 50 become 0 and 40.
    const std::int32_t left = std::clamp(box.left, 0, clip.width);
    const std::int32_t right = std::clamp(box.right, 0, clip.width);
    const std::int32_t top = std::clamp(box.top, 0, clip.height);
    const std::int32_t bottom = std::clamp(box.bottom, 0, clip.height);
    // Reversed or fully outside columns must be caught before the loop, which only guards against
    // empty rows. A box from row 2 to row 4 paints rows 2 and 3.
    if (left >= right) return;
    for (std::int32_t y = top; y < bottom; ++y)
        w.Span(y, left, right);
}

void CIppImageOverlayEx::Poly(DirectWriter& w, const POINT* points, u32 count) const {
    // A null array draws nothing, and the public operation still reports success because Draw
    // looks only at the writer.
    if (points == nullptr) return;
    w.SetColour(lineColour_);
    // Writing i + 1 < count instead of i < count - 1 keeps a count of 0 from wrapping to a huge
    // limit. Four points give three segments; the last point is not joined to the first.
    for (u32 i = 0; i + 1 < count; ++i)
        StrokeChain(w, {At(points[i]), At(points[i + 1])}, lineThickness_);
}

// The eleven operations of one prefix, each drawing its shape through a writer of the layout.
#define PIXMORPH_DEFINE_DIRECT_SHAPES(P, LAYOUT)                                                   \
    bool CIppImageOverlayEx::P##WriteLineOverlay(POINT start, POINT end, std::uint8_t* image,      \
                                                 u32 width, u32 height) {                          \
        return Draw(LAYOUT, image, width, height, [&](DirectWriter& w) { Line(w, start, end); });  \
    }                                                                                              \
    bool CIppImageOverlayEx::P##WriteFlatEndsLineOverlay(                                          \
        POINT start, POINT end, std::int32_t barLength, std::uint8_t* image, u32 width,            \
        u32 height) {                                                                              \
        return Draw(LAYOUT, image, width, height,                                                  \
                    [&](DirectWriter& w) { FlatEndsLine(w, start, end, barLength); });             \
    }                                                                                              \
    bool CIppImageOverlayEx::P##WriteRoundEndsLineOverlay(                                         \
        POINT start, POINT end, std::int32_t radius, std::uint8_t* image, u32 width, u32 height) { \
        return Draw(LAYOUT, image, width, height,                                                  \
                    [&](DirectWriter& w) { RoundEndsLine(w, start, end, radius); });               \
    }                                                                                              \
    bool CIppImageOverlayEx::P##WriteArrowOverlay(POINT start, POINT end, std::uint8_t* image,     \
                                                  u32 width, u32 height) {                         \
        return Draw(LAYOUT, image, width, height, [&](DirectWriter& w) { Arrow(w, start, end); }); \
    }                                                                                              \
    bool CIppImageOverlayEx::P##WriteAngleOverlay(POINT first, POINT vertex, POINT second,         \
                                                  bool clockwise, std::uint8_t* image, u32 width,  \
                                                  u32 height) {                                    \
        return Draw(LAYOUT, image, width, height,                                                  \
                    [&](DirectWriter& w) { Angle(w, first, vertex, second, clockwise); });         \
    }                                                                                              \
    bool CIppImageOverlayEx::P##WriteCrosshair(POINT centre, u32 halfWidth, u32 halfHeight,        \
                                               std::uint8_t* image, u32 width, u32 height) {       \
        return Draw(LAYOUT, image, width, height,                                                  \
                    [&](DirectWriter& w) { Crosshair(w, centre, halfWidth, halfHeight); });        \
    }                                                                                              \
    bool CIppImageOverlayEx::P##WriteEllipseOverlay(RECT box, std::uint8_t* image, u32 width,      \
                                                    u32 height) {                                  \
        return Draw(LAYOUT, image, width, height, [&](DirectWriter& w) { Ellipse(w, box); });      \
    }                                                                                              \
    bool CIppImageOverlayEx::P##WriteFilledEllipseOverlay(RECT box, std::uint8_t* image,           \
                                                          u32 width, u32 height) {                 \
        return Draw(LAYOUT, image, width, height,                                                  \
                    [&](DirectWriter& w) { FilledEllipse(w, box); });                              \
    }                                                                                              \
    bool CIppImageOverlayEx::P##WriteRectOverlay(RECT box, std::uint8_t* image, u32 width,         \
                                                 u32 height) {                                     \
        return Draw(LAYOUT, image, width, height, [&](DirectWriter& w) { Rect(w, box); });         \
    }                                                                                              \
    bool CIppImageOverlayEx::P##WriteFilledRectOverlay(RECT box, std::uint8_t* image, u32 width,   \
                                                       u32 height) {                               \
        return Draw(LAYOUT, image, width, height, [&](DirectWriter& w) { FilledRect(w, box); });   \
    }                                                                                              \
    bool CIppImageOverlayEx::P##WritePolyOverlay(const POINT* points, u32 count,                   \
                                                 std::uint8_t* image, u32 width, u32 height) {     \
        return Draw(LAYOUT, image, width, height,                                                  \
                    [&](DirectWriter& w) { Poly(w, points, count); });                             \
    }

// Each line defines a full set of methods whose names start with the first argument, such as
// Mono8WriteLineOverlay, and each must match a declaration in the class. The lambdas capture
// parameters by reference, which holds because Draw runs them before it returns. A new layout
// needs a line here, its declarations and a DirectLayout value that the writer supports. The
// YUV444 prefix is tied to kUyv444, so its buffers follow that order.
PIXMORPH_DEFINE_DIRECT_SHAPES(Mono8, DirectLayout::kMono8)
PIXMORPH_DEFINE_DIRECT_SHAPES(BGR24, DirectLayout::kBgr24)
PIXMORPH_DEFINE_DIRECT_SHAPES(RGB24, DirectLayout::kRgb24)
PIXMORPH_DEFINE_DIRECT_SHAPES(BGRx32, DirectLayout::kBgrx32)
PIXMORPH_DEFINE_DIRECT_SHAPES(YUV422, DirectLayout::kYuv422)
PIXMORPH_DEFINE_DIRECT_SHAPES(UVY422, DirectLayout::kUvy422)
PIXMORPH_DEFINE_DIRECT_SHAPES(YUV444, DirectLayout::kUyv444)
