// Direct overlay drawing: the eleven shapes in each of the seven layouts cover the same
// pixels, in the layout's own colour bytes, with the colour settings each shape uses, and
// nothing is written outside the buffer, whatever the arguments.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "pixmorph/IppImageOverlayEx.h"
#include "platform/testing/CaseNames.h"

namespace {

using testing_support::PrintTo;

using platform::MakeColorRef;
using platform::POINT;
using platform::RECT;
using Bytes = std::vector<std::uint8_t>;
using Shape = std::function<bool(CIppImageOverlayEx&, std::uint8_t*, std::uint32_t, std::uint32_t)>;

// Draws shapes into zeroed buffers and reads back which bytes changed. SHAPES_OF turns a method
// prefix into eleven callables of one signature, and a Layout adds how that format arranges its
// bytes. Draw and Covered combine the two, so that one parameterized suite can compare every
// layout with Mono8, pixel by pixel. The tests after it call methods by name to check exact
// colours, line widths, extreme coordinates and the stored text settings.
constexpr std::uint32_t kW = 48, kH = 32;
// The polyline entry in SHAPES_OF passes the count 4 by hand, so it has to follow any change here.
constexpr POINT kPolyline[] = {{3, 28}, {10, 20}, {18, 28}, {30, 4}};

// The eleven shapes with fixed arguments, for one layout prefix.
#define SHAPES_OF(P)                                                                       \
    std::array<Shape, 11> {                                                                \
        [](CIppImageOverlayEx& o, std::uint8_t* i, std::uint32_t w, std::uint32_t h) {     \
            return o.P##WriteLineOverlay({2, 3}, {40, 20}, i, w, h);                       \
        },                                                                                 \
            [](CIppImageOverlayEx& o, std::uint8_t* i, std::uint32_t w, std::uint32_t h) { \
                return o.P##WriteFlatEndsLineOverlay({8, 16}, {40, 16}, 10, i, w, h);      \
            },                                                                             \
            [](CIppImageOverlayEx& o, std::uint8_t* i, std::uint32_t w, std::uint32_t h) { \
                return o.P##WriteRoundEndsLineOverlay({10, 10}, {36, 22}, 5, i, w, h);     \
            },                                                                             \
            [](CIppImageOverlayEx& o, std::uint8_t* i, std::uint32_t w, std::uint32_t h) { \
                return o.P##WriteArrowOverlay({40, 25}, {20, 8}, i, w, h);                 \
            },                                                                             \
            [](CIppImageOverlayEx& o, std::uint8_t* i, std::uint32_t w, std::uint32_t h) { \
                return o.P##WriteAngleOverlay({40, 28}, {8, 28}, {30, 2}, false, i, w, h); \
            },                                                                             \
            [](CIppImageOverlayEx& o, std::uint8_t* i, std::uint32_t w, std::uint32_t h) { \
                return o.P##WriteCrosshair({24, 16}, 10, 6, i, w, h);                      \
            },                                                                             \
            [](CIppImageOverlayEx& o, std::uint8_t* i, std::uint32_t w, std::uint32_t h) { \
                return o.P##WriteEllipseOverlay({4, 4, 44, 28}, i, w, h);                  \
            },                                                                             \
            [](CIppImageOverlayEx& o, std::uint8_t* i, std::uint32_t w, std::uint32_t h) { \
                return o.P##WriteFilledEllipseOverlay({4, 4, 44, 28}, i, w, h);            \
            },                                                                             \
            [](CIppImageOverlayEx& o, std::uint8_t* i, std::uint32_t w, std::uint32_t h) { \
                return o.P##WriteRectOverlay({10, 10, 20, 20}, i, w, h);                   \
            },                                                                             \
            [](CIppImageOverlayEx& o, std::uint8_t* i, std::uint32_t w, std::uint32_t h) { \
                return o.P##WriteFilledRectOverlay({10, 10, 20, 20}, i, w, h);             \
            },                                                                             \
            [](CIppImageOverlayEx& o, std::uint8_t* i, std::uint32_t w, std::uint32_t h) { \
                return o.P##WritePolyOverlay(kPolyline, 4, i, w, h);                       \
            },                                                                             \
    }

// In the order of SHAPES_OF, since both arrays are read with the same index.
const char* const kShapeNames[11] = {"Line",  "FlatEndsLine", "RoundEndsLine", "Arrow",
                                     "Angle", "Crosshair",    "Ellipse",       "FilledEllipse",
                                     "Rect",  "FilledRect",   "Polyline"};

// A layout: bytes a pixel group, pixels a group, and where a pixel's own sample lies (the
// grey or luma byte; the blue byte of BGR layouts).
struct Layout {
    const char* name;
    unsigned groupBytes, groupPixels;
    // Has one entry for each of the groupPixels pixels, counted from the group's first byte. In
    // YUV422 the bytes run Y U Y V, so the two lumas are at 0 and 2; in UVY422 they are at 1 and
    // 3.
    std::vector<unsigned> sampleOffset;  // per pixel of the group
    std::array<Shape, 11> shapes;
};

// Mono8 has to stay first: the coverage test takes kLayouts[0] as its reference.
const Layout kLayouts[] = {
    {"Mono8", 1, 1, {0}, SHAPES_OF(Mono8)},      {"BGR24", 3, 1, {0}, SHAPES_OF(BGR24)},
    {"RGB24", 3, 1, {2}, SHAPES_OF(RGB24)},      {"BGRx32", 4, 1, {0}, SHAPES_OF(BGRx32)},
    {"YUV422", 4, 2, {0, 2}, SHAPES_OF(YUV422)}, {"UVY422", 4, 2, {1, 3}, SHAPES_OF(UVY422)},
    {"YUV444", 3, 1, {1}, SHAPES_OF(YUV444)},
};

// Works in bits and multiplies before it divides, so that half a pixel group still counts. Five
// pixels of 4:2:2 take 5 * 4 * 8 / 2 = 80 bits, or 10 bytes: two whole groups and the first two
// bytes of a third. Rows have no further padding.
std::size_t BufferBytes(const Layout& l, std::uint32_t w, std::uint32_t h) {
    return (std::size_t{w} * l.groupBytes * 8 / l.groupPixels + 7) / 8 * h;
}

// The pixels whose own sample changed from 0.
std::set<std::pair<std::uint32_t, std::uint32_t>> Covered(const Layout& l, const Bytes& b,
                                                          std::uint32_t w, std::uint32_t h) {
    std::set<std::pair<std::uint32_t, std::uint32_t>> out;
    const std::size_t row = BufferBytes(l, w, 1);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            // Finds the group first and then the pixel's own byte in it: x = 3 in YUV422 is 3 / 2
            // * 4 + 2 = 6. Chroma is left out because a pair of pixels shares it, so it cannot
            // tell which of the two was drawn.
            const std::size_t at =
                row * y + x / l.groupPixels * l.groupBytes + l.sampleOffset[x % l.groupPixels];
            // Works only on a buffer that started as zeros and with colours whose own sample is
            // not 0; a pixel drawn in black would count as untouched.
            if (b[at] != 0) out.insert({x, y});
        }
    }
    return out;
}

