// The overlay's drawing passes and path choice: pass states, the images a pass refuses, where
// items land, the registry's "ForceUseGDI", opacity and the key colour, and the direct drawer's
// format rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/ImageDraw.h"
#include "overlay_support.h"
#include "platform/testing/CaseNames.h"

namespace {

using testing_support::PrintTo;

using namespace overlay_testing;

// A COLORREF has red in its low byte, while BgrAt returns red in its high byte, so a pixel drawn
// in kRed reads back as 0xFF0000.
constexpr std::uint32_t kRed = 0x000000FF;  // COLORREF

// One overlay has one pass at a time. Ending without a pass and beginning during one both give
// kErrWrongMode.
TEST_F(OverlayTest, PassesOpenAndCloseOnce) {
    auto a = MakeBgr(20, 10), b = MakeBgr(20, 10);
    EXPECT_FALSE(overlay_->EndDraw());
    EXPECT_EQ(overlay_->GetLastErrorCode(), kErrWrongMode);
    ASSERT_TRUE(overlay_->BeginDraw(a.get()));
    // The refusal does not disturb the open pass: the EndDraw that follows still succeeds and sets
    // the error code back to success.
    EXPECT_FALSE(overlay_->BeginDraw(b.get()));
    EXPECT_EQ(overlay_->GetLastErrorCode(), kErrWrongMode);
    EXPECT_TRUE(overlay_->EndDraw());
    EXPECT_EQ(overlay_->GetLastErrorCode(), kErrSuccess);
    EXPECT_TRUE(overlay_->BeginDraw(b.get()));
    EXPECT_TRUE(overlay_->EndDraw());
}

TEST_F(OverlayTest, BeginDrawRefusesImagesWithoutAWholeFrame) {
    auto empty = MakeBgr(20, 10);
    // A width of 0, although a buffer is present.
    empty->SetImageInfo(0, 10, 24, 8, 0, kFormatBgr);
    OwnedImage unbuffered;
    // The description is complete, 20 * 3 * 10 = 600 bytes, but there is no buffer behind it.
    unbuffered.SetImageInfo(20, 10, 24, 8, 600, kFormatBgr);
    // The ImageInfo claims more rows than the buffer holds.
    auto short_ = MakeBgr(20, 10);
    // 60 bytes a row times 1000 rows claims 60000 bytes, where the frame was made for 600.
    short_->SetImageInfo(20, 1000, 24, 8, 60000, kFormatBgr);
    auto huge = MakeImage(8, 8, kFormatMono, 8, 8);
    // One row of 70000 pixels is claimed over a frame made for 64 bytes.
    huge->SetImageInfo(70000, 1, 8, 8, 70000, kFormatMono);
    const std::vector<CQuorinImage*> refused{empty.get(), &unbuffered, short_.get(), huge.get(),
                                             nullptr};
    for (CQuorinImage* image : refused) {
        EXPECT_FALSE(overlay_->BeginDraw(image));
        EXPECT_EQ(overlay_->GetLastErrorCode(), kErrNoImageData);
        // An item whose own pass cannot begin fails the same way.
        EXPECT_FALSE(overlay_->DrawPixels(nullptr, 0, image));
        EXPECT_EQ(overlay_->GetLastErrorCode(), kErrNoImageData);
    }
    EXPECT_FALSE(overlay_->EndDraw());  // nothing was left open
}

// During a pass the image given to BeginDraw is the target, and the image argument of a surface
// item does not redirect it. Forcing GDI matters here, since a filled rectangle on 24-bit BGR
// would otherwise be written directly.
TEST_F(OverlayTest, SurfaceItemsOfAPassLandOnItsImageWhateverTheyName) {
    overlay_->SetForceGdi(true);
    auto a = MakeBgr(20, 10), b = MakeBgr(20, 10);
    ASSERT_TRUE(overlay_->BeginDraw(a.get()));
    EXPECT_TRUE(overlay_->DrawFilledRect(2, 2, 6, 6, b.get()));
    EXPECT_EQ(BgrAt(*a, 3, 3), kGroundBgr);  // not before the pass ends
    ASSERT_TRUE(overlay_->EndDraw());
    EXPECT_EQ(BgrAt(*a, 3, 3), 0xFFFFFFu);
    // ChangedRect gives an all-zero rectangle when no pixel differs from the ground, so b was left
    // alone.
    EXPECT_EQ(ChangedRect(*b, 3), (RECT{0, 0, 0, 0}));
}

// The order of calls is not the order of layers: direct items go into the image at once, surface
// items wait for EndDraw and so end up on top.
TEST_F(OverlayTest, DirectItemsAreWrittenAtOnceAndSurfaceItemsLieOverThem) {
    auto image = MakeBgr(20, 10);
    ASSERT_TRUE(overlay_->BeginDraw(image.get()));
    overlay_->SetOverlayColor(kRed);
    // Single pixels go through the surface even when GDI is not forced. The temporary array lives
    // until the call returns.
    ASSERT_TRUE(overlay_->DrawPixels(std::array{POINT{4, 4}}.data(), 1, image.get()));  // surface
    overlay_->SetOverlayColor(0x00FF0000);                                              // blue
    ASSERT_TRUE(overlay_->DrawFilledRect(0, 0, 10, 10, image.get()));                   // direct
    // The red pixel was drawn first, yet the image shows blue here, because the surface has not
    // been merged.
    EXPECT_EQ(BgrAt(*image, 4, 4), 0x0000FFu);
    ASSERT_TRUE(overlay_->EndDraw());
    EXPECT_EQ(BgrAt(*image, 4, 4), 0xFF0000u);  // the surface pixel, merged last
    EXPECT_EQ(BgrAt(*image, 5, 5), 0x0000FFu);
}

TEST_F(OverlayTest, DestroyingTheOverlayDuringAPassMergesNothing) {
    overlay_->SetForceGdi(true);
    auto image = MakeBgr(20, 10);
    ASSERT_TRUE(overlay_->BeginDraw(image.get()));
    ASSERT_TRUE(overlay_->DrawFilledRect(0, 0, 20, 10, image.get()));
    // The pass is still open. Merging belongs to EndDraw, and destruction must not do it instead,
    // so the image keeps its ground.
    overlay_.reset();
    EXPECT_EQ(ChangedRect(*image, 3), (RECT{0, 0, 0, 0}));
}

TEST_F(OverlayTest, OpacityZeroAndTheKeyColourChangeNoPixel) {
    overlay_->SetForceGdi(true);
    auto image = MakeBgr(30, 20);
    // Out-of-range opacities are clamped to 0 and 100, not refused. Drawing at 0 still reports
    // success.
    overlay_->SetOpacity(-5);
    EXPECT_EQ(overlay_->GetOpacity(), 0);
    EXPECT_TRUE(overlay_->DrawFilledRect(0, 0, 30, 20, image.get()));
    EXPECT_TRUE(overlay_->DrawText(L"Text", 1, 1, image.get(), nullptr));
    overlay_->SetOpacity(250);
    EXPECT_EQ(overlay_->GetOpacity(), 100);
    // Opacity is back at 100, so from here the key colour alone keeps the image unchanged: surface
    // pixels of that colour count as not drawn.
    overlay_->SetOverlayColor(CQuorinImageOverlay::kKeyColour);
    EXPECT_TRUE(overlay_->DrawFilledRect(0, 0, 30, 20, image.get()));
    EXPECT_TRUE(overlay_->DrawLine(0, 0, 29, 19, image.get()));
    EXPECT_EQ(ChangedRect(*image, 3), (RECT{0, 0, 0, 0}));
}

TEST_F(OverlayTest, HalfOpacityMeetsTheImageHalfway) {
    overlay_->SetForceGdi(true);
    overlay_->SetOpacity(50);
    auto image = MakeBgr(10, 10);
    // Without an open pass the item begins and ends its own, so the image can be read as soon as
    // the call returns.
    ASSERT_TRUE(overlay_->DrawFilledRect(0, 0, 10, 10, image.get()));
    EXPECT_EQ(BgrAt(*image, 5, 5), 0xB0B0B0u);  // (0xFF + 0x60 + 1) / 2
}

// "ForceUseGDI" is read when the overlay is made: a DWORD other than 0 sends a Mono8 line
// through the surface and its 8-bit merge, which gives the direct path's pixels.
TEST_F(OverlayTest, ForceUseGdiFromTheRegistrySendsShapesThroughTheSurface) {
    // The reference image is drawn by the direct path, with the overlay as the fixture made it.
    auto direct = MakeImage(40, 30, kFormatMono, 8, 8);
    ASSERT_TRUE(overlay_->BeginDraw(direct.get()));
    ASSERT_TRUE(overlay_->DrawLine(3, 4, 30, 25, direct.get()));
    EXPECT_TRUE(overlay_->DirtyRects().empty());  // nothing for the pass to merge
    ASSERT_TRUE(overlay_->EndDraw());
    // 7 is there to show that the value is tested against 0 and not against 1.
    for (const auto& [value, forced] : {std::pair{1u, true}, {7u, true}, {0u, false}}) {
        MakeOverlay(value);
        auto image = MakeImage(40, 30, kFormatMono, 8, 8);
        ASSERT_TRUE(overlay_->BeginDraw(image.get()));
        ASSERT_TRUE(overlay_->DrawLine(3, 4, 30, 25, image.get()));
        // The dirty list tells the two paths apart while the pass is open: a surface item records
        // a rectangle, a direct item records none.
        EXPECT_EQ(overlay_->DirtyRects().size(), forced ? 1u : 0u) << value;
        ASSERT_TRUE(overlay_->EndDraw());
        // At one byte a pixel, 40 * 30 bytes cover the whole frame, so the path taken must not
        // show in any pixel.
        EXPECT_EQ(std::memcmp(image->Pixels(), direct->Pixels(), 40 * 30), 0) << value;
    }
    // Another type of value is not read.
    ASSERT_TRUE(
        platform::Registry::CurrentUser().SetString(L"Software\\Tessal", L"ForceUseGDI", L"1"));
    // The value is read at construction, so the string has no chance to be seen until a new
    // overlay is made.
    MakeOverlay();
    auto image = MakeImage(40, 30, kFormatMono, 8, 8);
    ASSERT_TRUE(overlay_->BeginDraw(image.get()));
    overlay_->DrawLine(3, 4, 30, 25, image.get());
    EXPECT_TRUE(overlay_->DirtyRects().empty());
    overlay_->EndDraw();
}

// GDI is not forced here; the sample depth by itself rules out the direct path.
TEST_F(OverlayTest, SixteenBitMonoAlwaysTakesTheSurface) {
    auto image = MakeImage(20, 10, kFormatMono, 16, 12);
    ASSERT_TRUE(overlay_->DrawFilledRect(2, 2, 4, 4, image.get()));
    // The index is row * width + column, here pixel (2, 2). White is scaled to the significant
    // bits: 255 becomes 4095, not 65535.
    EXPECT_EQ(image->Sample16(20 * 2 + 2), 4095);  // white at 12 significant bits
    // The right and bottom edges are left out, so (4, 4) keeps the ground. The ground is a byte
    // fill, and two bytes of 0x60 read as one sample make 0x6060, which is kGround * 0x101.
    EXPECT_EQ(image->Sample16(20 * 4 + 4), kGround * 0x101);
}

// The surface path and the direct path draw the same pixels (the filled ellipse aside, whose
// surface outline is black): BGR 24-bit drawn both ways at opacity 100.
TEST_F(OverlayTest, BothPathsDrawTheSameShapes) {
    // Each run starts from a new overlay and applies the same settings, so the path is the one
    // difference between the two images.
    const auto drawAll = [this](bool force) {
        MakeOverlay();
        overlay_->SetForceGdi(force);
        overlay_->SetLineColor(0x00336699);
        overlay_->SetTextBackgroundColor(0x00102030);
        overlay_->SetLineThickness(3);
        overlay_->SetCrosshairThickness(2);
        auto image = MakeBgr(64, 48);
        const POINT zigzag[] = {{2, 40}, {12, 30}, {22, 44}, {40, 8}};
        CQuorinImage* i = image.get();
        overlay_->BeginDraw(i);
        overlay_->DrawLine(1, 2, 60, 30, i);
        overlay_->DrawFlatEndsLine(10, 10, 50, 20, 9, i);
        overlay_->DrawRoundEndsLine(8, 40, 30, 44, 4, i);
        overlay_->DrawArrow(60, 45, 30, 25, i);
        overlay_->DrawAngle(60, 40, 35, 40, 50, 10, true, i);
        // A negative size is included, so both paths have to treat it alike.
        overlay_->DrawCrosshair(20, 20, 6, -5, i);
        overlay_->DrawCircle(45, 24, 10, i);
        overlay_->DrawEllipse(5, 5, 25, 15, i);
        overlay_->DrawRect(30, 30, 62, 46, i);
        overlay_->DrawFilledRect(50, 2, 60, 8, i);
        overlay_->DrawPolyline(zigzag, 4, i);
        overlay_->EndDraw();
        return image;
    };
    const auto direct = drawAll(false), surface = drawAll(true);
    // Two blank images would be equal as well. Requiring over 1000 of the 9216 bytes to differ
    // from the ground makes sure that the shapes were really drawn.
    EXPECT_GT(std::count_if(direct->Pixels(), direct->Pixels() + 64 * 48 * 3,
                            [](std::uint8_t b) { return b != kGround; }),
              1000);
    for (std::uint32_t y = 0; y < 48; ++y) {
        for (std::uint32_t x = 0; x < 64; ++x)
            ASSERT_EQ(BgrAt(*surface, x, y), BgrAt(*direct, x, y)) << x << ", " << y;
    }
}

// A format code, a significant depth and whether the direct drawer takes the pair.
struct FormatRule {
    std::int32_t format, realBitDepth;
    bool accepted;
};
// Format and depth are both needed: 200, for example, is listed at 8 and at 16 bits, and test
// names within a suite must be unique.
std::string NameOf(const FormatRule& r) {
    return "Format" + std::to_string(r.format) + "Real" + std::to_string(r.realBitDepth);
}
void PrintTo(const FormatRule& r, std::ostream* out) {
    *out << NameOf(r);
}

class DirectFormats : public testing::TestWithParam<FormatRule> {};

TEST_P(DirectFormats, AcceptsTheEightFormatsAtTheirDepth) {
    const FormatRule& r = GetParam();
    // The static query and a real drawing call are checked against the same rule, so the two
    // cannot drift apart.
    EXPECT_EQ(CQuorinImageDraw::IsFormatSupported(r.format, r.realBitDepth), r.accepted);
    // Doubling the bits gives each frame room for 16-bit samples. A refusal is then about the
    // format or depth, kErrFeatureUnsupported, and not about a short buffer, which gives
    // kErrNoImageData.
    const std::uint32_t bits = r.format == kFormatBgrx ? 32 : 24;
    auto image = MakeImage(8, 4, static_cast<std::uint32_t>(r.format), bits * 2,
                           static_cast<std::uint32_t>(r.realBitDepth));
    CQuorinImageDraw draw;
    draw.SetErrorReporting(false, false, false);
    EXPECT_EQ(draw.DrawLine(0, 0, 7, 3, image.get()), r.accepted);
    EXPECT_EQ(draw.GetLastErrorCode(), r.accepted ? kErrSuccess : kErrFeatureUnsupported);
}

// Depth decides as much as format: 100, 200 and 400 pass at 8 bits and fail at 16, while 600 and
// 700 pass at 16 and fail at 8.
INSTANTIATE_TEST_SUITE_P(Rules, DirectFormats,
                         testing::Values(FormatRule{100, 8, true}, FormatRule{101, 8, true},
                                         FormatRule{200, 8, true}, FormatRule{400, 8, true},
                                         FormatRule{500, 8, true}, FormatRule{900, 8, true},
                                         FormatRule{600, 16, true}, FormatRule{700, 16, true},
                                         FormatRule{200, 16, false}, FormatRule{400, 16, false},
                                         FormatRule{700, 8, false}, FormatRule{600, 8, false},
                                         FormatRule{100, 16, false}, FormatRule{300, 8, false},
                                         FormatRule{800, 8, false}, FormatRule{905, 8, false}),
                         [](const auto& info) { return NameOf(info.param); });

TEST(ImageDraw, RefusesImagesWithoutAWholeFrameOfTheLayout) {
    CQuorinImageDraw draw;
    draw.SetErrorReporting(false, false, false);
    auto image = MakeImage(8, 4, kFormatBgr, 24, 8);
    // The size field, 96, still fits the buffer. The rows do not: 4000 of 24 bytes need 96000, so
    // the drawer has to work from the dimensions and not trust the stated size.
    image->SetImageInfo(8, 4000, 24, 8, 96, kFormatBgr);  // claims more rows than it holds
    EXPECT_FALSE(draw.DrawFilledRect(RECT{0, 0, 8, 4000}, image.get()));
    EXPECT_EQ(draw.GetLastErrorCode(), kErrNoImageData);
    // A null image is answered with the same error code.
    EXPECT_FALSE(draw.DrawLine(0, 0, 1, 1, nullptr));
    EXPECT_EQ(draw.GetLastErrorCode(), kErrNoImageData);
}

TEST(ImageDraw, FormatNineHundredIsDrawnInItsUyvLayout) {
    CQuorinImageDraw draw;
    draw.SetOverlayColor(0x000000FF);  // red: Y 82, U 90, V 240
    auto image = MakeImage(4, 2, kFormatUvy444, 24, 8);
    // Right and bottom are exclusive, so this rectangle is the single pixel (0, 0).
    ASSERT_TRUE(draw.DrawFilledRect(RECT{0, 0, 1, 1}, image.get()));
    // The bytes lie in the order U, Y, V, so the luma value 82 is in the middle.
    EXPECT_EQ(image->Pixels()[0], 90);
    EXPECT_EQ(image->Pixels()[1], 82);
    EXPECT_EQ(image->Pixels()[2], 240);
}

TEST_F(OverlayTest, ConstructionHandsTheTextSettingsToTheDirectDrawer) {
    // This is a reference to the live settings, so the checks after the setters see later changes
    // without fetching them again.
    const auto& text = overlay_->DirectDrawer().Drawer().GetTextSettings();
    EXPECT_EQ(text.points, 10);
    EXPECT_EQ(text.horizontalAlign, -1);
    EXPECT_EQ(text.verticalAlign, -1);
    EXPECT_EQ(text.face, L"Terminal");
    EXPECT_FALSE(text.bold);
    // A size of 7 does not reach the direct drawer, which stays at 10 points, whereas the
    // alignment set next does arrive.
    overlay_->SetTextSize(7);
    overlay_->SetTextAlign(0, 1);
    EXPECT_EQ(text.points, 10);
    EXPECT_EQ(text.verticalAlign, 1);
}

}  // namespace
