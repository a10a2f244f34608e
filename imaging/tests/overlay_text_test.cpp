// The overlay's text: font size, measuring, where each operation places its lines and what
// rectangle it records, prefix underlines, transparent and opaque cells, the multi-line rules,
// a merge applied once, and a rendered text saved as a PNG to look at.
#include <gtest/gtest.h>

#include <FreeImage.h>

#include <cstdint>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

#include "imaging/YImageOverlay.h"
#include "overlay_support.h"
#include "platform/DeviceContext.h"
#include "platform/DibSection.h"
#include "platform/testing/CaseNames.h"

namespace {

using testing_support::PrintTo;

using namespace overlay_testing;

// Each test drives one overlay over a 160 x 90 BGR image whose bytes all start at the ground
// value, then reads the result back from the pixels. Measure asks the overlay for a text's extent
// without drawing, and expected positions are computed from that extent, so few glyph sizes are
// written down as numbers. Recorded wraps a drawing in its own BeginDraw and EndDraw and returns
// the rectangles noted in between, while ChangedRect shows what really reached the image. The two
// are compared because they may differ on purpose: a recorded rectangle can be larger than the
// painted cell. A test that draws twice swaps in a fresh image first.
constexpr std::uint32_t kW = 160, kH = 90;
// COLORREF keeps red in its low byte, while BgrAt returns red in the high one, so kRed reads back
// from the image as 0xFF0000.
constexpr platform::COLORREF kWhite = 0x00FFFFFF, kBlack = 0, kRed = 0x000000FF;

class TextTest : public OverlayTest {
  protected:
    void SetUp() override {
        MakeOverlay();
        image_ = MakeBgr(kW, kH);
    }
    // The text's width and height as the overlay measures it.
    SIZE Measure(const wchar_t* text) {
        // A non-null rectangle turns DrawText into a pure measurement. Measured from (0, 0), its
        // right and bottom edges are the width and height themselves.
        RECT r{};
        EXPECT_TRUE(overlay_->DrawText(text, 0, 0, image_.get(), &r));
        return SIZE{r.right, r.bottom};
    }
    // The rectangles a text operation records, drawn in a pass of its own.
    template <class Draw>
    std::vector<RECT> Recorded(const Draw& draw) {
        EXPECT_TRUE(overlay_->BeginDraw(image_.get()));
        EXPECT_TRUE(draw());
        // The rectangles are copied while the pass is still open, so the result doesn't depend on
        // what EndDraw does with the overlay's own list.
        std::vector<RECT> rects = overlay_->DirtyRects();
        EXPECT_TRUE(overlay_->EndDraw());
        return rects;
    }
    std::unique_ptr<OwnedImage> image_;
};

// The pixel height is 96 x (10 x points) / 720, cut to a whole number: 10 points give 13.3, so 13,
// 16 give 21.3, so 21, and 8 give 10.7, so 10. A size of 7 is replaced by 10 and therefore
// measures like 13 pixels again.
TEST_F(TextTest, SizesBelowEightBecomeTenAndTenPointsAreThirteenPixels) {
    // Gives the reference extent from a device context of its own, bypassing the overlay. The
    // negative heights passed in ask for a character height instead of a cell height. Face, weight
    // and quality have to match the overlay's defaults, or the extents would differ for reasons
    // other than size.
    const auto cellOf = [](std::int32_t height) {
        platform::LOGFONTW log{height, platform::FW_NORMAL, platform::ANTIALIASED_QUALITY, {}};
        std::wcscpy(log.lfFaceName, L"Terminal");
        platform::DeviceContext dc;
        dc.SelectFont(platform::Font::Create(log));
        SIZE size{};
        dc.GetTextExtentPoint32W(L"Hg", size);
        return size;
    };
    EXPECT_EQ(Measure(L"Hg"), cellOf(-13));
    overlay_->SetTextSize(16);
    EXPECT_EQ(Measure(L"Hg"), cellOf(-21));
    overlay_->SetTextSize(7);
    EXPECT_EQ(Measure(L"Hg"), cellOf(-13));
    overlay_->SetTextSize(8);
    EXPECT_EQ(Measure(L"Hg"), cellOf(-10));  // 96 x 80 / 720
    overlay_->SetTextSize(INT32_MAX);        // bounded, not overflowed
    EXPECT_GT(Measure(L"Hg").cy, 100);
}

TEST_F(TextTest, MeasuringChangesNoPixelAndStartsAtThePoint) {
    RECT r{};
    ASSERT_TRUE(overlay_->DrawText(L"Measure", 12, 7, image_.get(), &r));
    const SIZE size = Measure(L"Measure");
    EXPECT_EQ(r, (RECT{12, 7, 12 + size.cx, 7 + size.cy}));
    // The aligned form has no point to start from, so its measurement begins at (0, 0).
    ASSERT_TRUE(overlay_->DrawAlignedText(L"Measure", image_.get(), &r));
    EXPECT_EQ(r, (RECT{0, 0, size.cx, size.cy}));
    EXPECT_EQ(ChangedRect(*image_, 3), (RECT{0, 0, 0, 0}));
}

TEST_F(TextTest, DrawTextRecordsHalfAnExtentAboveAndLeftAndOneMoreBelowAndRight) {
    // For an extent of 31 x 13 drawn at (40, 30), the recorded rectangle is {24, 23, 72, 44}: 16
    // and 7 before the point, then the extent and one more after it. At (0, 0) the negative left
    // and top are clamped to 0.
    const SIZE size = Measure(L"Point");
    EXPECT_EQ(Recorded([&] { return overlay_->DrawText(L"Point", 0, 0, image_.get(), nullptr); }),
              (std::vector<RECT>{{0, 0, size.cx + 1, size.cy + 1}}));
    // A fresh image, because ChangedRect below would otherwise also include the text already drawn
    // at the origin.
    image_ = MakeBgr(kW, kH);
    EXPECT_EQ(Recorded([&] { return overlay_->DrawText(L"Point", 40, 30, image_.get(), nullptr); }),
              (std::vector<RECT>{{40 - (size.cx + 1) / 2, 30 - (size.cy + 1) / 2, 40 + size.cx + 1,
                                  30 + size.cy + 1}}));
    // Drawn: the black cell with white glyphs from (40, 30).
    EXPECT_EQ(ChangedRect(*image_, 3), (RECT{40, 30, 40 + size.cx, 30 + size.cy}));
}

// Only the sign of each value counts: negative is left or top, zero is centre, positive is right
// or bottom. The cases use values such as -5, 3 and 9 to hold the overlay to that.
struct Alignment {
    const char* name;
    std::int32_t horizontal, vertical;
};

class AlignedText : public TextTest, public testing::WithParamInterface<Alignment> {};

TEST_P(AlignedText, LandsWhereTheAlignmentSaysAndItsRectangleHoldsIt) {
    const Alignment& a = GetParam();
    overlay_->SetTextAlign(a.horizontal, a.vertical);
    const SIZE size = Measure(L"Aligned");
    const std::vector<RECT> recorded =
        Recorded([&] { return overlay_->DrawAlignedText(L"Aligned", image_.get(), nullptr); });
    // With a width of 50 the centred cell starts at (160 - 50) / 2 = 55 and the right-aligned one
    // at 110. kW and kH are unsigned, so these formulas need a text smaller than the image.
    const std::int32_t left = a.horizontal < 0    ? 0
                              : a.horizontal == 0 ? (kW - size.cx) / 2
                                                  : kW - size.cx;
    const std::int32_t top = a.vertical < 0    ? 0
                             : a.vertical == 0 ? (kH - size.cy) / 2
                                               : kH - size.cy;
    const RECT cell{left, top, left + size.cx, top + size.cy};
    // The cell's opaque background is painted in full, so the changed area equals the measured
    // extent even where no glyph touches the border.
    EXPECT_EQ(ChangedRect(*image_, 3), cell);
    ASSERT_EQ(recorded.size(), 1u);
    // The stated offsets: (W - cx - 2) / 2 or W - cx - 1 (likewise down), reaching one pixel
    // further where the text lands one pixel further.
    const std::int32_t rectLeft = a.horizontal < 0    ? 0
                                  : a.horizontal == 0 ? (kW - size.cx - 2) / 2
                                                      : kW - size.cx - 1;
    const std::int32_t rectTop = a.vertical < 0    ? 0
                                 : a.vertical == 0 ? (kH - size.cy - 2) / 2
                                                   : kH - size.cy - 1;
    // The comparison adds 1 as a bool for centred and far alignments. With a width of 50, the
    // centred rectangle runs from 54 to 105 around a cell from 55 to 105, and with 51 from 53 to
    // 105 around 54 to 105, so odd and even widths are both held.
    EXPECT_EQ(recorded[0], (RECT{rectLeft, rectTop, rectLeft + size.cx + (a.horizontal >= 0),
                                 rectTop + size.cy + (a.vertical >= 0)}));
}

INSTANTIATE_TEST_SUITE_P(
    Placements, AlignedText,
    testing::Values(Alignment{"LeftTop", -1, -1}, Alignment{"CentreTop", 0, -5},
                    Alignment{"RightTop", 3, -1}, Alignment{"LeftMiddle", -1, 0},
                    Alignment{"Centre", 0, 0}, Alignment{"RightMiddle", 1, 0},
                    Alignment{"LeftBottom", -1, 1}, Alignment{"CentreBottom", 0, 9},
                    Alignment{"RightBottom", 1, 1}),
    testing_support::CaseName());

TEST_F(TextTest, CentredTextWiderThanTheImageIsCutOnBothSides) {
    overlay_->SetTextAlign(0, -1);
    const wchar_t* wide = L"A line of text much wider than the image it lands on";
    // Guards the premise: if a font made this line fit, the checks below would no longer be about
    // cutting.
    ASSERT_GT(Measure(wide).cx, static_cast<std::int32_t>(kW));
    const std::vector<RECT> recorded =
        Recorded([&] { return overlay_->DrawAlignedText(wide, image_.get(), nullptr); });
    EXPECT_EQ(recorded[0].left, 0);
    EXPECT_EQ(recorded[0].right, static_cast<std::int32_t>(kW));
    const RECT changed = ChangedRect(*image_, 3);
    EXPECT_EQ(changed.left, 0);
    EXPECT_EQ(changed.right, static_cast<std::int32_t>(kW));
}

TEST_F(TextTest, MultilineRowsCountEveryLineFeedButDrawOnlyNonEmptyLines) {
    overlay_->SetTextAlign(-1, 1);  // left, bottom
    const SIZE a = Measure(L"a"), b = Measure(L"bb");
    const std::int32_t cy = a.cy;
    const std::vector<RECT> recorded =
        Recorded([&] { return overlay_->DrawAlignedMultilineText(L"a\n\nbb", image_.get()); });
    // Three rows are reserved, but "bb" moves up into the empty middle one. With a line height of
    // 15, the block is recorded from 44 to 89, "a" starts at 44 and "bb" at 59, and painting ends
    // at 74. The recorded width is that of the widest line.
    const std::int32_t topA = kH - 3 * cy - 1, topB = kH - 2 * cy - 1;
    EXPECT_EQ(recorded, (std::vector<RECT>{{0, topA, b.cx, topA + 3 * cy}}));
    EXPECT_EQ(ChangedRect(*image_, 3), (RECT{0, topA, b.cx, topB + cy}));  // last slot empty
    // Leading and trailing line feeds count too.
    image_ = MakeBgr(kW, kH);
    overlay_->SetTextAlign(-1, -1);
    EXPECT_EQ(Recorded([&] { return overlay_->DrawAlignedMultilineText(L"\na\n", image_.get()); }),
              (std::vector<RECT>{{0, 0, a.cx, 3 * cy}}));
    // The leading line feed doesn't push "a" down: it lands in the first row, and the two spare
    // rows below it are recorded but not painted.
    EXPECT_EQ(ChangedRect(*image_, 3), (RECT{0, 0, a.cx, cy}));
}

TEST_F(TextTest, MultilineTextStacksLinesFromThePoint) {
    const SIZE one = Measure(L"one"), three = Measure(L"three");
    const std::vector<RECT> recorded =
        Recorded([&] { return overlay_->DrawMultilineText(L"one\nthree", 10, 20, image_.get()); });
    // Unlike DrawText, the multi-line form records exactly the block, with no margin around it.
    EXPECT_EQ(recorded, (std::vector<RECT>{{10, 20, 10 + three.cx, 20 + 2 * one.cy}}));
    EXPECT_EQ(BgrAt(*image_, 10, 20), 0u);  // the first cell's corner
    // Each line's cell is only as wide as its own text, so the pixel just right of "one" keeps the
    // ground colour although the block is wider there.
    EXPECT_EQ(BgrAt(*image_, 10 + one.cx, 20), kGroundBgr);
    EXPECT_EQ(BgrAt(*image_, 10 + one.cx, 20 + one.cy), 0u);  // inside the wider second cell
    // Cut at the image's edges, with the rectangle clamped.
    EXPECT_EQ(
        Recorded([&] { return overlay_->DrawMultilineText(L"edge\nedge", -30, 80, image_.get()); }),
        (std::vector<RECT>{{0, 80, Measure(L"edge").cx - 30, static_cast<std::int32_t>(kH)}}));
}

TEST_F(TextTest, TwoLineTextIsTheMultilineTextOfBoth) {
    YImageOverlay facade;
    // Both drawings go through the same facade, so they share one alignment and font and can
    // differ only through the way the text is passed.
    facade.SetTextAlign(0, 0);
    YImage twoLines(image_.get());
    ASSERT_TRUE(facade.DrawAlignedTwoLineText(L"first", L"second line", &twoLines));
    auto joined = MakeBgr(kW, kH);
    YImage multiline(joined.get());
    ASSERT_TRUE(facade.DrawAlignedMultilineText(L"first\nsecond line", &multiline));
    EXPECT_EQ(std::memcmp(image_->Pixels(), joined->Pixels(), kW * kH * 3), 0);
    // Two untouched images would also compare equal, so this makes sure that something was drawn.
    EXPECT_NE(ChangedRect(*joined, 3), (RECT{0, 0, 0, 0}));
    EXPECT_TRUE(facade.DrawAlignedTwoLineText(nullptr, nullptr, &twoLines));
}

// The same letters are drawn with and without the prefix and compared pixel by pixel. The
// ampersand must take no width of its own: if it did, B would shift and pixels outside its
// expected columns would differ.
TEST_F(TextTest, AmpersandUnderlinesTheNextCharacter) {
    ASSERT_TRUE(overlay_->DrawText(L"AB", 10, 10, image_.get(), nullptr));
    auto prefixed = MakeBgr(kW, kH);
    ASSERT_TRUE(overlay_->DrawText(L"A&B", 10, 10, prefixed.get(), nullptr));
    const std::int32_t bLeft = 10 + Measure(L"A").cx, bRight = bLeft + Measure(L"B").cx;
    int differing = 0;
    for (std::uint32_t y = 0; y < kH; ++y) {
        for (std::uint32_t x = 0; x < kW; ++x) {
            if (BgrAt(*image_, x, y) == BgrAt(*prefixed, x, y)) continue;
            ++differing;
            EXPECT_TRUE(static_cast<std::int32_t>(x) >= bLeft &&
                        static_cast<std::int32_t>(x) < bRight)
                << x << ", " << y;
            // A differing pixel is white in the prefixed image, so the underline adds text colour
            // and removes nothing.
            EXPECT_EQ(BgrAt(*prefixed, x, y), 0xFFFFFFu);
        }
    }
    // The line has to span B's whole advance, which takes at least one changed pixel per column.
    EXPECT_GE(differing, bRight - bLeft);
}

TEST_F(TextTest, SameTextAndBackgroundColourGivesBareGlyphsWithoutGreyEdges) {
    // Equal text and background colours select the transparent mode, in which no cell is filled.
    // An exact set of two colours therefore proves both that no box was painted and that no edge
    // pixel was blended.
    overlay_->SetOverlayColor(kRed);
    overlay_->SetTextBackgroundColor(kRed);
    ASSERT_TRUE(overlay_->DrawText(L"Glyphs only", 5, 5, image_.get(), nullptr));
    std::set<std::uint32_t> colours;
    for (std::uint32_t y = 0; y < kH; ++y) {
        for (std::uint32_t x = 0; x < kW; ++x)
            colours.insert(BgrAt(*image_, x, y));
    }
    EXPECT_EQ(colours, (std::set<std::uint32_t>{kGroundBgr, 0xFF0000u}));
    // With a black background the cells show as boxes behind anti-aliased glyphs.
    auto boxed = MakeBgr(kW, kH);
    overlay_->SetTextBackgroundColor(kBlack);
    ASSERT_TRUE(overlay_->DrawText(L"Glyphs only", 5, 5, boxed.get(), nullptr));
    std::set<std::uint32_t> boxedColours;
    for (std::uint32_t y = 0; y < kH; ++y) {
        for (std::uint32_t x = 0; x < kW; ++x)
            boxedColours.insert(BgrAt(*boxed, x, y));
    }
    EXPECT_TRUE(boxedColours.count(0u));
    // Ground, black and full red make three colours, so more than four needs at least two blended
    // shades from the glyph edges.
    EXPECT_GT(boxedColours.size(), 4u);
}

TEST_F(TextTest, EmptyTextOrOnlyLineFeedsDrawsAndRecordsNothing) {
    for (const wchar_t* text : {L"", L"\n", L"\n\n\n", static_cast<const wchar_t*>(nullptr)}) {
        // All four operations must report success for the same text; a false one ends the chain
        // and fails the check inside Recorded.
        const std::vector<RECT> recorded = Recorded([&] {
            return overlay_->DrawText(text, 3, 3, image_.get(), nullptr) &&
                   overlay_->DrawAlignedText(text, image_.get(), nullptr) &&
                   overlay_->DrawMultilineText(text, 3, 3, image_.get()) &&
                   overlay_->DrawAlignedMultilineText(text, image_.get());
        });
        EXPECT_TRUE(recorded.empty());
    }
    EXPECT_EQ(ChangedRect(*image_, 3), (RECT{0, 0, 0, 0}));
    // Outside a pass no surface is made either: even an image without pixels is fine.
    OwnedImage none;
    EXPECT_TRUE(overlay_->DrawAlignedMultilineText(L"\n", &none));
    EXPECT_EQ(overlay_->GetLastErrorCode(), kErrSuccess);
}

TEST_F(TextTest, AlignedMultilineTextIsMergedOnceAndOnlyWhenThePassEnds) {
    // Forced GDI drawing combined with partial opacity holds the result back from the image until
    // EndDraw, which the check before it relies on.
    overlay_->SetForceGdi(true);
    overlay_->SetOpacity(50);
    overlay_->SetTextAlign(-1, -1);
    ASSERT_TRUE(overlay_->BeginDraw(image_.get()));
    ASSERT_TRUE(overlay_->DrawFilledRect(100, 50, 140, 80, image_.get()));
    ASSERT_TRUE(overlay_->DrawAlignedMultilineText(L"once\nonly", image_.get()));
    EXPECT_EQ(ChangedRect(*image_, 3), (RECT{0, 0, 0, 0}));  // nothing before the end
    ASSERT_TRUE(overlay_->EndDraw());
    // White at half over 0x60 is (96 + 255) / 2 = 175.5, stored as 176 or 0xB0. A second merge
    // would lift it to about 0xD8 and take the black cell from 0x30 to 0x18, so each value shows
    // that its area was blended a single time.
    EXPECT_EQ(BgrAt(*image_, 120, 60), 0xB0B0B0u);  // the rectangle, applied once
    EXPECT_EQ(BgrAt(*image_, 0, 0), 0x303030u);     // the black cell at half: once
}

TEST_F(TextTest, LongFaceNamesAreCut) {
    // A font record keeps the face name in a fixed array, so a longer name must be cut before it
    // is copied there. The test asks only that some text still appears, not which face is chosen.
    overlay_->SetFont(L"DejaVu Sans with a name far longer than any font record holds", true);
    ASSERT_TRUE(overlay_->DrawText(L"Still text", 2, 2, image_.get(), nullptr));
    EXPECT_NE(ChangedRect(*image_, 3), (RECT{0, 0, 0, 0}));
}

// A rendered text: every pixel is the background, the black cells or white to grey glyph
// pixels, the glyphs fill a good share of their cells, and the image is saved as a PNG beside
// the tests to look at.
TEST_F(TextTest, RendersReadableText) {
    image_ = MakeBgr(320, 120);
    overlay_->SetTextSize(14);
    overlay_->SetFont(L"DejaVu Sans", false);
    ASSERT_TRUE(overlay_->DrawMultilineText(L"Overlay text 0123456789\n&Underlined prefix", 6, 6,
                                            image_.get()));
    overlay_->SetFont(L"DejaVu Sans", true);
    overlay_->SetOverlayColor(0x0000FFFF);  // yellow
    // Matching the yellow text colour switches the cells off for the second text, so it
    // contributes pure 0xFFFF00 pixels and no blends. That is why the loop accepts greys and
    // exactly one other colour.
    overlay_->SetTextBackgroundColor(0x0000FFFF);
    overlay_->SetTextAlign(0, 1);
    ASSERT_TRUE(overlay_->DrawAlignedText(L"Bold, centred, without cells", image_.get(), nullptr));
    std::size_t glyph = 0, cell = 0;
    for (std::uint32_t y = 0; y < 120; ++y) {
        for (std::uint32_t x = 0; x < 320; ++x) {
            const std::uint32_t c = BgrAt(*image_, x, y);
            const std::uint32_t r = c >> 16, g = c >> 8 & 0xFF, b = c & 0xFF;
            // The ground is itself a grey, so it is skipped before the grey test; a glyph edge
            // that happens to have this value goes uncounted.
            if (c == kGroundBgr) continue;
            if (c == 0) {
                ++cell;
                continue;
            }
            ++glyph;
            const bool grey = r == g && g == b, yellow = c == 0xFFFF00u;
            ASSERT_TRUE(grey || yellow) << std::hex << c << " at " << std::dec << x << ", " << y;
        }
    }
    EXPECT_GT(glyph, 400u);
    EXPECT_GT(cell, glyph);
    FIBITMAP* bitmap = FreeImage_Allocate(320, 120, 24);
    ASSERT_NE(bitmap, nullptr);
    for (std::uint32_t y = 0; y < 120; ++y)
        std::memcpy(FreeImage_GetScanLine(bitmap, static_cast<int>(119 - y)),
                    image_->Pixels() + 320 * 3 * y, 320 * 3);
    // A failed save is only an EXPECT, so the bitmap is still unloaded afterwards.
    EXPECT_TRUE(FreeImage_Save(FIF_PNG, bitmap, OVERLAY_TEXT_PNG));
    FreeImage_Unload(bitmap);
}

}  // namespace
