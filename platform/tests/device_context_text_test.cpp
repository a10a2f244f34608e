// Text through a device context: fonts, measuring, prefix processing, placement by the
// DrawTextW flags, text cells and clipping.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/DeviceContext.h"
#include "platform/DibSection.h"
#include "platform/testing/CaseNames.h"

namespace {

using testing_support::PrintTo;

using namespace platform;

// The marker is neither the text nor the cell colour, so a pixel that still holds it counts as
// undrawn. Its green of 8 also sets it apart from a blend of kText and kCell, which both have a
// green of 0.
constexpr COLORREF kMarker = MakeColorRef(9, 8, 7);
constexpr COLORREF kText = MakeColorRef(255, 0, 0);
constexpr COLORREF kCell = MakeColorRef(0, 0, 255);

// A negative height asks for that em height and a positive one for that cell height. With mono
// left on, a drawn pixel is exactly the text or the cell colour, which lets the tests compare
// colours for equality.
Font MakeFont(std::int32_t height, bool bold = false, bool mono = true,
              const wchar_t* face = L"DejaVu Sans") {
    LOGFONTW log{height,
                 bold ? FW_BOLD : FW_NORMAL,
                 mono ? NONANTIALIASED_QUALITY : ANTIALIASED_QUALITY,
                 {}};
    // The braces zero the face name and at most 31 characters are copied, so a long name is cut
    // short and still ends in a null.
    std::wcsncpy(log.lfFaceName, face, 31);
    return Font::Create(log);
}

// A 24-bit section filled with the marker colour, with red text on blue cells.
class DrawTextTest : public testing::Test {
  protected:
    void SetUp() override { Reset(120, 60); }
    // Builds a fresh surface and puts every setting back, the 13-pixel font included. A test that
    // wants another font or mode must therefore choose it after calling this.
    void Reset(std::int32_t width, std::int32_t height) {
        const BITMAPINFOHEADER header{40, width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        ASSERT_TRUE(section_.Create(header));
        // Fills the rows including their padding, which FillRect then leaves alone. The clipping
        // test looks for 0xAB there to see that no row was overrun.
        std::memset(section_.Bits(), 0xAB, section_.Stride() * height);
        dc_.SelectDibSection(&section_);
        dc_.SetBkMode(TRANSPARENT);
        dc_.FillRect(RECT{0, 0, width, height}, Brush::Solid(kMarker));
        // Opaque mode paints the whole text cell behind the glyphs, so Changed() yields the cell's
        // rectangle and not just that of the inked pixels.
        dc_.SetBkMode(OPAQUE);
        dc_.SetTextColor(kText);
        dc_.SetBkColor(kCell);
        dc_.SelectFont(MakeFont(-13));
    }
    // Pixels of 24 bits lie in memory as blue, green, red, hence the reversed indexes.
    COLORREF At(std::int32_t x, std::int32_t y) const {
        const std::uint8_t* p = section_.View().Row(y) + 3 * x;
        return MakeColorRef(p[2], p[1], p[0]);
    }
    // The smallest rectangle holding every pixel that is no longer the marker.
    RECT Changed() const {
        // Starts inside out so that the first changed pixel sets all four sides. Right and bottom
        // are exclusive: one changed pixel at (3, 4) gives {3, 4, 4, 5}. With no change the
        // inverted values remain, and a right of INT32_MIN means nothing was drawn.
        RECT r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (std::int32_t y = 0; y < section_.Height(); ++y) {
            for (std::int32_t x = 0; x < section_.Width(); ++x) {
                if (At(x, y) == kMarker) continue;
                r = RECT{std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1),
                         std::max(r.bottom, y + 1)};
            }
        }
        return r;
    }
    // Goes row by row, so entry i is the pixel at x = i % width, y = i / width. The underline test
    // turns indexes back into positions this way.
    std::vector<COLORREF> Pixels() const {
        std::vector<COLORREF> out;
        for (std::int32_t y = 0; y < section_.Height(); ++y) {
            for (std::int32_t x = 0; x < section_.Width(); ++x)
                out.push_back(At(x, y));
        }
        return out;
    }
    // Measures with the font selected at the moment, so results from before and after a SelectFont
    // or Reset belong to different fonts.
    SIZE Extent(std::wstring_view text) {
        SIZE size{};
        EXPECT_TRUE(dc_.GetTextExtentPoint32W(text, size));
        return size;
    }
    // Resets first, so that two results differ only through their text and flags and can be
    // compared pixel by pixel. The rectangle is a copy, which leaves the caller's unchanged.
    std::vector<COLORREF> Drawn(std::wstring_view text, RECT rect, std::uint32_t format) {
        Reset(section_.Width(), section_.Height());
        dc_.DrawTextW(text, rect, format);
        return Pixels();
    }

