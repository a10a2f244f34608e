// Scan conversion: which pixels each figure covers, that runs never leave the clip or overlap,
// and that extreme coordinates stay cheap.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <queue>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/Raster.h"
#include "platform/testing/CaseNames.h"

namespace {

using testing_support::PrintTo;

using namespace platform::raster;
using Pixel = std::pair<std::int32_t, std::int32_t>;  // x, y

// Collects the pixels of the runs, failing on a run outside the clip or (unless the figure is
// a chain of segments) one that repeats a pixel.
class Recorder final : public SpanSink {
  public:
    explicit Recorder(Clip clip, bool chain = false) : clip_(clip), chain_(chain) {}
    void Span(std::int32_t y, std::int32_t x0, std::int32_t x1) override {
        // Runs are half-open: x1 is one past the last pixel and may equal the width, and an empty
        // run (x0 == x1) fails. The assertion only leaves Span(), so drawing goes on after a
        // failure, but the bad run is neither counted nor stored.
        ASSERT_TRUE(y >= 0 && y < clip_.height && x0 >= 0 && x0 < x1 && x1 <= clip_.width)
            << "run " << x0 << ".." << x1 << " of row " << y;
        ++runs;
        for (std::int32_t x = x0; x < x1; ++x) {
            // The insert stands before chain_ so that it happens either way; with the operands
            // swapped, a chain would record nothing.
            ASSERT_TRUE(pixels.insert({x, y}).second || chain_)
                << "pixel " << x << ", " << y << " twice";
        }
    }
    bool Has(std::int32_t x, std::int32_t y) const { return pixels.count({x, y}) != 0; }

    std::set<Pixel> pixels;
    std::size_t runs = 0;