// Each call starts from a fresh zeroed buffer, so the coverage of one shape never includes that of
// another.
Bytes Draw(const Layout& l, int shape, CIppImageOverlayEx& drawer, std::uint32_t w = kW,
           std::uint32_t h = kH) {
    Bytes image(BufferBytes(l, w, h), 0);
    EXPECT_TRUE(l.shapes[shape](drawer, image.data(), w, h));
    return image;
}

class DirectShapes : public testing::TestWithParam<Layout> {
  protected:
    void SetUp() override {
        // Colours whose every sample differs from 0 in every layout.
        drawer_.SetLineColor(MakeColorRef(250, 240, 230));
        drawer_.SetOverlayColor(MakeColorRef(200, 210, 220));
        drawer_.SetTextBackgroundColor(MakeColorRef(100, 110, 120));
        // The two thicknesses differ, so a layout that used the wrong one would cover other pixels
        // than Mono8 does.
        drawer_.SetLineThickness(3);
        drawer_.SetCrosshairThickness(2);
    }
    CIppImageOverlayEx drawer_;
};

TEST_P(DirectShapes, EveryShapeCoversWhatItCoversInMono8) {
    // The reference drawer needs the same settings as SetUp gives drawer_. The thicknesses decide
    // which pixels are covered, and a colour with a zero sample would hide some of them.
    CIppImageOverlayEx mono;
    mono.SetLineColor(MakeColorRef(250, 240, 230));
    mono.SetOverlayColor(MakeColorRef(200, 210, 220));
    mono.SetTextBackgroundColor(MakeColorRef(100, 110, 120));
    mono.SetLineThickness(3);
    mono.SetCrosshairThickness(2);
    for (int shape = 0; shape < 11; ++shape) {
        const auto want = Covered(kLayouts[0], Draw(kLayouts[0], shape, mono), kW, kH);
        const auto got = Covered(GetParam(), Draw(GetParam(), shape, drawer_), kW, kH);
        EXPECT_EQ(got, want) << kShapeNames[shape];
        // Two empty sets would also compare equal; this makes sure that the shape drew something.
        EXPECT_GT(got.size(), 10u) << kShapeNames[shape];
    }
}

