// Scan conversion of the drawing calls' figures into horizontal runs of pixels, clipped to a
// surface. Without anti-aliasing: a pixel belongs to a figure when its centre lies inside it.
//
// Coordinates are pixel positions in double precision: pixel (x, y) is the unit square whose
// centre is the point (x, y), so a figure through integer points passes through pixel centres.
// Areas are sampled at the centres: a polygon edge running exactly through a centre covers it
// on its left and top sides and not on its right and bottom sides, so that figures which share
// an edge share no pixel.
//
// Every figure is clipped to the rows 0..height-1 and columns 0..width-1 before a run is
// handed out, and the work done is bounded by the clipped area and the figure's vertex count,
// whatever the coordinates (huge, negative, inverted).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace platform::raster {

struct PointD {
    double x;
    double y;
};

// Receives the runs of a figure: pixels x0 .. x1 - 1 of row y, with 0 <= x0 < x1 <= width and
// 0 <= y < height. The runs of one figure do not overlap, except where the segments of a chain
// (StrokeBeziers) meet.
class SpanSink {
  public:
    virtual void Span(std::int32_t y, std::int32_t x0, std::int32_t x1) = 0;

  protected:
    ~SpanSink() = default;
};

struct Clip {
    std::int32_t width;
    std::int32_t height;
};

// The interior of a closed polygon under the alternate (even-odd) rule. Fewer than 3 points
// give nothing.
void FillPolygon(std::span<const PointD> points, const Clip& clip, SpanSink& sink);

// The pixels a pen of `width` covers along the segment from `a` to `b` with square end caps:
// the rectangle around the segment, widened by width / 2 on each side and at each end. A
// segment of zero length is the square of side `width` around its point. Widths below 1 draw
// as 1.
void StrokeSegment(PointD a, PointD b, double width, const Clip& clip, SpanSink& sink);

// The ellipse inscribed in a box between pixel centres: centre ((left + right) / 2,
// (top + bottom) / 2), half-axes |right - left| / 2 and |bottom - top| / 2, so that the pixels
// left, right, top and bottom of the box lie on it.
struct EllipseBox {
    double left;
    double top;
    double right;
    double bottom;
};

// The pixels inside or on the ellipse.
void FillEllipse(const EllipseBox& box, const Clip& clip, SpanSink& sink);

// An arc's sweep: from the ray out of the ellipse's centre through `start` to the ray through
// `end`, turning counter-clockwise as seen on the screen, or clockwise. Rays in the same
// direction sweep the whole ellipse.
struct ArcSweep {
    PointD start;
    PointD end;
    bool clockwise;
};

// The pixels a pen of `width` covers along the ellipse (the ring between the ellipses of
// half-axes widened and narrowed by width / 2), all of it or only within `sweep`. Widths below
// 1 draw as 1.
void StrokeEllipse(const EllipseBox& box, double width, const std::optional<ArcSweep>& sweep,
                   const Clip& clip, SpanSink& sink);

// True when `count` points make a chain of cubic Bézier curves: 4 points, then 3 more for
// each further curve (3n + 1 with n >= 1).
constexpr bool IsBezierCount(std::size_t count) {
    return count >= 4 && (count - 1) % 3 == 0;
}

// A chain of cubic Bézier curves, each starting at the last point of the one before, stroked
// with a pen of `width` along a polyline that stays within a quarter pixel of the curves.
// Nothing unless IsBezierCount holds for the points.
void StrokeBeziers(std::span<const PointD> points, double width, const Clip& clip, SpanSink& sink);

}  // namespace platform::raster
