// The on-screen viewer: which images are shown from their own buffer and which are converted,
// the zoom pair, the three drawing operations and the five paths of DrawInRect.
#include <gtest/gtest.h>

#include "colour_images.h"
#include "imaging/Viewer.h"
#include "imaging/YViewer.h"
#include "platform/Bitmap.h"
#include "platform/DeviceContext.h"
#include "platform/testing/CaseNames.h"
#include "seqlib/Codes.h"

namespace {

using testing_support::PrintTo;

using colour_testing::OwnedImage;

// Every test works on a viewer and a 500 x 500 memory surface filled with a marker colour, so
// whatever differs from the marker afterwards was painted. Images go through PrepareBitmap, which
// sets up the bitmap header and decides whether the pixels come from the image's buffer or from
// the viewer's conversion buffer; some tests call it directly and inspect that choice. The drawing
// tests go on to the surface and compare its painted extent with the expected rectangle. Refused
// calls are checked by their error code and by a surface that is still untouched.
constexpr std::uint32_t kBlack = 0, kMarker = 0x00123456;

class ViewerTest : public testing::Test {
  protected:
    void SetUp() override {
        viewer_.SetErrorReporting(false, false, false);
        ASSERT_TRUE(surface_.Create(500, 500));
        surface_.Fill(kMarker);
        dc_.SelectBitmap(&surface_);
    }
    // The extent of the pixels that are no longer the marker colour.
    RECT Painted() const {
        // Starts inverted, so the first painted pixel sets all four edges: a lone pixel at (7, 9)
        // gives {7, 9, 8, 10}. If nothing was painted, right stays -1, which the refusal tests
        // look for.
        RECT r{surface_.Width(), surface_.Height(), -1, -1};
        for (int y = 0; y < surface_.Height(); ++y) {
            for (int x = 0; x < surface_.Width(); ++x) {
                // A pixel drawn in exactly the marker colour would count as unpainted. The marker
                // is not a grey and not the FillBgr colour, so images filled that way, and mono
                // ones, can't hide.
                if (surface_.Pixel(x, y) == kMarker) continue;
                r.left = std::min(r.left, x);
                r.top = std::min(r.top, y);
                r.right = std::max(r.right, x + 1);
                r.bottom = std::max(r.bottom, y + 1);
            }
        }
        return r;
    }
    // A BGR image with every pixel (10, 20, 30) as blue, green, red.
    static void FillBgr(OwnedImage& image) {
        // The index runs over bytes, so i % 3 picks the channel: bytes 0, 1 and 2 become 10, 20
        // and 30.
        image.FillBytes([](std::uint32_t i) { return 10 + 10 * (i % 3); });
    }