  private:
    Clip clip_;
    bool chain_;
};

constexpr Clip kClip{64, 48};

// Both corners are included, unlike a run's x1, so Rectangle(2, 5, 12, 5) is 11 pixels.
std::set<Pixel> Rectangle(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    std::set<Pixel> out;
    for (std::int32_t y = y0; y <= y1; ++y) {
        for (std::int32_t x = x0; x <= x1; ++x)
            out.insert({x, y});
    }
    return out;
}

std::set<Pixel> Segment(PointD a, PointD b, double width) {
    Recorder r(kClip);
    StrokeSegment(a, b, width, kClip, r);
    return r.pixels;
}

TEST(StrokeSegment, SquareCapsReachHalfThePenBeyondEachEnd) {
    // Width 1: exactly the pixels from end to end; width 3 adds one pixel on every side.
    EXPECT_EQ(Segment({2, 5}, {12, 5}, 1), Rectangle(2, 5, 12, 5));
    EXPECT_EQ(Segment({12, 5}, {2, 5}, 1), Rectangle(2, 5, 12, 5));
    EXPECT_EQ(Segment({7, 3}, {7, 9}, 1), Rectangle(7, 3, 7, 9));
    // Pixel centres lie on whole coordinates. Half the pen is 1.5, so the area spans 0.5 to 13.5
    // across and 3.5 to 6.5 down, which holds columns 1 to 13 and rows 4 to 6.
    EXPECT_EQ(Segment({2, 5}, {12, 5}, 3), Rectangle(1, 4, 13, 6));
    EXPECT_EQ(Segment({20, 20}, {20, 20}, 5), Rectangle(18, 18, 22, 22));
    // Widths below 1 draw as 1.
    EXPECT_EQ(Segment({2, 5}, {12, 5}, 0), Segment({2, 5}, {12, 5}, 1));
    EXPECT_EQ(Segment({2, 5}, {12, 5}, -8), Segment({2, 5}, {12, 5}, 1));
}

// The pixel beside the line, such as (4, 3), has its centre 0.71 from it, beyond the half width of
// 0.5, so only the (i, i) are covered. The caps reach 0.5 past the ends, short of (2, 2) and (21,
// 21).
TEST(StrokeSegment, ThinDiagonalIsOnePixelPerRow) {
    std::set<Pixel> expected;
    for (std::int32_t i = 3; i <= 20; ++i)
        expected.insert({i, i});
    EXPECT_EQ(Segment({3, 3}, {20, 20}, 1), expected);
}

TEST(StrokeSegment, ShallowLinesLeaveNoColumnEmpty) {
    for (const double dy : {1.0, 3.0, 7.0, 13.0}) {
        const std::set<Pixel> pixels = Segment({0, 10}, {60, 10 + dy}, 1);
        for (std::int32_t x = 0; x <= 60; ++x) {
            const bool hit = std::any_of(pixels.begin(), pixels.end(),
                                         [x](const Pixel& p) { return p.first == x; });
            EXPECT_TRUE(hit) << "column " << x << " of slope " << dy << "/60";
        }
    }
}

TEST(FillPolygon, RectangleCoversItsLeftAndTopEdgesOnly) {
    const std::vector<PointD> square{{10, 10}, {20, 10}, {20, 20}, {10, 20}};
    Recorder r(kClip);
    // A centre on the left or top edge is in, one on the right or bottom edge is out: 10 to 20
    // gives 10 to 19, 100 pixels in all.
    FillPolygon(square, kClip, r);
    EXPECT_EQ(r.pixels, Rectangle(10, 10, 19, 19));
}

TEST(FillPolygon, NeighboursSharingAnEdgeShareNoPixel) {
    // A square cut along its diagonal: the halves cover the square once between them.
    const std::vector<PointD> lower{{4, 4}, {30, 30}, {4, 30}};
    const std::vector<PointD> upper{{4, 4}, {30, 4}, {30, 30}};
    Recorder a(kClip), b(kClip);
    FillPolygon(lower, kClip, a);
    FillPolygon(upper, kClip, b);
    std::set<Pixel> both = a.pixels;
    // Centres such as (10, 10) lie exactly on the shared diagonal and must fall to just one half;
    // insert() fails on a pixel both claim, and the comparison below finds one that neither does.
    for (const Pixel& p : b.pixels)
        EXPECT_TRUE(both.insert(p).second) << p.first << ", " << p.second;
    EXPECT_EQ(both, Rectangle(4, 4, 29, 29));
}

TEST(FillPolygon, AlternateRuleLeavesTheCentreOfAStarEmpty) {
    // A five-pointed star drawn in one stroke: its middle is crossed twice.
    std::vector<PointD> star;
    for (int i = 0; i < 5; ++i) {
        // Each step turns 144 degrees, which joins every second point of the star. The sine is
        // subtracted because y grows downwards, so the first point is at (32, 4).
        const double angle = M_PI / 2 + i * 4 * M_PI / 5;
        star.push_back({32 + 20 * std::cos(angle), 24 - 20 * std::sin(angle)});
    }
    Recorder r(kClip);
    FillPolygon(star, kClip, r);
    EXPECT_FALSE(r.Has(32, 24));
    EXPECT_TRUE(r.Has(32, 7));   // the top point
    EXPECT_TRUE(r.Has(16, 19));  // the left point
}

TEST(FillEllipse, CircleHoldsTheCentresWithinItsRadius) {
    Recorder r(kClip);
    FillEllipse({20, 10, 40, 30}, kClip, r);  // centre (30, 20), radius 10
    for (std::int32_t y = 0; y < kClip.height; ++y) {
        for (std::int32_t x = 0; x < kClip.width; ++x) {
            const double d = std::hypot(x - 30.0, y - 20.0);
            // Every pixel of the clip is compared, so extra ones fail as well as missing ones. The
            // bound is inclusive: (40, 20), exactly 10 from the centre, is covered, though a
            // polygon leaves out its right edge.
            EXPECT_EQ(r.Has(x, y), d <= 10) << x << ", " << y;
        }
    }
}

TEST(StrokeEllipse, CircleOutlineIsAClosedRingOfItsWidth) {
    for (const double width : {1.0, 4.0}) {
        Recorder r(kClip);
        StrokeEllipse({18, 8, 42, 32}, width, std::nullopt, kClip, r);  // radius 12
        for (const Pixel& p : r.pixels) {
            const double d = std::hypot(p.first - 30.0, p.second - 20.0);
            EXPECT_LE(std::abs(d - 12), width / 2 + 0.01) << p.first << ", " << p.second;
        }
        for (const Pixel& p : {Pixel{18, 20}, {42, 20}, {30, 8}, {30, 32}})
            EXPECT_TRUE(r.Has(p.first, p.second));
        // Every pixel reaches every other through neighbours (diagonals included).
        std::set<Pixel> seen{*r.pixels.begin()};
        std::queue<Pixel> next;
        next.push(*r.pixels.begin());
        while (!next.empty()) {
            const auto [x, y] = next.front();
            next.pop();
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const Pixel n{x + dx, y + dy};
                    // A pixel is marked when queued, so it is queued once; pixels cut off from the
                    // first are never seen, and the sizes below then differ.
                    if (r.pixels.count(n) && seen.insert(n).second) next.push(n);
                }
            }
        }
        EXPECT_EQ(seen.size(), r.pixels.size()) << "width " << width;
        EXPECT_FALSE(r.Has(30, 20));
    }
}

