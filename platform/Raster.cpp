#include "platform/Raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace platform::raster {

namespace {

// Slack for centres that lie on a curved outline up to rounding.
constexpr double kOnCurve = 1e-9;

bool Finite(PointD p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Clamps a coordinate to [low, high] in double precision before it becomes an integer, so
// that no conversion overflows.
std::int32_t ClampToInt(double v, std::int32_t low, std::int32_t high) {
    if (!(v > low)) return low;  // also NaN
    if (v > high) return high;
    return static_cast<std::int32_t>(v);
}

// Rows whose centre lies in [top, bottom) (`inclusive`: [top, bottom]), within the clip.
struct RowRange {
    std::int32_t first;
    std::int32_t end;  // one past the last
};

RowRange HalfOpenRows(double top, double bottom, const Clip& clip) {
    return {ClampToInt(std::ceil(top), 0, clip.height),
            ClampToInt(std::ceil(bottom), 0, clip.height)};
}

RowRange ClosedRows(double top, double bottom, const Clip& clip) {
    return {ClampToInt(std::ceil(top - kOnCurve), 0, clip.height),
            ClampToInt(std::floor(bottom + kOnCurve) + 1, 0, clip.height)};
}

// Emits the pixels whose centres lie in [xa, xb).
void EmitHalfOpen(SpanSink& sink, std::int32_t y, double xa, double xb, const Clip& clip) {
    const std::int32_t x0 = ClampToInt(std::ceil(xa), 0, clip.width);
    const std::int32_t x1 = ClampToInt(std::ceil(xb), 0, clip.width);
    if (x0 < x1) sink.Span(y, x0, x1);
}

// A polygon edge that is not horizontal, from its upper to its lower end.
struct Edge {
    double top;
    double bottom;
    double xAtTop;
    double slope;  // change of x per row

    double XAt(double y) const { return xAtTop + (y - top) * slope; }
};

bool MakeEdge(PointD a, PointD b, Edge& edge) {
    if (a.y == b.y) return false;
    if (a.y > b.y) std::swap(a, b);
    edge = Edge{a.y, b.y, a.x, (b.x - a.x) / (b.y - a.y)};
    return true;
}

// Rows of a convex polygon of at most kMaxConvex points: every row crosses the outline twice,
// so each row is one run and no edge list is needed.
constexpr std::size_t kMaxConvex = 8;

void FillConvex(std::span<const PointD> points, const Clip& clip, SpanSink& sink) {
    std::array<Edge, kMaxConvex> edges;
    std::size_t count = 0;
    double top = points[0].y, bottom = points[0].y;
    for (std::size_t i = 0; i < points.size(); ++i) {
        top = std::min(top, points[i].y);
        bottom = std::max(bottom, points[i].y);
        if (MakeEdge(points[i], points[(i + 1) % points.size()], edges[count])) ++count;
    }
    const RowRange rows = HalfOpenRows(top, bottom, clip);
    for (std::int32_t y = rows.first; y < rows.end; ++y) {
        double left = INFINITY, right = -INFINITY;
        for (std::size_t e = 0; e < count; ++e) {
            if (y < edges[e].top || y >= edges[e].bottom) continue;
            const double x = edges[e].XAt(y);
            left = std::min(left, x);
            right = std::max(right, x);
        }
        if (left < right) EmitHalfOpen(sink, y, left, right, clip);
    }
}

}  // namespace

void FillPolygon(std::span<const PointD> points, const Clip& clip, SpanSink& sink) {
    if (points.size() < 3 || clip.width <= 0 || clip.height <= 0) return;
    if (!std::all_of(points.begin(), points.end(), Finite)) return;
    std::vector<Edge> edges;
    edges.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        Edge edge;
        if (MakeEdge(points[i], points[(i + 1) % points.size()], edge)) edges.push_back(edge);
    }
    std::sort(edges.begin(), edges.end(),
              [](const Edge& a, const Edge& b) { return a.top < b.top; });
    double top = INFINITY, bottom = -INFINITY;
    for (const Edge& edge : edges) {
        top = std::min(top, edge.top);
        bottom = std::max(bottom, edge.bottom);
    }
    const RowRange rows = HalfOpenRows(top, bottom, clip);
    // Edges that a row crosses are those begun above it and not yet ended: `next` walks the
    // sorted list, `active` holds the begun ones until they end.
    std::vector<const Edge*> active;
    std::vector<double> crossings;
    std::size_t next = 0;
    for (std::int32_t y = rows.first; y < rows.end; ++y) {
        while (next < edges.size() && edges[next].top <= y)
            active.push_back(&edges[next++]);
        std::erase_if(active, [y](const Edge* e) { return e->bottom <= y; });
        crossings.clear();
        for (const Edge* e : active)
            crossings.push_back(e->XAt(y));
        std::sort(crossings.begin(), crossings.end());
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2)
            EmitHalfOpen(sink, y, crossings[i], crossings[i + 1], clip);
    }
}