    CQuorinViewer viewer_;
    // Declared before the device context, which has it selected, so the context is destroyed
    // first.
    platform::Bitmap surface_;
    platform::DeviceContext dc_;
};

// One image layout with the outcome expected for it: bitCount is the depth the header must
// announce, and direct tells whether drawing reads the image's own buffer.
struct PreparePath {
    const char* name;
    std::uint32_t width, format, bitDepth;
    std::uint16_t bitCount;
    bool direct;
};

class ViewerPrepare : public ViewerTest, public testing::WithParamInterface<PreparePath> {};

TEST_P(ViewerPrepare, ShowsDirectFormatsFromTheirBufferAndConvertsTheRest) {
    const PreparePath& p = GetParam();
    OwnedImage image(p.width, 4, p.bitDepth, 8, p.format);
    ASSERT_TRUE(viewer_.PrepareBitmap(&image));
    const auto& header = viewer_.BitmapHeader().bmiHeader;
    EXPECT_EQ(header.biBitCount, p.bitCount);
    EXPECT_EQ(header.biWidth, static_cast<std::int32_t>(p.width));
    // A negative height marks the bitmap as top-down, matching images whose first row is the top
    // one.
    EXPECT_EQ(header.biHeight, -4);
    EXPECT_EQ(header.biClrUsed, 256u);
    // Compares addresses, not contents, so a converted copy with equal pixels would not pass as
    // direct.
    EXPECT_EQ(viewer_.PixelsToDraw() == image.Pixels(), p.direct);
}

// Bitmap rows must be a multiple of four bytes. 640 BGR pixels take 1920 bytes and can be used in
// place, whereas 642 take 1926 and are converted to 32 bits; mono does the same at 1000 and 1001.
// BGRx fits at any width. Mono16 rows of 1280 bytes would fit too, but the depth alone forces a
// conversion.
const PreparePath kPreparePaths[] = {
    {"BgrWithWholeRows", 640, kFormatBgr, 24, 24, true},
    {"BgrWithPaddedRows", 642, kFormatBgr, 24, 32, false},
    {"MonoWithWholeRows", 1000, kFormatMono, 8, 8, true},
    {"MonoWithPaddedRows", 1001, kFormatMono, 8, 32, false},
    {"Bayer", 1000, kFormatMonoBayer, 8, 8, true},
    {"Bgrx", 643, kFormatBgrx, 32, 32, true},
    {"Mono16", 640, kFormatMono, 16, 32, false},
    // The frame-grabber JPEG format goes through BGRx like every other.
    {"FrameGrabberJpeg", 642, kFormatJpegEuresys, 24, 32, false},
};

INSTANTIATE_TEST_SUITE_P(Formats, ViewerPrepare, testing::ValuesIn(kPreparePaths),
                         testing_support::CaseName());

TEST_F(ViewerTest, ColourTableIsAGreyRamp) {
    // Read without preparing an image, so the header and the colour table have to be filled in
    // before the first one arrives.
    const auto& info = viewer_.BitmapHeader();
    EXPECT_EQ(info.bmiHeader.biSize, 40u);
    EXPECT_EQ(info.bmiHeader.biPlanes, 1);
    for (int i : {0, 1, 128, 255}) {
        EXPECT_EQ(info.bmiColors[i].rgbRed, i);
        EXPECT_EQ(info.bmiColors[i].rgbBlue, i);
        EXPECT_EQ(info.bmiColors[i].rgbReserved, 0);
    }
}

TEST_F(ViewerTest, RawBayerIsShownAsGrey) {
    // Eight bytes per row need no padding, so the raw values are drawn through the grey table: 77
    // comes out as grey 77, with no colour worked out from the mosaic.
    OwnedImage image(8, 2, 8, 8, kFormatMonoBayer);
    image.FillBytes([](std::uint32_t) { return 77; });
    ASSERT_TRUE(viewer_.Draw(&dc_, &image, 0, 0));
    EXPECT_EQ(surface_.Pixel(3, 1), platform::MakeBgrx(77, 77, 77));
}

TEST_F(ViewerTest, ConversionBufferIsReusedForEqualSizesAndStartsZeroed) {
    // Sixteen-bit mono is never shown directly, so both images need the conversion buffer, and
    // equal dimensions let the second one keep it.
    OwnedImage first(642, 4, 16, 12, kFormatMono), second(642, 4, 16, 12, kFormatMono);
    ASSERT_TRUE(viewer_.PrepareBitmap(&first));
    const std::uint8_t* buffer = viewer_.ConversionBuffer();
    ASSERT_TRUE(viewer_.PrepareBitmap(&second));
    EXPECT_EQ(viewer_.ConversionBuffer(), buffer);

    // An unknown format is not converted: its new buffer shows black, not stale memory.
    OwnedImage unknown(10, 3, 8, 8, 4242);
    // Preparing still succeeds for a format the viewer can't convert. The different size forces a
    // new buffer, of four bytes per pixel, or 120 in all.
    ASSERT_TRUE(viewer_.PrepareBitmap(&unknown));
    const std::uint8_t* pixels = viewer_.PixelsToDraw();
    for (std::size_t i = 0; i < 10 * 3 * 4; ++i)
        ASSERT_EQ(pixels[i], 0) << i;
}

TEST_F(ViewerTest, ImageWithoutPixelsIsRefused) {
    CQuorinImage empty;
    EXPECT_FALSE(viewer_.Draw(&dc_, &empty, 0, 0));
    EXPECT_EQ(viewer_.GetLastErrorCode(), 6);
    // The refusal comes before any painting.
    EXPECT_EQ(Painted().right, -1);
}

TEST_F(ViewerTest, ZoomStaysWithinOneToAThousandPercent) {
    int x = 0, y = 0;
    // Starting from 100, nine steps reach 10 and the remaining three ask for 0. They are refused
    // and not clamped, since clamping would leave 1 instead of 10.
    for (int step = 0; step < 12; ++step) {
        viewer_.GetZoom(&x, &y);
        viewer_.SetZoom(x - 10, y - 10);
    }
    viewer_.GetZoom(&x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 10);
    viewer_.SetZoom(20, 20);
    viewer_.GetZoom(&x, &y);
    EXPECT_EQ(x, 20);
    viewer_.SetZoom(1000, 1000);
    viewer_.SetZoom(1010, 1010);
    viewer_.GetZoom(&x, &y);
    EXPECT_EQ(x, 1000);
    // The 500 is valid by itself but is dropped along with the invalid 0, so the pair never ends
    // up half changed.
    viewer_.SetZoom(500, 0);  // both values or neither
    viewer_.GetZoom(&x, &y);
    EXPECT_EQ(x, 1000);
    EXPECT_EQ(y, 1000);
}

TEST_F(ViewerTest, DrawPaintsTheZoomedSize) {
    OwnedImage image(640, 480, 24, 8, kFormatBgr);
    FillBgr(image);
    viewer_.SetZoom(50, 50);
    ASSERT_TRUE(viewer_.Draw(&dc_, &image, 7, 9));
    EXPECT_EQ(Painted(), (RECT{7, 9, 7 + 320, 9 + 240}));
    // The expected colour is given as red, green, blue, the reverse of the byte order in the
    // image.
    EXPECT_EQ(surface_.Pixel(7, 9), platform::MakeBgrx(30, 20, 10));
    EXPECT_EQ(viewer_.GetLastErrorCode(), 0);
}

TEST_F(ViewerTest, DrawStretchedTakesTopBeforeLeft) {
    OwnedImage image(64, 48, 24, 8, kFormatBgr);
    FillBgr(image);
    // Top and left differ, as do width and height, so swapping either pair would move or reshape
    // the painted area.
    ASSERT_TRUE(viewer_.DrawStretched(&dc_, &image, /*top*/ 5, /*left*/ 30, 100, 50));
    EXPECT_EQ(Painted(), (RECT{30, 5, 130, 55}));
}

TEST_F(ViewerTest, FacadeDrawsNothingForANullImage) {
    YViewer viewer;
    viewer.SetErrorReporting(false, false, false);
    // For the facade a null image counts as success with nothing to do, unlike an image object
    // without pixels, which the viewer refuses.
    EXPECT_TRUE(viewer.Draw(&dc_, nullptr, 0, 0));
    EXPECT_TRUE(viewer.DrawStretched(&dc_, nullptr, 0, 0, 10, 10));
    EXPECT_TRUE(viewer.DrawInRect(&dc_, nullptr, {0, 0, 9, 9}, {0, 0, 9, 9}, 100, 100, false, false,
                                  false, nullptr, false));
    EXPECT_EQ(Painted().right, -1);
    OwnedImage image(8, 8, 8, 8, kFormatMono);
    YImage wrapped(&image);
    EXPECT_TRUE(viewer.Draw(&dc_, &wrapped, 0, 0));
    EXPECT_EQ(Painted(), (RECT{0, 0, 8, 8}));
}

// Source and destination include their right and bottom edges, so {0, 0, 99, 49} is 100 x 50,
// while painted excludes them. In the fitting case, 100 x 50 into 400 x 400 grows by 4, the
// smaller of 4 and 8, to 400 x 200 and is centred from row 100 to 300. Stretching without aspect
// reports the destination as it was passed, so its drawn edges read 399 where 400 columns are
// painted.
struct InRectCase {
    const char* name;
    RECT source, destination;
    int zoomX, zoomY;
    bool grow, shrink, keepAspect, centre;
    RECT drawn;    // as reported
    RECT painted;  // pixels changed on the surface
};

class ViewerInRect : public ViewerTest, public testing::WithParamInterface<InRectCase> {};

TEST_P(ViewerInRect, DrawsAndReportsTheRectangle) {
    const InRectCase& c = GetParam();
    OwnedImage image(200, 200, 24, 8, kFormatBgr);
    FillBgr(image);
    // Values that no case expects, so a call that left the rectangle unwritten would be noticed.
    RECT drawn{-7, -7, -7, -7};
    ASSERT_TRUE(viewer_.DrawInRect(&dc_, &image, c.source, c.destination, c.zoomX, c.zoomY, c.grow,
                                   c.shrink, c.keepAspect, &drawn, c.centre));
    // The reported rectangle covers the whole scaled source even where the destination cuts it:
    // 100 pixels at 200 percent report 200, but only 150 are painted.
    EXPECT_EQ(drawn, c.drawn);
    EXPECT_EQ(Painted(), c.painted);
    EXPECT_EQ(viewer_.GetLastErrorCode(), 0);
}

// One row per case; columns: name, source, destination, zoom x and y, grow, shrink, keep
// aspect, centre, drawn, painted.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Paths, ViewerInRect, testing::Values(
    InRectCase{"FitGrowCentred", {0, 0, 99, 49}, {0, 0, 399, 399}, 100, 100, true, false, true, true, {0, 100, 400, 300}, {0, 100, 400, 300}},
    InRectCase{"StretchWithoutAspect", {0, 0, 99, 49}, {0, 0, 399, 399}, 100, 100, true, false, false, true, {0, 0, 399, 399}, {0, 0, 400, 400}},
    InRectCase{"OneToOneCropReportsWholeSource", {0, 0, 199, 199}, {10, 20, 109, 69}, 100, 100, false, false, true, false, {10, 20, 210, 220}, {10, 20, 110, 70}},
    InRectCase{"OneToOneCentred", {0, 0, 49, 49}, {0, 0, 99, 99}, 100, 100, false, false, true, true, {25, 25, 75, 75}, {25, 25, 75, 75}},
    InRectCase{"ShrinkFitsTheWidth", {0, 0, 199, 99}, {0, 0, 99, 99}, 100, 100, false, true, true, false, {0, 0, 100, 50}, {0, 0, 100, 50}},
    InRectCase{"ZoomShowsTheVisiblePart", {0, 0, 99, 99}, {0, 0, 149, 149}, 200, 200, false, false, true, false, {0, 0, 200, 200}, {0, 0, 150, 150}},
    InRectCase{"ZoomOutCentred", {0, 0, 99, 99}, {0, 0, 199, 199}, 50, 50, false, false, true, true, {75, 75, 125, 125}, {75, 75, 125, 125}}),
    testing_support::CaseName());