TEST(StrokeEllipse, DegenerateBoxesDrawLines) {
    Recorder flat(kClip), narrow(kClip);
    StrokeEllipse({10, 5, 30, 5}, 1, std::nullopt, kClip, flat);
    StrokeEllipse({7, 3, 7, 9}, 1, std::nullopt, kClip, narrow);
    EXPECT_EQ(flat.pixels, Rectangle(10, 5, 30, 5));
    EXPECT_EQ(narrow.pixels, Rectangle(7, 3, 7, 9));
}

TEST(StrokeEllipse, SweepTurnsInTheChosenDirection) {
    // From the ray east of the centre to the ray north of it.
    const EllipseBox box{10, 4, 50, 44};  // centre (30, 24), radius 20
    // The points give directions from the centre: (60, 24) is 30 away, well outside the radius of
    // 20. The flag picks the way round, false being counterclockwise as seen on screen.
    const ArcSweep counter{{60, 24}, {30, 0}, false};
    const ArcSweep clockwise{{60, 24}, {30, 0}, true};
    Recorder quarter(kClip), rest(kClip), full(kClip);
    StrokeEllipse(box, 1, counter, kClip, quarter);
    StrokeEllipse(box, 1, clockwise, kClip, rest);
    StrokeEllipse(box, 1, std::nullopt, kClip, full);
    for (const Pixel& p : quarter.pixels)
        EXPECT_TRUE(p.first >= 30 && p.second <= 24) << p.first << ", " << p.second;
    EXPECT_TRUE(quarter.Has(44, 10));
    EXPECT_TRUE(rest.Has(10, 24) && rest.Has(30, 44) && !rest.Has(44, 10));
    // The two sweeps make the whole outline, overlapping only on their common rays.
    std::set<Pixel> joined = quarter.pixels;
    joined.insert(rest.pixels.begin(), rest.pixels.end());
    EXPECT_EQ(joined, full.pixels);
    // Rays in one direction sweep it all.
    Recorder same(kClip);
    StrokeEllipse(box, 1, ArcSweep{{40, 24}, {45, 24}, false}, kClip, same);
    EXPECT_EQ(same.pixels, full.pixels);
}

TEST(StrokeBeziers, NeedsThreeNPlusOnePoints) {
    const std::vector<PointD> points(7, PointD{5, 5});
    // Four points make one curve and each further three make another that starts at the last end,
    // so 1 is refused although it is 3 * 0 + 1.
    for (std::size_t count : {0, 1, 2, 3, 5, 6}) {
        Recorder r(kClip);
        StrokeBeziers(std::span(points).first(count), 1, kClip, r);
        EXPECT_EQ(r.runs, 0u) << count << " points";
    }
    EXPECT_TRUE(IsBezierCount(4) && IsBezierCount(7) && !IsBezierCount(1));
}

TEST(StrokeBeziers, FollowsTheCurveFromEndToEnd) {
    // Control points on one line give that line.
    const std::vector<PointD> straight{{2, 30}, {12, 30}, {40, 30}, {50, 30}};
    // A curve is drawn as segments whose caps overlap at the joints, so repeated pixels are
    // allowed here.
    Recorder line(kClip, true);
    StrokeBeziers(straight, 1, kClip, line);
    EXPECT_EQ(line.pixels, Rectangle(2, 30, 50, 30));
    // Two chained arches: both ends and the joint are drawn, the top of each arch at 3/4 of
    // the control height.
    const std::vector<PointD> arches{{2, 40}, {2, 8},  {30, 8}, {30, 40},
                                     {30, 8}, {58, 8}, {58, 40}};
    Recorder curve(kClip, true);
    StrokeBeziers(arches, 1, kClip, curve);
    for (const Pixel& p : {Pixel{2, 40}, {30, 40}, {58, 40}, {16, 16}, {44, 16}})
        EXPECT_TRUE(curve.Has(p.first, p.second)) << p.first << ", " << p.second;
    // Halfway along the first arch y is (40 + 3 * 8 + 3 * 8 + 40) / 8 = 16, so row 12, between the
    // top and the control points at 8, stays empty.
    EXPECT_FALSE(curve.Has(16, 12));
}