void StrokeSegment(PointD a, PointD b, double width, const Clip& clip, SpanSink& sink) {
    if (clip.width <= 0 || clip.height <= 0 || !Finite(a) || !Finite(b)) return;
    const double half = std::max(width, 1.0) / 2;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    // Along the segment (u) and across it (v), each half a pen wide.
    double ux = half, uy = 0, vx = 0, vy = half;
    if (length > 0) {
        ux = dx / length * half;
        uy = dy / length * half;
        vx = -uy;
        vy = ux;
    }
    const std::array<PointD, 4> corners{
        PointD{a.x - ux + vx, a.y - uy + vy}, PointD{b.x + ux + vx, b.y + uy + vy},
        PointD{b.x + ux - vx, b.y + uy - vy}, PointD{a.x - ux - vx, a.y - uy - vy}};
    FillConvex(corners, clip, sink);
}

namespace {

// An ellipse's centre and half-axes.
struct EllipseShape {
    double cx, cy, a, b;
};

EllipseShape ShapeOf(const EllipseBox& box) {
    return {(box.left + box.right) / 2, (box.top + box.bottom) / 2,
            std::abs(box.right - box.left) / 2, std::abs(box.bottom - box.top) / 2};
}

bool FiniteShape(const EllipseShape& e) {
    return std::isfinite(e.cx) && std::isfinite(e.cy) && std::isfinite(e.a) && std::isfinite(e.b);
}

// Half the width of the ellipse at vertical distance dy from its centre; negative when the
// row misses it.
double HalfWidthAt(double a, double b, double dy) {
    if (b <= 0) return std::abs(dy) <= kOnCurve ? a : -1;
    const double t = dy / b;
    if (std::abs(t) > 1 + kOnCurve) return -1;
    return a * std::sqrt(std::max(0.0, 1 - t * t));
}

// Emits the pixels whose centres lie in [xa, xb], keeping only those inside `sweep` when
// there is one.
class ClosedRunEmitter {
  public:
    ClosedRunEmitter(SpanSink& sink, const Clip& clip, const EllipseShape& shape,
                     const std::optional<ArcSweep>& sweep)
        : sink_(sink), clip_(clip), shape_(shape) {
        if (!sweep) return;
        // Screen angles run counter-clockwise with y upwards; a clockwise sweep is the
        // counter-clockwise one from its end to its start.
        const double s = Angle(sweep->start.x, sweep->start.y);
        const double e = Angle(sweep->end.x, sweep->end.y);
        from_ = sweep->clockwise ? e : s;
        extent_ = Wrap(sweep->clockwise ? s - e : e - s);
        partial_ = extent_ > 0;
    }

    void Emit(std::int32_t y, double xa, double xb) {
        const std::int32_t x0 = ClampToInt(std::ceil(xa - kOnCurve), 0, clip_.width);
        const std::int32_t x1 = ClampToInt(std::floor(xb + kOnCurve) + 1, 0, clip_.width);
        if (x0 >= x1) return;
        if (!partial_) {
            sink_.Span(y, x0, x1);
            return;
        }
        std::int32_t runStart = -1;
        for (std::int32_t x = x0; x < x1; ++x) {
            const bool inside = Wrap(Angle(x, y) - from_) <= extent_;
            if (inside && runStart < 0) runStart = x;
            if (!inside && runStart >= 0) {
                sink_.Span(y, runStart, x);
                runStart = -1;
            }
        }
        if (runStart >= 0) sink_.Span(y, runStart, x1);
    }

  private:
    double Angle(double x, double y) const { return std::atan2(shape_.cy - y, x - shape_.cx); }
    static double Wrap(double angle) {
        constexpr double kTurn = 2 * std::numbers::pi;
        return angle - kTurn * std::floor(angle / kTurn);
    }

    SpanSink& sink_;
    Clip clip_;
    EllipseShape shape_;
    double from_ = 0;
    double extent_ = 0;
    bool partial_ = false;
};

}  // namespace

void FillEllipse(const EllipseBox& box, const Clip& clip, SpanSink& sink) {
    const EllipseShape e = ShapeOf(box);
    if (clip.width <= 0 || clip.height <= 0 || !FiniteShape(e)) return;
    ClosedRunEmitter emitter(sink, clip, e, std::nullopt);
    const RowRange rows = ClosedRows(e.cy - e.b, e.cy + e.b, clip);
    for (std::int32_t y = rows.first; y < rows.end; ++y) {
        const double half = HalfWidthAt(e.a, e.b, y - e.cy);
        if (half >= 0) emitter.Emit(y, e.cx - half, e.cx + half);
    }
}