    // Declared before the context that points to it, so it is destroyed after that context.
    DibSection section_;
    DeviceContext dc_;
};

TEST_F(DrawTextTest, CharacterHeightSetsTheEmAndTheCellHoldsAscentAndDescent) {
    const SIZE small = Extent(L"Hg");
    // The cell must be taller than the 13-pixel em because it also holds the descent. A range is
    // used since the exact height comes from the face's own metrics.
    EXPECT_GE(small.cy, 14);
    EXPECT_LE(small.cy, 18);
    dc_.SelectFont(MakeFont(-21));
    const SIZE large = Extent(L"Hg");
    EXPECT_GT(large.cy, small.cy);
    EXPECT_GT(large.cx, small.cx);
    // A positive height asks for the cell.
    dc_.SelectFont(MakeFont(large.cy));
    // Asking for the cell height just measured must give that height back, which ties the positive
    // and negative forms together.
    EXPECT_EQ(Extent(L"Hg").cy, large.cy);
    EXPECT_EQ(dc_.GetDeviceCaps(LOGPIXELSY), 96);
}

TEST_F(DrawTextTest, ExtentCountsAmpersandsAndMeasuringDrawsWithoutThem) {
    const SIZE raw = Extent(L"A&B");
    // Extents treat the ampersand as a plain character, and the widths add up with nothing gained
    // or lost between neighbours.
    EXPECT_EQ(raw.cx, Extent(L"A").cx + Extent(L"&").cx + Extent(L"B").cx);
    RECT rect{5, 7, 100, 100};
    // DT_CALCRECT keeps the left and top and moves the right and bottom to fit the text. DT_CENTER
    // must not shift the result, so the corner stays at (5, 7).
    EXPECT_EQ(dc_.DrawTextW(L"A&B", rect, DT_SINGLELINE | DT_CALCRECT | DT_CENTER), raw.cy);
    EXPECT_EQ(rect, (RECT{5, 7, 5 + Extent(L"AB").cx, 7 + raw.cy}));
    EXPECT_EQ(Changed().right, INT32_MIN);  // measuring draws nothing
}

TEST_F(DrawTextTest, AmpersandUnderlinesTheNextCharacter) {
    const RECT where{4, 4, 120, 60};
    const std::vector<COLORREF> plain = Drawn(L"AB", where, DT_SINGLELINE);
    const std::vector<COLORREF> prefixed = Drawn(L"A&B", where, DT_SINGLELINE);
    // Only the underline under B differs: text-coloured pixels in the B's columns, below the
    // glyphs.
    const std::int32_t bLeft = 4 + Extent(L"A").cx, bRight = bLeft + Extent(L"B").cx;
    std::int32_t changed = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        if (plain[i] == prefixed[i]) continue;
        // 120 is the surface width from SetUp, which Drawn keeps. Index 1210 is thus the pixel at
        // x = 10, y = 10.
        const std::int32_t x = static_cast<std::int32_t>(i % 120),
                           y = static_cast<std::int32_t>(i / 120);
        EXPECT_TRUE(x >= bLeft && x < bRight && y > 4 + 10) << x << ", " << y;
        EXPECT_EQ(prefixed[i], kText);
        ++changed;
    }
    // The underline has to span at least the full advance of the B.
    EXPECT_GE(changed, Extent(L"B").cx);
    // Two ampersands draw one; a last lone one draws nothing.
    RECT measured{0, 0, 100, 100};
    dc_.DrawTextW(L"a&&b", measured, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(measured.right, Extent(L"a&b").cx);
    EXPECT_EQ(Drawn(L"AB&", where, DT_SINGLELINE), plain);
}

// The expected corners are functions because the text size is known only once the font has
// measured it.
struct Placement {
    const char* name;
    std::uint32_t flags;
    // Where the cell lands in the rectangle {10, 10, 110, 50} for a text w x h.
    std::int32_t (*left)(std::int32_t w);
    std::int32_t (*top)(std::int32_t h);
};

// The rectangle is 100 wide and 40 high, and halves round down. A text 21 wide is centred at 10 +
// 79 / 2 = 49, and one 15 high at 10 + 25 / 2 = 22.
const Placement kPlacements[] = {
    {"LeftTop", DT_SINGLELINE, [](std::int32_t) { return 10; }, [](std::int32_t) { return 10; }},
    {"Centre", DT_SINGLELINE | DT_CENTER, [](std::int32_t w) { return 10 + (100 - w) / 2; },
     [](std::int32_t) { return 10; }},
    {"Right", DT_SINGLELINE | DT_RIGHT, [](std::int32_t w) { return 110 - w; },
     [](std::int32_t) { return 10; }},
    {"VerticalCentre", DT_SINGLELINE | DT_VCENTER, [](std::int32_t) { return 10; },
     [](std::int32_t h) { return 10 + (40 - h) / 2; }},
    {"BottomRight", DT_SINGLELINE | DT_BOTTOM | DT_RIGHT, [](std::int32_t w) { return 110 - w; },
     [](std::int32_t h) { return 50 - h; }},
    // Vertical flags apply to single lines only.
    {"BottomIgnoredForLines", DT_BOTTOM, [](std::int32_t) { return 10; },
     [](std::int32_t) { return 10; }},
};

class TextPlacement : public DrawTextTest, public testing::WithParamInterface<Placement> {};

TEST_P(TextPlacement, CellLandsWhereTheFlagsSay) {
    const Placement& p = GetParam();
    const SIZE size = Extent(L"Wq");
    RECT rect{10, 10, 110, 50};
    // The result is the text height in every case, even where the flags move the text down.
    EXPECT_EQ(dc_.DrawTextW(L"Wq", rect, p.flags), size.cy);
    const std::int32_t left = p.left(size.cx), top = p.top(size.cy);
    EXPECT_EQ(Changed(), (RECT{left, top, left + size.cx, top + size.cy}));
    // The corner pixel is background, which shows that the cell was painted and not just the
    // glyphs.
    EXPECT_EQ(At(left, top), kCell);
}

INSTANTIATE_TEST_SUITE_P(Flags, TextPlacement, testing::ValuesIn(kPlacements),
                         testing_support::CaseName());

TEST_F(DrawTextTest, LinesBreakAtLineFeedsUnlessSingleLine) {
    const SIZE a = Extent(L"a"), bb = Extent(L"bb");
    RECT rect{0, 0, 120, 60};
    // The carriage return and line feed together make one break, so the height is two lines, and
    // the width is that of the longer line.
    EXPECT_EQ(dc_.DrawTextW(L"a\r\nbb", rect, DT_CALCRECT), 2 * a.cy);
    EXPECT_EQ(rect, (RECT{0, 0, bb.cx, 2 * a.cy}));
    rect = RECT{3, 2, 120, 60};
    dc_.DrawTextW(L"a\nbb", rect, DT_RIGHT);
    // Each line is aligned by itself: the short first line starts further right than the second,
    // and the space to its left keeps the marker.
    EXPECT_EQ(At(120 - a.cx, 2), kCell);
    EXPECT_EQ(At(120 - bb.cx, 2 + a.cy), kCell);
    EXPECT_EQ(At(120 - bb.cx, 2), kMarker);
    // On a single line a line feed is no character: it neither draws nor takes room.
    RECT single{0, 0, 120, 60};
    EXPECT_EQ(dc_.DrawTextW(L"a\nbb", single, DT_SINGLELINE | DT_CALCRECT), a.cy);
    EXPECT_EQ(single.right, a.cx + bb.cx);
}

TEST_F(DrawTextTest, TextIsClippedToItsRectangleAndTheSurface) {
    // The text is far wider than these 10 pixels and is centred, so it overhangs on both sides and
    // both cuts are put to the test.
    RECT rect{20, 5, 30, 12};
    dc_.DrawTextW(L"WWWWWW", rect, DT_SINGLELINE | DT_CENTER);
    const RECT changed = Changed();
    EXPECT_GE(changed.left, 20);
    EXPECT_LE(changed.right, 30);
    EXPECT_LE(changed.bottom, 12);
    // Past every edge of the surface: nothing outside it changes (the padding bytes of each
    // 360-byte row stay as they were, and AddressSanitizer watches the rest).
    Reset(119, 40);
    // In the last rectangle right minus left is 2^32 - 1, which does not fit a signed 32-bit
    // integer, so the placement arithmetic must cope with extreme edges.
    for (const RECT far : {RECT{-30, -8, 200, 200}, RECT{100, 30, 400, 400},
                           RECT{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}}) {
        RECT r = far;
        dc_.DrawTextW(L"Clipped &text", r, DT_SINGLELINE);
    }
    // A row of 119 pixels takes 357 bytes and is padded to 360, so byte 357 is the first one past
    // the pixels.
    for (std::int32_t y = 0; y < 40; ++y)
        EXPECT_EQ(section_.Bits()[section_.Stride() * y + 357], 0xAB) << y;
}

TEST_F(DrawTextTest, QualityDecidesWhetherGlyphEdgesAreBlended) {
    // Draws the same text at either quality and returns the distinct colours found. The font is
    // selected after Reset, which would otherwise replace it.
    const auto colours = [this](bool mono) {
        Reset(120, 60);
        dc_.SelectFont(MakeFont(-20, false, mono));
        RECT rect{2, 2, 120, 60};
        dc_.DrawTextW(L"Round a&g", rect, DT_SINGLELINE);
        std::vector<COLORREF> drawn = Pixels();
        // Sorting comes first because std::unique drops only neighbouring duplicates.
        std::sort(drawn.begin(), drawn.end());
        drawn.erase(std::unique(drawn.begin(), drawn.end()), drawn.end());
        return drawn;
    };
    // The order is numeric, with red in the lowest byte: kText is 0x0000FF, kMarker 0x070809 and
    // kCell 0xFF0000.
    EXPECT_EQ(colours(true), (std::vector<COLORREF>{kText, kMarker, kCell}));
    EXPECT_GT(colours(false).size(), 10u);
}

TEST_F(DrawTextTest, TransparentModeLeavesTheCellAlone) {
    dc_.SetBkMode(TRANSPARENT);
    RECT rect{2, 2, 120, 60};
    dc_.DrawTextW(L"Wq", rect, DT_SINGLELINE);
    const std::vector<COLORREF> pixels = Pixels();
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), kCell), 0);
    // Shows that glyphs were really drawn, since a blank surface would also pass the check above.
    EXPECT_GT(std::count(pixels.begin(), pixels.end(), kText), 20);
}

