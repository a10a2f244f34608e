// Figures painted through a device context: the section's memory layout, pens, brushes and
// hatches, and clipping to the selected surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/DeviceContext.h"
#include "platform/DibSection.h"

namespace {

using namespace platform;

// All three channels differ, so a mix-up of red and blue would not read back as the marker.
constexpr COLORREF kMarker = MakeColorRef(9, 8, 7);
constexpr COLORREF kRed = MakeColorRef(255, 0, 0);
constexpr COLORREF kBlue = MakeColorRef(0, 0, 255);

// An uncompressed one-plane header of 40 bytes. A positive height asks for bottom-up rows, a
// negative one for top-down rows.
BITMAPINFOHEADER Header(std::int32_t width, std::int32_t height, std::uint16_t bits) {
    return BITMAPINFOHEADER{40, width, height, 1, bits, BI_RGB, 0, 0, 0, 0, 0};
}

// A 24-bit bottom-up section filled with the marker colour, selected into a context.
class FiguresTest : public testing::Test {
  protected:
    void SetUp() override { Reset(40, 30); }
    void Reset(std::int32_t width, std::int32_t height) {
        ASSERT_TRUE(section_.Create(Header(width, height, 24)));
        // Selected once the section has its size, so that the fill below goes through the context
        // to the new pixels.
        dc_.SelectDibSection(&section_);
        ASSERT_TRUE(dc_.FillRect(RECT{0, 0, width, height}, Brush::Solid(kMarker)));
    }
    COLORREF At(std::int32_t x, std::int32_t y) const {
        // View counts rows from the top however they are stored, and a pixel is blue, green, red
        // in memory. Positions must lie on the section, as nothing is checked here.
        const std::uint8_t* p = section_.View().Row(y) + 3 * x;
        return MakeColorRef(p[2], p[1], p[0]);
    }
    // The pixels that no longer show the marker, as rows of '#' and '.'.
    std::string Painted() const {
        // Works by colour, so a pixel painted in the marker colour itself would count as bare.
        std::string out;
        for (std::int32_t y = 0; y < section_.Height(); ++y) {
            for (std::int32_t x = 0; x < section_.Width(); ++x)
                out += At(x, y) == kMarker ? '.' : '#';
            out += '\n';
        }
        return out;
    }
    std::size_t PaintedCount() const {
        const std::string painted = Painted();
        return std::count(painted.begin(), painted.end(), '#');
    }
    std::size_t CountOf(COLORREF colour) const {
        std::size_t n = 0;
        for (std::int32_t y = 0; y < section_.Height(); ++y) {
            for (std::int32_t x = 0; x < section_.Width(); ++x)
                n += At(x, y) == colour;
        }
        return n;
    }
    // A failed assertion here leaves only this helper; the calling test goes on with the pen it
    // had before.
    void UsePen(std::int32_t width, std::uint32_t style, COLORREF colour, std::uint32_t hatch = 0) {
        const std::optional<Pen> pen = Pen::Geometric(width, LOGBRUSH{style, colour, hatch});
        ASSERT_TRUE(pen.has_value());
        dc_.SelectPen(*pen);
    }