void StrokeEllipse(const EllipseBox& box, double width, const std::optional<ArcSweep>& sweep,
                   const Clip& clip, SpanSink& sink) {
    const EllipseShape e = ShapeOf(box);
    if (clip.width <= 0 || clip.height <= 0 || !FiniteShape(e)) return;
    if (sweep && (!Finite(sweep->start) || !Finite(sweep->end))) return;
    const double half = std::max(width, 1.0) / 2;
    const double outerA = e.a + half, outerB = e.b + half;
    const double innerA = e.a - half, innerB = e.b - half;
    const bool hole = innerA > 0 && innerB > 0;
    ClosedRunEmitter emitter(sink, clip, e, sweep);
    const RowRange rows = ClosedRows(e.cy - outerB, e.cy + outerB, clip);
    for (std::int32_t y = rows.first; y < rows.end; ++y) {
        const double dy = y - e.cy;
        const double outer = HalfWidthAt(outerA, outerB, dy);
        if (outer < 0) continue;
        // Centres strictly inside the inner ellipse are not on the ring; those on its outline
        // are. When no centre of the row lies strictly inside, the row is one run.
        const double inner = hole && std::abs(dy) < innerB ? HalfWidthAt(innerA, innerB, dy) : -1;
        const double leftEnd = e.cx - inner, rightStart = e.cx + inner;
        if (inner <= 0 || std::floor(leftEnd + kOnCurve) + 1 >= std::ceil(rightStart - kOnCurve)) {
            emitter.Emit(y, e.cx - outer, e.cx + outer);
            continue;
        }
        emitter.Emit(y, e.cx - outer, leftEnd);
        emitter.Emit(y, rightStart, e.cx + outer);
    }
}

namespace {

// Segments of a flattened curve: enough that the chord stays within a quarter pixel of the
// curve (the chord error of n equal steps is at most 3/4 of the larger second difference of
// the control points over n squared), at most kMaxBezierSteps.
constexpr int kMaxBezierSteps = 1024;

int BezierSteps(const PointD* p) {
    const double d1 = std::hypot(p[0].x - 2 * p[1].x + p[2].x, p[0].y - 2 * p[1].y + p[2].y);
    const double d2 = std::hypot(p[1].x - 2 * p[2].x + p[3].x, p[1].y - 2 * p[2].y + p[3].y);
    const double steps = std::ceil(std::sqrt(3 * std::max(d1, d2)));
    return steps >= kMaxBezierSteps ? kMaxBezierSteps : std::max(1, static_cast<int>(steps));
}

PointD BezierAt(const PointD* p, double t) {
    const double s = 1 - t;
    const double k0 = s * s * s, k1 = 3 * s * s * t, k2 = 3 * s * t * t, k3 = t * t * t;
    return {k0 * p[0].x + k1 * p[1].x + k2 * p[2].x + k3 * p[3].x,
            k0 * p[0].y + k1 * p[1].y + k2 * p[2].y + k3 * p[3].y};
}

// Whether the control points' bounding box, widened by `margin`, misses the clip; the curve
// lies inside that box.
bool OutsideClip(const PointD* p, double margin, const Clip& clip) {
    double left = p[0].x, right = p[0].x, top = p[0].y, bottom = p[0].y;
    for (int i = 1; i < 4; ++i) {
        left = std::min(left, p[i].x);
        right = std::max(right, p[i].x);
        top = std::min(top, p[i].y);
        bottom = std::max(bottom, p[i].y);
    }
    return right + margin < -1 || bottom + margin < -1 || left - margin > clip.width ||
           top - margin > clip.height;
}

}  // namespace

void StrokeBeziers(std::span<const PointD> points, double width, const Clip& clip, SpanSink& sink) {
    if (!IsBezierCount(points.size()) || clip.width <= 0 || clip.height <= 0) return;
    if (!std::all_of(points.begin(), points.end(), Finite)) return;
    const double margin = std::max(width, 1.0);
    for (std::size_t first = 0; first + 3 < points.size(); first += 3) {
        const PointD* curve = points.data() + first;
        if (OutsideClip(curve, margin, clip)) continue;
        const int steps = BezierSteps(curve);
        PointD from = curve[0];
        for (int i = 1; i <= steps; ++i) {
            const PointD to = i == steps ? curve[3] : BezierAt(curve, double(i) / steps);
            StrokeSegment(from, to, width, clip, sink);
            from = to;
        }
    }
}

}  // namespace platform::raster