TEST_F(DrawTextTest, BoldFacesAreWider) {
    const SIZE regular = Extent(L"Bold words");
    dc_.SelectFont(MakeFont(-13, true));
    EXPECT_GT(Extent(L"Bold words").cx, regular.cx);
}

TEST_F(DrawTextTest, AnyRequestGivesAFontThatDraws) {
    // Every element is a letter and no null ends the name, so Font::Create has to stop at the end
    // of the array.
    LOGFONTW unterminated{-13, FW_NORMAL, NONANTIALIASED_QUALITY, {}};
    std::fill(std::begin(unterminated.lfFaceName), std::end(unterminated.lfFaceName), L'Q');
    for (const Font& font : {MakeFont(-13, false, true, L"No Such Face Anywhere"),
                             MakeFont(-13, false, true, L"Terminal"), Font::Create(unterminated),
                             MakeFont(0), Font()}) {
        dc_.SelectFont(font);
        const SIZE size = Extent(L"Text");
        EXPECT_GT(size.cx, 0);
        EXPECT_GT(size.cy, 0);
        RECT rect{0, 0, 120, 60};
        dc_.DrawTextW(L"Text", rect, DT_SINGLELINE);
        // Whatever face was picked, drawing must cover exactly what measuring promised. This holds
        // only while the text fits the 120 by 60 surface, as a larger cell would be clipped.
        EXPECT_EQ(Changed(), (RECT{0, 0, size.cx, size.cy}));
        Reset(120, 60);
    }
}