TEST_P(DirectShapes, RefusesNoBufferAndZeroSizes) {
    Bytes image(BufferBytes(GetParam(), kW, kH), 0);
    for (const Shape& shape : GetParam().shapes) {
        EXPECT_FALSE(shape(drawer_, nullptr, kW, kH));
        EXPECT_FALSE(shape(drawer_, image.data(), 0, kH));
        EXPECT_FALSE(shape(drawer_, image.data(), kW, 0));
    }
    // All the refused calls shared this buffer, so it also shows that none of them wrote before
    // returning false.
    EXPECT_EQ(image, Bytes(image.size(), 0));
}

// Every shape on tiny and odd-sized buffers of exactly their length: nothing outside them is
// touched (AddressSanitizer watches the ends), including the half-held last pixel pair of an
// odd-width 4:2:2 row.
TEST_P(DirectShapes, SmallAndOddBuffersAreNeverOverrun) {
    // The shapes keep their coordinates for a 48 x 32 image, so much of them falls outside these
    // buffers. Being clipped, even completely, still counts as success: the line from (2, 3) to
    // (40, 20) has no pixel in a 1 x 1 image.
    for (const auto& [w, h] : {std::pair{1u, 1u}, {5u, 3u}, {7u, 1u}, {1u, 9u}}) {
        for (int shape = 0; shape < 11; ++shape) {
            Bytes image(BufferBytes(GetParam(), w, h), 0);
            EXPECT_TRUE(GetParam().shapes[shape](drawer_, image.data(), w, h))
                << kShapeNames[shape] << " on " << w << " x " << h;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, DirectShapes, testing::ValuesIn(kLayouts),
                         testing_support::CaseName());

TEST(DirectColours, EachLayoutStoresTheColourItsWay) {
    CIppImageOverlayEx o;
    o.SetOverlayColor(MakeColorRef(255, 0, 0));  // pure red
    // Right and bottom are exclusive, so this is the single pixel (0, 0).
    const RECT one{0, 0, 1, 1};
    // The fourth BGRx byte starts with a value no drawing call here would produce, so that an
    // overwrite would show.
    Bytes bgr(3), rgb(3), bgrx{0, 0, 0, 0x5A}, mono(1), yuv444(3), yuv422(4), uvy422(4);
    o.BGR24WriteFilledRectOverlay(one, bgr.data(), 1, 1);
    o.RGB24WriteFilledRectOverlay(one, rgb.data(), 1, 1);
    o.BGRx32WriteFilledRectOverlay(one, bgrx.data(), 1, 1);
    o.Mono8WriteFilledRectOverlay(one, mono.data(), 1, 1);
    o.YUV444WriteFilledRectOverlay(one, yuv444.data(), 1, 1);
    // The 4:2:2 images are 2 pixels wide to hold one whole group, of which the rectangle covers
    // just the first pixel. The chroma bytes are shared by the pair and still take the full
    // colour.
    o.YUV422WriteFilledRectOverlay(one, yuv422.data(), 2, 1);
    o.UVY422WriteFilledRectOverlay(one, uvy422.data(), 2, 1);
    EXPECT_EQ(bgr, (Bytes{0, 0, 255}));
    EXPECT_EQ(rgb, (Bytes{255, 0, 0}));
    EXPECT_EQ(bgrx, (Bytes{0, 0, 255, 0x5A}));  // the fourth byte stays
    EXPECT_EQ(mono, (Bytes{77}));               // 77 / 256 of 255
    // Studio-range BT.601 red: Y 82, U 90, V 240; the pair's second luma stays 0.
    EXPECT_EQ(yuv444, (Bytes{90, 82, 240}));
    EXPECT_EQ(yuv422, (Bytes{82, 90, 0, 240}));
    EXPECT_EQ(uvy422, (Bytes{90, 82, 240, 0}));
}

TEST(DirectColours, LinesUseTheLineColourFillsTheOverlayColourArrowHeadsTheTextBackground) {
    CIppImageOverlayEx o;
    // Equal red, green and blue keep their value when turned into grey, so each byte in the image
    // names the setting it came from.
    o.SetLineColor(MakeColorRef(10, 10, 10));
    o.SetOverlayColor(MakeColorRef(20, 20, 20));
    o.SetTextBackgroundColor(MakeColorRef(30, 30, 30));
    // All three shapes share this image without touching: the outline and the filled rectangle lie
    // side by side in rows 2 to 11, and the arrow lies around row 24.
    Bytes image(kW * kH, 0);
    o.Mono8WriteRectOverlay({2, 2, 12, 12}, image.data(), kW, kH);
    o.Mono8WriteFilledRectOverlay({20, 2, 30, 12}, image.data(), kW, kH);
    // The head extends past the given end point at x = 36: its inside is read at 38, and its
    // outlined tip is at 42, with nothing at 43.
    o.Mono8WriteArrowOverlay({20, 24}, {36, 24}, image.data(), kW, kH);
    EXPECT_EQ(image[kW * 2 + 2], 10);    // outline corner
    EXPECT_EQ(image[kW * 7 + 7], 0);     // inside the outline
    EXPECT_EQ(image[kW * 7 + 25], 20);   // filled
    EXPECT_EQ(image[kW * 24 + 30], 10);  // the shaft
    EXPECT_EQ(image[kW * 24 + 38], 30);  // inside the head, beyond the shaft's end cap
    EXPECT_EQ(image[kW * 24 + 42], 10);  // the head's tip
    EXPECT_EQ(image[kW * 24 + 43], 0);
    // Defaults: white lines.
    CIppImageOverlayEx fresh;
    Bytes line(kW, 0);
    fresh.Mono8WriteLineOverlay({0, 0}, {5, 0}, line.data(), kW, 1);
    EXPECT_EQ(line[3], 255);
}

TEST(DirectGeometry, FilledRectCoversRightAndBottomMinusOneAndThicknessWidens) {
    CIppImageOverlayEx o;
    Bytes image(kW * kH, 0);
    o.Mono8WriteFilledRectOverlay({10, 10, 20, 20}, image.data(), kW, kH);
    // 10 columns by 10 rows. Counting 255 also shows that the default overlay colour is white.
    EXPECT_EQ(std::count(image.begin(), image.end(), 255), 100);
    EXPECT_EQ(image[kW * 19 + 19], 255);
    EXPECT_EQ(image[kW * 20 + 19], 0);
    // Thickness 0 draws one pixel wide; 5 draws five rows, the crosshair keeps its own.
    for (const auto& [thickness, rows] : {std::pair{0u, 1}, {1u, 1}, {5u, 5}}) {
        // Column 20 is halfway along the line from 10 to 30, so the shape of the line's ends
        // cannot affect the count of rows.
        Bytes lines(kW * kH, 0);
        o.SetLineThickness(thickness);
        o.Mono8WriteLineOverlay({10, 16}, {30, 16}, lines.data(), kW, kH);
        int covered = 0;
        for (std::uint32_t y = 0; y < kH; ++y)
            covered += lines[kW * y + 20] != 0;
        EXPECT_EQ(covered, rows) << thickness;
    }
    Bytes cross(kW * kH, 0);
    o.Mono8WriteCrosshair({20, 16}, 8, 8, cross.data(), kW, kH);
    // The line thickness is still 5 from the loop's last round. With that width the arm along row
    // 16 would also cover row 17, so a 0 here shows that the crosshair did not take it.
    EXPECT_EQ(cross[kW * 17 + 12], 0);  // crosshair thickness still 1
}

TEST(DirectGeometry, FlatEndsOfAPointLineHaveNoBars) {
    CIppImageOverlayEx o;
    Bytes image(kW * kH, 0);
    // With both ends at the same point there is no direction to set the bars across, so the length
    // of 30 is ignored and the one-pixel line remains.
    ASSERT_TRUE(o.Mono8WriteFlatEndsLineOverlay({20, 16}, {20, 16}, 30, image.data(), kW, kH));
    EXPECT_EQ(std::count(image.begin(), image.end(), 255), 1);
}

TEST(DirectGeometry, ExtremeArgumentsStayInsideTheImage) {
    CIppImageOverlayEx o;
    // The largest thickness would wrap to a small number if it were rounded up or added to in 32
    // bits.
    o.SetLineThickness(UINT32_MAX);
    o.SetCrosshairThickness(0);
    Bytes image(kW * kH, 0);
    // The distance between these coordinates is 4294967295, which does not fit a signed 32-bit
    // integer, so the differences have to be taken in a wider type.
    const POINT far[] = {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MAX}};
    EXPECT_TRUE(o.Mono8WriteLineOverlay(far[0], far[1], image.data(), kW, kH));
    EXPECT_TRUE(o.Mono8WriteFlatEndsLineOverlay(far[0], far[1], INT32_MAX, image.data(), kW, kH));
    EXPECT_TRUE(o.Mono8WriteRoundEndsLineOverlay(far[0], far[2], INT32_MIN, image.data(), kW, kH));
    // Both ends are the same point, so the arrow has no direction either.
    EXPECT_TRUE(o.Mono8WriteArrowOverlay(far[1], far[1], image.data(), kW, kH));
    EXPECT_TRUE(o.Mono8WriteAngleOverlay(far[0], far[1], far[2], true, image.data(), kW, kH));
    EXPECT_TRUE(o.Mono8WriteCrosshair(far[1], UINT32_MAX, UINT32_MAX, image.data(), kW, kH));
    // Right is less than left and bottom less than top, and the call still has to succeed.
    EXPECT_TRUE(o.Mono8WriteEllipseOverlay({INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN},
                                           image.data(), kW, kH));
    EXPECT_TRUE(
        o.Mono8WriteFilledEllipseOverlay({INT32_MIN, 0, INT32_MAX, 1}, image.data(), kW, kH));
    EXPECT_TRUE(o.Mono8WriteRectOverlay({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, image.data(),
                                        kW, kH));
    EXPECT_TRUE(o.Mono8WriteFilledRectOverlay({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
                                              image.data(), kW, kH));
    EXPECT_TRUE(o.Mono8WritePolyOverlay(far, 3, image.data(), kW, kH));
    // A null point list returns true even with a count of 3, unlike a null image.
    EXPECT_TRUE(o.Mono8WritePolyOverlay(nullptr, 3, image.data(), kW, kH));
    // The shapes draw over one another, and the filled rectangle alone spans the whole image, so
    // every pixel has to be 255 at the end.
    EXPECT_EQ(std::count(image.begin(), image.end(), 255), static_cast<long>(kW * kH));
}

TEST(DirectSettings, TextSettingsAreKept) {
    CIppImageOverlayEx o;
    o.SetTextOverlayAlign(-1, 1);
    o.SetTextOverlayFont(L"Sans", true);
    // A null face keeps the earlier one, while the bold flag beside it still takes effect.
    o.SetTextOverlayFont(nullptr, false);
    o.SetTextOverlaySize(16);
    const auto& t = o.GetTextSettings();
    EXPECT_EQ(t.horizontalAlign, -1);
    EXPECT_EQ(t.verticalAlign, 1);
    EXPECT_EQ(t.face, L"Sans");
    EXPECT_FALSE(t.bold);
    EXPECT_EQ(t.points, 16);
}

}  // namespace
