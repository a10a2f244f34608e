// Shapes on the surface path: the dirty rectangle each records (widened by the line thickness
// and clamped), the stated geometry (filled rectangles, arrow heads, flat ends), the shapes
// that only the surface draws, clipping at the image's edges, pens and the polygon count.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "overlay_support.h"
#include "platform/testing/CaseNames.h"

namespace {

using testing_support::PrintTo;

using namespace overlay_testing;

// 100 pixels of 24-bit BGR make 300-byte rows, a multiple of four.
constexpr std::uint32_t kW = 100, kH = 80;
// The bounding box is 40, 10, 90, 70, set by three different corners, so taking the box from the
// first and last points would fail.
const POINT kTriangle[] = {{60, 10}, {90, 50}, {40, 70}};

// A named drawing call and the rectangle it must record. The call is a function object so that
// shapes with different arguments fit one table.
struct RectCase {
    const char* name;
    std::function<bool(CQuorinImageOverlay&, CQuorinImage*)> draw;
    RECT recorded;  // with line thickness 2
};

// Traced for "Line": the end points are sorted to 10, 20, 30, 40, right and bottom grow by one to
// take in the last pixel, and the thickness of 2 moves each side outward to 8, 18, 33, 43.
// Clamping comes after that. "NoPoints" starts from an empty box of 100, 80, 0, 0, so widening
// leaves it inverted at 98, 78, 2, 2.
const RectCase kRectCases[] = {
    // Bounds before widening in the comments: left, top, right, bottom.
    {"Line", [](auto& o, auto* i) { return o.DrawLine(30, 40, 10, 20, i); },
     RECT{8, 18, 33, 43}},  // 10, 20, 31, 41
    {"FlatEndsLine", [](auto& o, auto* i) { return o.DrawFlatEndsLine(20, 30, 60, 30, 10, i); },
     RECT{18, 23, 63, 38}},  // bars to y 25 and 35: 20, 25, 61, 36
    {"FlatEndsPoint", [](auto& o, auto* i) { return o.DrawFlatEndsLine(20, 30, 20, 30, 10, i); },
     RECT{18, 28, 23, 33}},  // no bars: 20, 30, 21, 31
    {"RoundEndsLine", [](auto& o, auto* i) { return o.DrawRoundEndsLine(20, 30, 40, 35, 5, i); },
     RECT{13, 23, 48, 43}},  // 15, 25, 46, 41
    {"ArrowLeftUp", [](auto& o, auto* i) { return o.DrawArrow(60, 50, 30, 20, i); },
     RECT{22, 12, 69, 59}},  // 24, 14, 67, 57
    {"Angle", [](auto& o, auto* i) { return o.DrawAngle(60, 40, 20, 40, 20, 10, false, i); },
     RECT{11, 1, 69, 49}},  // r = 30 / 4 = 7: 13, 3, 67, 47
    {"Crosshair", [](auto& o, auto* i) { return o.DrawCrosshair(50, 40, 10, 5, i); },
     RECT{38, 33, 62, 47}},  // 40, 35, 60, 45
    {"Circle", [](auto& o, auto* i) { return o.DrawCircle(50, 40, 10, i); },
     RECT{38, 28, 63, 53}},  // 40, 30, 61, 51
    {"Ellipse", [](auto& o, auto* i) { return o.DrawEllipse(10, 20, 30, 25, i); },
     RECT{8, 18, 33, 28}},  // 10, 20, 31, 26
    {"FilledEllipse", [](auto& o, auto* i) { return o.DrawFilledEllipse(10, 20, 30, 25, i); },
     RECT{8, 18, 33, 28}},
    {"Rect", [](auto& o, auto* i) { return o.DrawRect(10, 20, 30, 25, i); }, RECT{8, 18, 33, 28}},
    {"FilledRect", [](auto& o, auto* i) { return o.DrawFilledRect(10, 10, 20, 20, i); },
     RECT{8, 8, 23, 23}},  // 10, 10, 21, 21
    {"Polyline", [](auto& o, auto* i) { return o.DrawPolyline(kTriangle, 3, i); },
     RECT{38, 8, 92, 72}},  // the points' box: 40, 10, 90, 70
    {"BezierOfFivePoints",
     [](auto& o, auto* i) {
         // Five is not of the form 3n + 1, so no curve is drawn, yet the box of the points, 5, 5,
         // 95, 75, is still recorded and widened.
         const POINT five[] = {{5, 5}, {20, 60}, {50, 6}, {70, 50}, {95, 75}};
         return o.DrawBezier(five, 5, i);
     },
     RECT{3, 3, 97, 77}},
    {"HatchedPolygon", [](auto& o, auto* i) { return o.DrawHatchedPolygon(kTriangle, 3, i); },
     RECT{38, 8, 92, 72}},
    {"Pixels", [](auto& o, auto* i) { return o.DrawPixels(kTriangle, 2, i); }, RECT{58, 8, 92, 52}},
    // Clamped to the image at every edge.
    {"PartlyOutside", [](auto& o, auto* i) { return o.DrawFilledRect(-50, -60, 120, 90, i); },
     RECT{0, 0, 100, 80}},
    {"WhollyOutside", [](auto& o, auto* i) { return o.DrawLine(-50, -60, -20, -30, i); },
     RECT{0, 0, 0, 0}},
    {"HugeCoordinates",
     [](auto& o, auto* i) { return o.DrawLine(INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, i); },
     RECT{0, 0, 100, 80}},
    {"NoPoints", [](auto& o, auto* i) { return o.DrawPolyline(nullptr, 5, i); },
     RECT{98, 78, 2, 2}},
};

class DirtyRects : public OverlayTest, public testing::WithParamInterface<RectCase> {};

TEST_P(DirtyRects, AreWidenedByTheThicknessAndClamped) {
    // Without this, most of these shapes would be written directly into a 24-bit image and record
    // nothing.
    overlay_->SetForceGdi(true);
    // The recorded rectangles in the table hold for this thickness and no other.
    overlay_->SetLineThickness(2);
    auto image = MakeBgr(kW, kH);
    ASSERT_TRUE(overlay_->BeginDraw(image.get()));
    EXPECT_TRUE(GetParam().draw(*overlay_, image.get()));
    // Exactly one rectangle is recorded for each item, even when it lies wholly outside or has no
    // points.
    ASSERT_EQ(overlay_->DirtyRects().size(), 1u);
    EXPECT_EQ(overlay_->DirtyRects()[0], GetParam().recorded);
    ASSERT_TRUE(overlay_->EndDraw());
    // Nothing changed outside the rectangle.
    const RECT changed = ChangedRect(*image, 3), r = GetParam().recorded;
    // An unchanged image gives an all-zero rectangle, which would fail the comparisons: "NoPoints"
    // would ask for 0 >= 98. Such cases are done once the recorded rectangle has been checked.
    if (changed.right > 0) {
        EXPECT_GE(changed.left, r.left);
        EXPECT_GE(changed.top, r.top);
        EXPECT_LE(changed.right, r.right);
        EXPECT_LE(changed.bottom, r.bottom);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, DirtyRects, testing::ValuesIn(kRectCases),
                         testing_support::CaseName());

// Forces the surface path for all its tests, each on a new 100 x 80 image, so the results describe
// that path even for shapes the direct drawer could take.
class SurfaceShapes : public OverlayTest {
  protected:
    void SetUp() override {
        MakeOverlay();
        overlay_->SetForceGdi(true);
        image_ = MakeBgr(kW, kH);
    }
    // Takes the colour as BgrAt returns it, with red in the high byte, and not as a COLORREF.
    // Comparing the count with an exact number also catches stray pixels anywhere in the image.
    std::size_t CountOf(std::uint32_t bgr) const {
        std::size_t n = 0;
        for (std::uint32_t y = 0; y < kH; ++y) {
            for (std::uint32_t x = 0; x < kW; ++x)
                n += BgrAt(*image_, x, y) == bgr;
        }
        return n;
    }
    std::unique_ptr<OwnedImage> image_;
};

// Columns and rows 10 to 19 are filled. The dirty rectangle of the same call reaches further, to
// 21 before widening, so it must not be taken for the filled area.
TEST_F(SurfaceShapes, FilledRectFillsTenByTen) {
    ASSERT_TRUE(overlay_->DrawFilledRect(10, 10, 20, 20, image_.get()));
    EXPECT_EQ(CountOf(0xFFFFFF), 100u);
    EXPECT_EQ(ChangedRect(*image_, 3), (RECT{10, 10, 20, 20}));
}

TEST_F(SurfaceShapes, ArrowHeadPointsAwayFromTheStartHorizontally) {
    overlay_->SetTextBackgroundColor(0x000000FF);  // red head
    // The start lies below and to the right of the image and is clipped, while the end point and
    // its head are inside.
    ASSERT_TRUE(overlay_->DrawArrow(100, 100, 50, 10, image_.get()));
    // The head's corners (50, 14), (50, 6) and the tip (44, 10): left of the end point.
    EXPECT_EQ(BgrAt(*image_, 44, 10), 0xFFFFFFu);
    // Inside the head the text background colour shows; the tip and the corners are white, as they
    // belong to the outline.
    EXPECT_EQ(BgrAt(*image_, 47, 10), 0xFF0000u);
    EXPECT_EQ(BgrAt(*image_, 50, 14), 0xFFFFFFu);
    // One pixel beyond the tip at 44 is still ground.
    EXPECT_EQ(BgrAt(*image_, 43, 10), kGroundBgr);
    EXPECT_EQ(BgrAt(*image_, 53, 10), kGroundBgr);  // nothing to the right of the end
}

TEST_F(SurfaceShapes, HatchedPolygonShowsOnlyItsHatchLines) {
    // The corners cover the whole image, so every pixel can be tested against the hatch formula.
    const POINT square[] = {{0, 0}, {kW, 0}, {kW, kH}, {0, kH}};
    ASSERT_TRUE(overlay_->DrawHatchedPolygon(square, 4, image_.get()));
    for (std::uint32_t y = 0; y < kH; ++y) {
        for (std::uint32_t x = 0; x < kW; ++x) {
            // Lines run where x + y is a multiple of 8: (3, 5) is white, (3, 6) is ground. The top
            // row follows the same rule, (1, 0) being ground, which shows that the polygon gets no
            // outline.
            ASSERT_EQ(BgrAt(*image_, x, y), (x + y) % 8 == 0 ? 0xFFFFFFu : kGroundBgr)
                << x << ", " << y;
        }
    }
}

TEST_F(SurfaceShapes, BezierNeedsThreeNPlusOnePoints) {
    const POINT seven[] = {{5, 40}, {20, 5}, {40, 5}, {50, 40}, {60, 75}, {80, 75}, {95, 40}};
    // The call with five points succeeds but draws nothing, not even the first segment that four
    // of them would allow.
    EXPECT_TRUE(overlay_->DrawBezier(seven, 5, image_.get()));
    EXPECT_EQ(CountOf(0xFFFFFF), 0u);
    // Seven points make two segments that share (50, 40). The curve passes through points 0, 3 and
    // 6, which are the ones checked; the others only pull it.
    EXPECT_TRUE(overlay_->DrawBezier(seven, 7, image_.get()));
    EXPECT_EQ(BgrAt(*image_, 5, 40), 0xFFFFFFu);
    EXPECT_EQ(BgrAt(*image_, 50, 40), 0xFFFFFFu);
    EXPECT_EQ(BgrAt(*image_, 95, 40), 0xFFFFFFu);
}

TEST_F(SurfaceShapes, PixelsTakeTheOverlayColourAndStayInside) {
    overlay_->SetOverlayColor(0x0000FF00);  // green
    // The first two points are opposite corners of the image. The next three are one step outside
    // the left, right and bottom edges, and the last would overflow careless arithmetic.
    const POINT points[] = {{0, 0}, {99, 79}, {-1, 5}, {100, 5}, {5, 80}, {INT32_MIN, INT32_MAX}};
    ASSERT_TRUE(overlay_->DrawPixels(points, 6, image_.get()));
    // Two pixels exactly: no outside point may be clamped onto the edge or wrapped into a
    // neighbouring row.
    EXPECT_EQ(CountOf(0x00FF00), 2u);
    EXPECT_EQ(BgrAt(*image_, 99, 79), 0x00FF00u);
}

TEST_F(SurfaceShapes, FilledEllipseKeepsTheBlackOutlineOfTheDefaultPen) {
    overlay_->SetOverlayColor(0x000000FF);
    ASSERT_TRUE(overlay_->DrawFilledEllipse(20, 20, 60, 50, image_.get()));
    // The overlay colour fills the inside, while the leftmost and rightmost pixels at mid-height
    // stay black, since the colour does not apply to the outline.
    EXPECT_EQ(BgrAt(*image_, 40, 35), 0xFF0000u);
    EXPECT_EQ(BgrAt(*image_, 20, 35), 0x000000u);
    EXPECT_EQ(BgrAt(*image_, 60, 35), 0x000000u);
}

TEST_F(SurfaceShapes, ZeroThicknessKeepsThePenAndTheDirectDrawerGetsIt) {
    overlay_->SetLineThickness(5);
    // Values of 0 and below leave the surface's pen and the getter at 5, though they are still
    // passed on to the direct drawer.
    overlay_->SetLineThickness(0);
    overlay_->SetLineThickness(-3);
    EXPECT_EQ(overlay_->GetLineThickness(), 5);
    ASSERT_TRUE(overlay_->DrawLine(10, 40, 90, 40, image_.get()));
    // A pen of 5 reaches two pixels to either side of row 40, so rows 38 to 42, and also two
    // pixels past each end of the line, so columns 8 to 92.
    EXPECT_EQ(ChangedRect(*image_, 3), (RECT{8, 38, 93, 43}));
    // The direct drawer was given 0 (drawn one pixel wide) by the last call.
    overlay_->SetForceGdi(false);
    auto direct = MakeBgr(kW, kH);
    ASSERT_TRUE(overlay_->DrawLine(10, 40, 90, 40, direct.get()));
    // One row high, with both end points drawn: columns 10 to 90.
    EXPECT_EQ(ChangedRect(*direct, 3), (RECT{10, 40, 91, 41}));
}

TEST_F(SurfaceShapes, PenStylesHollowHatchedAndUnknown) {
    // Two periods of the 8-pixel hatch fit into a pen this thick, so the pattern can be seen
    // inside the line.
    overlay_->SetLineThickness(16);
    overlay_->SetPenStyle(1);  // hollow
    ASSERT_TRUE(overlay_->DrawLine(10, 40, 90, 40, image_.get()));
    // The hollow line succeeds without leaving a mark, so the same image can be used for the
    // hatched one.
    EXPECT_EQ(CountOf(0xFFFFFF), 0u);
    overlay_->SetPenStyle(2);  // horizontal hatch
    overlay_->SetPenStyle(9);  // unknown: the hatched pen stays
    ASSERT_TRUE(overlay_->DrawLine(10, 40, 90, 40, image_.get()));
    // The pen covers rows 32 to 47, and the check goes four rows beyond on both sides. White is
    // expected in rows 32 and 40 alone: the hatch is counted from the top of the image, not from
    // the edge of the pen.
    for (std::uint32_t y = 28; y < 52; ++y) {
        const bool onPen = y >= 32 && y < 48;  // 16 rows around row 40
        EXPECT_EQ(BgrAt(*image_, 50, y), onPen && y % 8 == 0 ? 0xFFFFFFu : kGroundBgr) << y;
    }
}

TEST_F(SurfaceShapes, CrosshairUsesItsOwnThickness) {
    overlay_->SetCrosshairThickness(3);
    overlay_->SetLineThickness(7);
    ASSERT_TRUE(overlay_->DrawCrosshair(50, 40, 20, 20, image_.get()));
    // A thickness of 3 covers rows 39 to 41. The line thickness of 7 would reach row 43 and colour
    // the ground pixel checked next. Column 35 is on the horizontal arm, well clear of the
    // vertical one.
    EXPECT_EQ(BgrAt(*image_, 35, 41), 0xFFFFFFu);
    EXPECT_EQ(BgrAt(*image_, 35, 42), kGroundBgr);
}

TEST_F(OverlayTest, PolygonPixelCountIgnoresRowPaddingAndPointOrder) {
    const POINT ascending[] = {{10, 10}, {30, 10}, {30, 25}, {10, 25}};
    const POINT descending[] = {{30, 25}, {30, 10}, {10, 10}, {10, 25}};
    // Rows of 300 bytes need no padding to a multiple of four, rows of 303 do. Counting over the
    // padding or at a wrong stride would make the two results differ.
    auto narrow = MakeBgr(100, 40), padded = MakeBgr(101, 40);
    // Columns 10 to 29 and rows 10 to 24: the right and bottom edges are not counted.
    EXPECT_EQ(overlay_->GetPolygonPixelCount(ascending, 4, narrow.get()), 20u * 15);
    EXPECT_EQ(overlay_->GetPolygonPixelCount(ascending, 4, padded.get()), 20u * 15);
    EXPECT_EQ(overlay_->GetPolygonPixelCount(descending, 4, narrow.get()), 20u * 15);
    // Clamped to the image; nothing for the key colour, no points or no image.
    const POINT large[] = {{-10, -10}, {200, -10}, {200, 200}, {-10, 200}};
    EXPECT_EQ(overlay_->GetPolygonPixelCount(large, 4, narrow.get()), 100u * 40);
    EXPECT_EQ(overlay_->GetPolygonPixelCount(nullptr, 4, narrow.get()), 0u);
    EXPECT_EQ(overlay_->GetPolygonPixelCount(ascending, 4, nullptr), 0u);
    overlay_->SetOverlayColor(CQuorinImageOverlay::kKeyColour);
    EXPECT_EQ(overlay_->GetPolygonPixelCount(ascending, 4, narrow.get()), 0u);
    // A count of zero for missing points, a missing image or the key colour is not reported as an
    // error.
    EXPECT_EQ(overlay_->GetLastErrorCode(), kErrSuccess);
}

TEST_F(OverlayTest, DirtyRectsOfOnePassAreMergedInOrder) {
    overlay_->SetForceGdi(true);
    overlay_->SetOpacity(50);
    auto image = MakeBgr(40, 20);
    ASSERT_TRUE(overlay_->BeginDraw(image.get()));
    ASSERT_TRUE(overlay_->DrawFilledRect(0, 0, 20, 10, image.get()));
    // Columns 10 to 19 belong to both rectangles.
    ASSERT_TRUE(overlay_->DrawFilledRect(10, 0, 30, 10, image.get()));
    ASSERT_EQ(overlay_->DirtyRects().size(), 2u);
    ASSERT_TRUE(overlay_->EndDraw());
    // Where the rectangles overlap the surface is merged twice.
    EXPECT_EQ(BgrAt(*image, 5, 5), 0xB0B0B0u);
    // The surface is white in both merges, but the second one blends with the 0xB0 left by the
    // first, so the overlap comes out brighter than one merge at half opacity would.
    EXPECT_EQ(BgrAt(*image, 15, 5), 0xD8D8D8u);  // (0xFF + 0xB0 + 1) / 2
    EXPECT_EQ(BgrAt(*image, 25, 5), 0xB0B0B0u);
}

TEST(OverlayFormats, SomeFormatsAreNotSupported) {
    for (const std::uint32_t code : {112u, 113u, 114u, 115u, 125u, 135u, 136u, 620u, 630u, 910u,
                                     920u, 1003u, 1005u, 1008u, 1011u})
        EXPECT_FALSE(CQuorinImageOverlay::IsFormatSupported(code)) << code;
    // The answer is true even for an arbitrary number such as 12345, so it does not prove that a
    // format is known. Format 300 passes here although the direct drawer refuses it; such images
    // go through the surface.
    for (const std::uint32_t code : {100u, 131u, 200u, 300u, 700u, 1004u, 1012u, 4000u, 12345u})
        EXPECT_TRUE(CQuorinImageOverlay::IsFormatSupported(code)) << code;
}

// Every merge format takes a surface item: its pixels change inside the item and nowhere else.
struct MergeCase {
    std::uint32_t format, bitDepth, realBitDepth;
};
// The depth is part of the name because format 400 is listed at 24 and at 48 bits.
std::string NameOf(const MergeCase& c) {
    return "Format" + std::to_string(c.format) + "Depth" + std::to_string(c.bitDepth);
}
void PrintTo(const MergeCase& c, std::ostream* out) {
    *out << NameOf(c);
}

class MergeFormats : public OverlayTest, public testing::WithParamInterface<MergeCase> {};

TEST_P(MergeFormats, SurfaceItemsChangeOnlyTheirPixels) {
    const MergeCase& c = GetParam();
    auto image = MakeImage(16, 8, c.format, c.bitDepth, c.realBitDepth);
    const std::vector<std::uint8_t> before(image->Pixels(),
                                           image->Pixels() + image->Info().imageSize);
    const POINT points[] = {{8, 4}};
    // No pass is open and GDI is not forced: a pixel item uses the surface anyway, and the merge
    // is finished when the call returns.
    ASSERT_TRUE(overlay_->DrawPixels(points, 1, image.get()));
    const std::vector<std::uint8_t> after(image->Pixels(),
                                          image->Pixels() + image->Info().imageSize);
    // Without this check, a merge that did nothing would pass the loop below.
    EXPECT_NE(after, before);
    // Only the bytes of row 4 (of every plane) may differ.
    const std::size_t rowBytes = image->Info().imageSize / (c.format == kFormatBgrPlanar ? 24 : 8);
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i] != after[i]) {
            // The modulo folds the planes of a planar image onto each other. Format 300 has 384
            // bytes in 24 rows of 16, so bytes 64 to 79, 192 to 207 and 320 to 335 may change.
            EXPECT_EQ(i / rowBytes % 8, 4u) << "byte " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, MergeFormats,
    testing::Values(MergeCase{100, 16, 12}, MergeCase{131, 12, 12}, MergeCase{133, 12, 12},
                    MergeCase{137, 12, 12}, MergeCase{200, 48, 16}, MergeCase{300, 24, 8},
                    MergeCase{400, 24, 8}, MergeCase{400, 48, 10}, MergeCase{500, 32, 10},
                    MergeCase{600, 16, 8}, MergeCase{700, 16, 8}, MergeCase{800, 12, 8},
                    MergeCase{900, 24, 10}, MergeCase{905, 16, 8}, MergeCase{906, 16, 8}),
    [](const auto& info) { return NameOf(info.param); });

}  // namespace