// Figures far outside, huge, or crossing the clip: every run stays inside (the recorder
// checks) and the work stays small.
struct ExtremeFigure {
    const char* name;
    std::function<void(SpanSink&)> draw;
    bool drawsSomething;
};

// Beyond the range of a 32-bit integer (about 2.1e9), so coordinates must be clipped as doubles
// before any conversion to pixels.
const double kHuge = 3e9;

const ExtremeFigure kExtremes[] = {
    {"SegmentThroughClip",
     [](SpanSink& s) {
         StrokeSegment({-kHuge, -kHuge}, {kHuge, kHuge}, 3, kClip, s);
     },
     true},
    {"SegmentFarAway",
     [](SpanSink& s) {
         StrokeSegment({-kHuge, 5}, {-kHuge + 5, 5}, 3, kClip, s);
     },
     false},
    {"WidthBeyondClip",
     [](SpanSink& s) {
         StrokeSegment({30, 20}, {31, 20}, 1e7, kClip, s);
     },
     true},
    {"PolygonHuge",
     [](SpanSink& s) {
         const std::vector<PointD> p{{-kHuge, -kHuge}, {kHuge, -kHuge}, {0, kHuge}};
         FillPolygon(p, kClip, s);
     },
     true},
    {"PolygonNotFinite",
     [](SpanSink& s) {
         // One coordinate that is not a number drops the whole polygon, not just its edges.
         const std::vector<PointD> p{{0, 0}, {NAN, 10}, {10, 10}};
         FillPolygon(p, kClip, s);
     },
     false},
    {"EllipseHuge",
     [](SpanSink& s) {
         FillEllipse({-kHuge, -kHuge, kHuge, kHuge}, kClip, s);
     },
     true},
    {"RingHuge",
     [](SpanSink& s) {
         // The centre is at x = 0 and the top at y = 10, so within the clip's 64 columns the
         // outline is a nearly flat line along row 10.
         StrokeEllipse({-kHuge, 10, kHuge, 1e6}, 2, std::nullopt, kClip, s);
     },
     true},
    {"ArcHugeWidth",
     [](SpanSink& s) {
         StrokeEllipse({0, 0, 10, 10}, 1e9, ArcSweep{{10, 5}, {5, 0}, false}, kClip, s);
     },
     true},
    {"BezierHuge",
     [](SpanSink& s) {
         // The x of the control points are evenly spaced, so x runs linearly and the clip's 64
         // columns take about a 1e-8 part of the curve, near y = 25; cutting all of it into
         // pixel-sized steps would take billions of them.
         const std::vector<PointD> p{{-kHuge, 20}, {-kHuge / 3, 20}, {kHuge / 3, 30}, {kHuge, 30}};
         StrokeBeziers(p, 2, kClip, s);
     },
     true},
    {"BezierFarAway",
     [](SpanSink& s) {
         const std::vector<PointD> p{{-kHuge, 0}, {-kHuge, 1}, {-kHuge, 2}, {-kHuge, 3}};
         StrokeBeziers(p, 2, kClip, s);
     },
     false},
};

class ExtremeFigures : public testing::TestWithParam<ExtremeFigure> {};

TEST_P(ExtremeFigures, StayInsideTheClip) {
    // The table holds curves, which may repeat pixels; runs outside the clip still fail.
    Recorder r(kClip, true);
    GetParam().draw(r);
    EXPECT_EQ(!r.pixels.empty(), GetParam().drawsSomething);
    EXPECT_LE(r.pixels.size(), std::size_t(kClip.width * kClip.height));
}

INSTANTIATE_TEST_SUITE_P(Figures, ExtremeFigures, testing::ValuesIn(kExtremes),
                         testing_support::CaseName());

TEST(Raster, EmptyClipDrawsNothing) {
    Recorder r(Clip{0, 0});
    StrokeSegment({0, 0}, {5, 5}, 3, Clip{0, 0}, r);
    // Rows without columns: a height of 10 must not produce empty runs.
    FillEllipse({0, 0, 5, 5}, Clip{0, 10}, r);
    EXPECT_EQ(r.runs, 0u);
}

}  // namespace