TEST_F(DrawTextTest, CharacterHeightsAreBounded) {
    // INT32_MIN has no positive counterpart in 32 bits, so a plain negation of the height would
    // overflow.
    for (const std::int32_t height : {INT32_MIN, INT32_MAX, -100000}) {
        dc_.SelectFont(MakeFont(height));
        const SIZE size = Extent(L"M");
        // The limits are loose because a cell's height differs from the requested height by the
        // face's metrics.
        EXPECT_GE(size.cy, Font::kMaxPixelHeight / 2);
        EXPECT_LE(size.cy, 2 * Font::kMaxPixelHeight);
        RECT rect{0, 0, 120, 60};
        dc_.DrawTextW(L"M", rect, DT_SINGLELINE);
    }
    dc_.SelectFont(MakeFont(-1));
    EXPECT_GE(Extent(L"M").cy, 1);
}

}  // namespace

namespace {

// Text drawn on several threads at once, each through its own context and fonts: the shared
// font engine gives each the same pixels (ThreadSanitizer watches the engine's state).
TEST(DrawTextThreads, ConcurrentContextsShareTheFontEngine) {
    constexpr int kThreads = 4;
    // Sized before the threads start, so the outer vector does not move while each thread fills
    // its own element.
    std::vector<std::vector<std::uint8_t>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &drawn] {
            platform::DibSection section;
            section.Create(
                platform::BITMAPINFOHEADER{40, 90, 30, 1, 24, platform::BI_RGB, 0, 0, 0, 0, 0});
            // The whole buffer is compared later, so the padding bytes need a known value too.
            std::memset(section.Bits(), 0, section.Stride() * 30);
            platform::DeviceContext dc;
            dc.SelectDibSection(&section);
            // Every thread goes through the same sequence, with heights from -10 to -14 repeating
            // every five rounds, so the threads ask for the same fonts at about the same time.
            for (int round = 0; round < 20; ++round) {
                // Sizes differ by round, so the threads make and share instances and glyphs.
                dc.SelectFont(MakeFont(-(10 + round % 5), round % 2 == 0, round % 3 == 0));
                platform::RECT rect{0, 0, 90, 30};
                dc.DrawTextW(L"Threads & glyphs", rect, platform::DT_SINGLELINE);
            }
            drawn[t].assign(section.Bits(), section.Bits() + section.Stride() * 30);
        });
    }
    // The results may be read only after the joins, which also order the threads' writes before
    // the comparison.
    for (std::thread& thread : threads)
        thread.join();
    // Comparing the threads with each other needs no stored picture, which would depend on the
    // installed fonts.
    for (int t = 1; t < kThreads; ++t)
        EXPECT_EQ(drawn[t], drawn[0]);
}

}  // namespace