    // Declared before the context that points to it, so it is destroyed after it.
    DibSection section_;
    DeviceContext dc_;
};

TEST(DibSection, RowsArePaddedAndStoredBottomUpForPositiveHeights) {
    DibSection up, down;
    ASSERT_TRUE(up.Create(Header(101, 3, 24)));
    ASSERT_TRUE(down.Create(Header(101, -3, 24)));
    EXPECT_EQ(up.Stride(), 304u);  // 303 bytes raised to a multiple of 4
    EXPECT_TRUE(up.BottomUp());
    // The top row is stored last: in three rows of 304 bytes it begins at byte 608.
    EXPECT_EQ(up.View().Row(0), up.Bits() + 2 * 304);
    EXPECT_EQ(up.View().Row(2), up.Bits());
    EXPECT_EQ(down.View().Row(0), down.Bits());
    DibSection wide;
    ASSERT_TRUE(wide.Create(Header(5, 2, 32)));
    EXPECT_EQ(wide.Stride(), 20u);
}

TEST(DibSection, RefusesHeadersItCannotHold) {
    DibSection section;
    // Negative widths are refused although negative heights have a meaning. INT32_MIN is a special
    // height, because its positive counterpart does not fit in 32 bits.
    for (const BITMAPINFOHEADER& bad :
         {Header(0, 5, 24), Header(5, 0, 24), Header(-5, 5, 24), Header(5, 5, 8),
          Header(Bitmap::kMaxDimension + 1, 1, 24), Header(1, INT32_MIN, 24)}) {
        EXPECT_FALSE(section.Create(bad));
        EXPECT_TRUE(section.Empty());
        EXPECT_EQ(section.Bits(), nullptr);
    }
}

TEST_F(FiguresTest, FillRectCoversLeftToRightMinusOne) {
    ASSERT_TRUE(dc_.FillRect(RECT{10, 10, 20, 20}, Brush::Solid(kRed)));
    // Left and top are included, right and bottom are not: columns and rows 10 to 19 make 10 * 10
    // pixels.
    EXPECT_EQ(CountOf(kRed), 100u);
    EXPECT_EQ(At(10, 10), kRed);
    EXPECT_EQ(At(19, 19), kRed);
    EXPECT_EQ(At(20, 19), kMarker);
    // Inverted and empty rectangles paint nothing.
    ASSERT_TRUE(dc_.FillRect(RECT{30, 5, 25, 9}, Brush::Solid(kBlue)));
    // Such rectangles still count as success.
    ASSERT_TRUE(dc_.FillRect(RECT{5, 5, 5, 9}, Brush::Solid(kBlue)));
    EXPECT_EQ(CountOf(kBlue), 0u);
}

TEST_F(FiguresTest, EveryFigureIsClippedAtAllFourEdges) {
    Reset(13, 10);  // 39 bytes a row, padded to 40
    // Overwrites the padding too, one byte at the end of each row, so a figure that runs past
    // column 12 can be detected below.
    std::memset(section_.Bits(), 0xAB, section_.Stride() * 10);
    UsePen(3, BS_SOLID, kRed);
    dc_.SelectBrush(Brush::Solid(kRed));
    const POINT around[] = {{-50, -50}, {60, -40}, {70, 70}, {-40, 60}};
    dc_.MoveToEx(-100, 5, nullptr);
    // The coordinates from here on are so large that widths overflow 32 bits: from -INT32_MAX to
    // INT32_MAX is 4294967294, twice the largest signed value.
    EXPECT_TRUE(dc_.LineTo(INT32_MAX, 5));
    EXPECT_TRUE(dc_.Polygon(around));
    EXPECT_TRUE(dc_.Ellipse(-INT32_MAX, -INT32_MAX, INT32_MAX, INT32_MAX));
    EXPECT_TRUE(dc_.Arc(-20, -20, 30, 30, 0, 0, 0, 0));
    EXPECT_TRUE(dc_.FillRect(RECT{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, Brush::Solid(kRed)));
    // One step beyond each of the four edges is refused, and the last pixel inside, (12, 9), is
    // accepted.
    EXPECT_EQ(dc_.SetPixel(13, 0, kBlue), CLR_INVALID);
    EXPECT_EQ(dc_.SetPixel(-1, 3, kBlue), CLR_INVALID);
    EXPECT_EQ(dc_.SetPixel(0, 10, kBlue), CLR_INVALID);
    EXPECT_EQ(dc_.SetPixel(5, -1, kBlue), CLR_INVALID);
    EXPECT_EQ(dc_.SetPixel(12, 9, kBlue), kBlue);
    // The huge FillRect made all 130 pixels red, and SetPixel then turned one of them blue.
    EXPECT_EQ(CountOf(kRed), 13u * 10 - 1);
    for (std::int32_t y = 0; y < 10; ++y)
        EXPECT_EQ(section_.Bits()[section_.Stride() * y + 39], 0xAB) << "padding of row " << y;
}

TEST_F(FiguresTest, HollowPensAndBrushesPaintNothing) {
    // Hollow tools leave no trace, yet the calls have to report success.
    UsePen(5, BS_HOLLOW, kRed);
    dc_.SelectBrush(*Brush::Create(LOGBRUSH{BS_HOLLOW, kRed, 0}));
    dc_.MoveToEx(2, 2, nullptr);
    EXPECT_TRUE(dc_.LineTo(30, 20));
    const POINT triangle[] = {{5, 5}, {30, 5}, {15, 25}};
    EXPECT_TRUE(dc_.Polygon(triangle));
    EXPECT_TRUE(dc_.Ellipse(3, 3, 20, 20));
    EXPECT_EQ(PaintedCount(), 0u);
}

TEST_F(FiguresTest, HatchedPenPaintsEveryEighthRowAndTheBackgroundWhenOpaque) {
    // The pen is 20 wide so that column 20 lies well inside the stroke for the whole height.
    UsePen(20, BS_HATCHED, kRed, HS_HORIZONTAL);
    dc_.SetBkColor(kBlue);
    dc_.SetBkMode(TRANSPARENT);
    dc_.MoveToEx(20, 0, nullptr);
    ASSERT_TRUE(dc_.LineTo(20, 29));
    // Hatch rows are tied to the surface, at y = 0, 8, 16 and 24, and not to where the line
    // starts.
    for (std::int32_t y = 0; y < 30; ++y)
        EXPECT_EQ(At(20, y), y % 8 == 0 ? kRed : kMarker) << y;
    dc_.SetBkMode(OPAQUE);
    // Runs back over the same stroke from (20, 29), where the first line ended. In opaque mode the
    // gaps between hatch rows take the background colour.
    ASSERT_TRUE(dc_.LineTo(20, 0));
    for (std::int32_t y = 0; y < 30; ++y)
        EXPECT_EQ(At(20, y), y % 8 == 0 ? kRed : kBlue) << y;
}

TEST_F(FiguresTest, DiagonalHatchFillsOnlyItsPatternInTransparentMode) {
    dc_.SetBkMode(TRANSPARENT);
    // Right and bottom edges are excluded from a region, so these corners cover the 40 x 30
    // surface exactly.
    const POINT square[] = {{0, 0}, {40, 0}, {40, 30}, {0, 30}};
    const std::optional<Brush> hatch = Brush::Create(LOGBRUSH{BS_HATCHED, kRed, HS_BDIAGONAL});
    ASSERT_TRUE(hatch.has_value());
    ASSERT_TRUE(dc_.FillRgn(Region::FromPolygon(square), *hatch));
    for (std::int32_t y = 0; y < 30; ++y) {
        // The sum of x and y is constant along a line that rises to the right: (3, 5), (4, 4) and
        // (5, 3) are all red.
        for (std::int32_t x = 0; x < 40; ++x)
            ASSERT_EQ(At(x, y), (x + y) % 8 == 0 ? kRed : kMarker) << x << ", " << y;
    }
}

TEST(Brush, UnknownStylesAndHatchesAreRefused) {
    EXPECT_FALSE(Brush::Create(LOGBRUSH{3, kRed, 0}).has_value());
    EXPECT_FALSE(Brush::Create(LOGBRUSH{BS_HATCHED, kRed, 1}).has_value());
    EXPECT_FALSE(Pen::Geometric(2, LOGBRUSH{7, kRed, 0}).has_value());
    // The same hatched style is accepted with a known hatch, so the refusal above comes from the
    // hatch value.
    EXPECT_TRUE(Brush::Create(LOGBRUSH{BS_HATCHED, kRed, HS_BDIAGONAL}).has_value());
}

TEST_F(FiguresTest, PolygonFillsWithTheBrushAndOutlinesWithThePen) {
    UsePen(1, BS_SOLID, kRed);
    dc_.SelectBrush(Brush::Solid(kBlue));
    const POINT box[] = {{5, 5}, {15, 5}, {15, 12}, {5, 12}};
    ASSERT_TRUE(dc_.Polygon(box));
    EXPECT_EQ(At(5, 5), kRed);
    EXPECT_EQ(At(15, 12), kRed);
    EXPECT_EQ(At(10, 8), kBlue);
    // The outline includes both end coordinates, columns 5 to 15 and rows 5 to 12. With 34 red and
    // 54 blue pixels there is no gap between outline and filling.
    EXPECT_EQ(CountOf(kRed) + CountOf(kBlue), 11u * 8);
    EXPECT_FALSE(dc_.Polygon(std::span(box).first(1)));
}

TEST_F(FiguresTest, EllipseUsesTheDefaultBlackPenUntilAnotherIsSelected) {
    dc_.SelectBrush(Brush::Solid(kBlue));
    ASSERT_TRUE(dc_.Ellipse(10, 5, 30, 25));
    // The box is centred on (20, 15), so the outline reaches its leftmost column, 10, in this row.
    EXPECT_EQ(At(10, 15), MakeColorRef(0, 0, 0));  // on the outline
    EXPECT_EQ(At(20, 15), kBlue);
    EXPECT_EQ(At(9, 15), kMarker);
}

TEST_F(FiguresTest, LineToMovesTheCurrentPositionAndArcsDoNot) {
    UsePen(1, BS_SOLID, kRed);
    POINT previous{};
    dc_.MoveToEx(2, 3, &previous);
    EXPECT_EQ(previous, (POINT{0, 0}));
    dc_.LineTo(10, 3);
    // The arc ends far from (10, 3), so a position moved by it would send the next line elsewhere.
    dc_.Arc(0, 0, 20, 20, 20, 10, 10, 0);
    dc_.LineTo(10, 9);
    dc_.MoveToEx(0, 0, &previous);
    EXPECT_EQ(previous, (POINT{10, 9}));
    EXPECT_EQ(At(10, 6), kRed);  // the second line started where the first ended
}

TEST_F(FiguresTest, ArcDirectionChoosesTheSideOfTheSweep) {
    UsePen(1, BS_SOLID, kRed);
    // From east to north of the centre (20, 15).
    ASSERT_TRUE(dc_.Arc(10, 5, 30, 25, 30, 15, 20, 5));
    // (27, 8) lies on the short north-east quarter that the default counterclockwise direction
    // takes.
    EXPECT_EQ(At(27, 8), kRed);
    EXPECT_EQ(At(13, 22), kMarker);
    // The old direction is returned. Clockwise, the same two end points give the other three
    // quarters, through south and west, which include (13, 22).
    EXPECT_EQ(dc_.SetArcDirection(AD_CLOCKWISE), AD_COUNTERCLOCKWISE);
    ASSERT_TRUE(dc_.Arc(10, 5, 30, 25, 30, 15, 20, 5));
    EXPECT_EQ(At(13, 22), kRed);
    // An unknown direction is answered with the one in force.
    EXPECT_EQ(dc_.SetArcDirection(99), AD_CLOCKWISE);
}

TEST_F(FiguresTest, PolyBezierAndPolylineNeedEnoughPoints) {
    UsePen(1, BS_SOLID, kRed);
    const POINT points[] = {{2, 2}, {10, 2}, {20, 20}, {30, 20}, {35, 25}};
    // A Bezier chain has one starting point and three more for each curve, so 4 or 7 points will
    // do and 5 will not.
    EXPECT_FALSE(dc_.PolyBezier(points));  // 5 points
    EXPECT_FALSE(dc_.Polyline(std::span(points).first(1)));
    EXPECT_EQ(PaintedCount(), 0u);
    EXPECT_TRUE(dc_.PolyBezier(std::span(points).first(4)));
    // The curve passes through its first and last point; the two between only bend it.
    EXPECT_EQ(At(2, 2), kRed);
    EXPECT_EQ(At(30, 20), kRed);
}

TEST(DeviceContext, FiguresNeedASurface) {
    // Without a selected bitmap or section the calls have to fail instead of painting.
    DeviceContext dc;
    const POINT two[] = {{0, 0}, {3, 3}};
    EXPECT_FALSE(dc.LineTo(4, 4));
    EXPECT_FALSE(dc.Polyline(two));
    EXPECT_FALSE(dc.Ellipse(0, 0, 4, 4));
    EXPECT_FALSE(dc.FillRect(RECT{0, 0, 4, 4}, Brush()));
    EXPECT_EQ(dc.SetPixel(0, 0, kRed), CLR_INVALID);
}

TEST(DeviceContext, FiguresPaintIntoABitmapToo) {
    Bitmap bitmap;
    ASSERT_TRUE(bitmap.Create(8, 8));
    DeviceContext dc(&bitmap);
    const std::optional<Pen> pen = Pen::Geometric(1, LOGBRUSH{BS_SOLID, kRed, 0});
    dc.SelectPen(*pen);
    dc.MoveToEx(1, 1, nullptr);
    ASSERT_TRUE(dc.LineTo(6, 1));
    // The pen's COLORREF has to be converted, since it keeps red in the low byte while the bitmap
    // stores blue first.
    EXPECT_EQ(bitmap.Pixel(3, 1), MakeBgrx(255, 0, 0));
    EXPECT_EQ(bitmap.Pixel(3, 2), 0u);
    // Selecting a section replaces the bitmap, and the other way round.
    DibSection section;
    ASSERT_TRUE(section.Create(Header(4, 4, 24)));
    // Returns the section selected before. There was none, only a bitmap, hence null.
    EXPECT_EQ(dc.SelectDibSection(&section), nullptr);
    EXPECT_EQ(dc.SelectedBitmap(), nullptr);
    EXPECT_EQ(dc.Surface().width, 4);
    EXPECT_EQ(dc.SelectBitmap(&bitmap), nullptr);
    // Clearing a section that is not selected must leave the bitmap in place, as the width of 8
    // shows.
    EXPECT_EQ(dc.SelectDibSection(nullptr), nullptr);
    EXPECT_EQ(dc.Surface().width, 8);
}

}  // namespace