// clang-format on

TEST_F(ViewerTest, DrawInRectRefusesEmptyOrInvertedRectangles) {
    OwnedImage image(100, 100, 24, 8, kFormatBgr);
    const RECT good{0, 0, 99, 99};
    // With inclusive edges, 10 to 9 is a width of 0, 50 to 10 is a height of -39, and the last one
    // is inverted both ways. Each is tried as the source and then as the destination, with a valid
    // partner, so that either check can fail by itself.
    for (const RECT bad : {RECT{10, 0, 9, 99}, RECT{0, 50, 99, 10}, RECT{5, 5, 3, 3}}) {
        RECT drawn{1, 2, 3, 4};
        EXPECT_FALSE(
            viewer_.DrawInRect(&dc_, &image, bad, good, 100, 100, true, true, true, &drawn, true));
        EXPECT_EQ(viewer_.GetLastErrorCode(), 66);
        EXPECT_FALSE(
            viewer_.DrawInRect(&dc_, &image, good, bad, 100, 100, true, true, true, &drawn, true));
        EXPECT_EQ(viewer_.GetLastErrorCode(), 66);
        // A refused call leaves the caller's rectangle as it was, so these starting values must
        // survive both attempts.
        EXPECT_EQ(drawn, (RECT{1, 2, 3, 4}));
    }
    EXPECT_EQ(Painted().right, -1);
}

}  // namespace
