// The look-up-table engine: when the table is rebuilt, the registered files, the save file,
// in-place conversions, the output buffer and the per-format refusals.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "colour_images.h"
#include "imaging/ImageConverter.h"
#include "imaging/ImageLutProcessing.h"
#include "pixmorph/IppLutManager.h"
#include "platform/Text.h"
#include "platform/testing/CaseNames.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/Codes.h"

namespace {

using testing_support::PrintTo;

using colour_testing::OwnedImage;

// Each test gets a new engine and a 6 x 4 source. An 18-byte row carries no padding (the frame is
// 72 bytes), so i % 3 is the channel all the way through: blue 40, green 41, red 42. That is why
// 40 stands for "unchanged" and 215 (255 - 40) for "inverted" in the checks below.
class LutProcessing : public testing::Test {
  protected:
    void SetUp() override {
        // Many tests provoke errors on purpose and read them back through GetLastErrorCode.
        lut_.SetErrorReporting(false, false, false);
        bgr_.FillBytes([](std::uint32_t i) { return 40 + i % 3; });
    }
    std::wstring WriteFile(const std::wstring& name, const std::string& text) {
        const std::wstring path = dir_.File(name);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a test hands the path to the engine.
        std::ofstream(platform::WideToUtf8(path)) << text;
        return path;
    }
    // A 1D text file that inverts 8-bit values.
    std::wstring InverseFile() {
        std::string text;
        // Line v of the file holds 255 - v, so an input of 40 looks up 215.
        for (int v = 0; v < 256; ++v)
            text += std::to_string(255 - v) + "\n";
        return WriteFile(L"inverse.lut", text);
    }
    // Passing inPlace as false asks for the result in the output image, so callers can read
    // output_ and still reuse the source. The answer that comes back in the flag is dropped; tests
    // that care about it call the Apply methods themselves.
    void ToBgr24(CQuorinImage& source, CQuorinImage& output, bool flip = false) {
        bool inPlace = false;
        lut_.ApplyToBGR24(&source, &output, flip, &inPlace);
    }

    // Declared before the engine, the directory is destroyed after it, so files registered from it
    // still exist while lut_ is alive.
    testing_support::TempDir dir_;
    CQuorinImageLutProcessing lut_;
    OwnedImage bgr_{6, 4, 24, 8, kFormatBgr};
    OwnedImage output_;
};

// Tables are built lazily: setters at most mark the table as stale, and the next conversion does
// the work. RebuildCount therefore has to be read after a conversion, not after a setter.
TEST_F(LutProcessing, TableIsRebuiltOnlyWhenASettingOrTheGeometryChanges) {
    EXPECT_FALSE(lut_.Is3DLutMode());
    ToBgr24(bgr_, output_);
    EXPECT_EQ(lut_.RebuildCount(), 1);
    ToBgr24(bgr_, output_);
    EXPECT_EQ(lut_.RebuildCount(), 1);

    lut_.SetWhiteBalanceAlgorithm(0);  // the value it has
    // Neither storing the value already held nor moving the region marks the table, so the count
    // stays at 1.
    lut_.SetWhiteBalanceRoi(10, 10, 50, 50);
    ToBgr24(bgr_, output_);
    EXPECT_EQ(lut_.RebuildCount(), 1);

    lut_.SetWhiteBalanceAlgorithm(1);
    ToBgr24(bgr_, output_);
    EXPECT_EQ(lut_.RebuildCount(), 2);

    // Size and channel order match bgr_; the sample depth alone differs, and that is enough for a
    // third build.
    OwnedImage deep(6, 4, 48, 12, kFormatBgr);
    ToBgr24(deep, output_);
    EXPECT_EQ(lut_.RebuildCount(), 3);
    lut_.SetColorBalance(5, 0, 0);
    ToBgr24(deep, output_);
    EXPECT_EQ(lut_.RebuildCount(), 4);
    lut_.SetLutMode(true);  // marks nothing changed
    ToBgr24(deep, output_);
    EXPECT_EQ(lut_.RebuildCount(), 4);
}

// Red comes down from 200 to the 100 of the other two channels; blue and green are not raised to
// meet it.
TEST_F(LutProcessing, WhiteBalanceEqualisesTheChannels) {
    bgr_.FillBytes([](std::uint32_t i) { return i % 3 == 2 ? 200 : 100; });  // too red
    lut_.EnableWhiteBalance(true);
    ToBgr24(bgr_, output_);
    EXPECT_EQ(output_.Pixels()[0], 100);
    EXPECT_EQ(output_.Pixels()[1], 100);
    EXPECT_EQ(output_.Pixels()[2], 100);
}

TEST_F(LutProcessing, ColourBalanceAndCdlShapeTheTable) {
    // The parameters run red, green, blue while pixel bytes run blue, green, red, so slope[2]
    // shows up in byte 0.
    const double slope[3] = {1, 1, 2}, offset[3] = {0, 0.1, 0}, power[3] = {1, 1, 1};
    ASSERT_TRUE(lut_.SetASCColorMapParam(slope, offset, power));
    bgr_.FillBytes([](std::uint32_t) { return 50; });
    ToBgr24(bgr_, output_);
    EXPECT_EQ(output_.Pixels()[0], 100);  // blue doubled
    // 50 + 0.1 * 255 is 75.5, which rounds up to 76.
    EXPECT_EQ(output_.Pixels()[1], 76);   // green raised by a tenth of the range
    EXPECT_EQ(output_.Pixels()[2], 50);

    // The reset does not mark the table as stale, so the next conversion still doubles blue to
    // 100. SetColorBalance marks it, and the rebuild that follows gives the plain 50.
    lut_.ResetASCColorMapParam();  // takes effect at the next rebuild
    ToBgr24(bgr_, output_);
    EXPECT_EQ(output_.Pixels()[0], 100);
    lut_.SetColorBalance(0, 0, 0);
    ToBgr24(bgr_, output_);
    EXPECT_EQ(output_.Pixels()[0], 50);
}

// The flag is both request and answer: it goes in as true and comes back telling whether the
// source itself was changed.
TEST_F(LutProcessing, InPlaceOnlyWithoutFlip) {
    lut_.SetPreDefinedLut(0);
    bool inPlace = true;
    lut_.ApplyToBGR24(&bgr_, &output_, false, &inPlace);
    EXPECT_TRUE(inPlace);
    EXPECT_EQ(bgr_.Pixels()[0], 215);
    // The output never got a buffer, so nothing was written beside the source.
    EXPECT_EQ(output_.GetImageData()->plane0, nullptr);

    // Flipping cannot be done within the source, so the flag comes back false and output_ is
    // filled. The source already holds 215 from the first call, and a second inversion gives 255 -
    // 215 = 40. All rows are alike, so the flip does not affect the value checked.
    lut_.ApplyToBGR24(&bgr_, &output_, true, &inPlace);
    EXPECT_FALSE(inPlace);
    EXPECT_EQ(output_.Pixels()[0], 40);  // back through the inverse
    EXPECT_EQ(lut_.GetLastErrorCode(), 0);
}

TEST_F(LutProcessing, SmallOutputBufferIsReplacedEvenWithoutReallocate) {
    // A 2 x 2 mono frame is 4 bytes, where the result needs 6 * 4 * 3 = 72.
    output_.Allocate(2, 2, 8, 8, kFormatMono);  // far smaller than 6 x 4 BGR
    lut_.SetReallocate(false);
    ToBgr24(bgr_, output_);
    EXPECT_EQ(lut_.GetLastErrorCode(), 0);
    EXPECT_GE(output_.BufferCapacity(), 6u * 4 * 3);
    // The description has to change along with the buffer: nothing of the old mono layout may
    // remain.
    EXPECT_EQ(output_.Info(), (ImageInfo{6, 4, 24, 8, 72, kFormatBgr}));
}

// One row of the refusal table. The method is held as a member pointer, so a single test body can
// drive conversions to different targets.
struct RefusedCase {
    const char* name;
    bool threeD;
    // The format comes first here but last in the OwnedImage constructor; the test body reorders
    // them.
    std::uint32_t format, bitDepth, realBitDepth;
    void (CQuorinImageLutProcessing::*apply)(CQuorinImage*, CQuorinImage*, bool, bool*);
};

class LutRefusals : public LutProcessing, public testing::WithParamInterface<RefusedCase> {};

// Each combination must end in error 15, with an otherwise valid frame, so that the format, the
// depth or the mode is what causes the refusal.
TEST_P(LutRefusals, GiveUnsupportedConversion) {
    const RefusedCase& c = GetParam();
    lut_.SetLutMode(c.threeD);
    OwnedImage source(4, 2, c.bitDepth, c.realBitDepth, c.format);
    bool inPlace = false;
    (lut_.*c.apply)(&source, &output_, false, &inPlace);
    EXPECT_EQ(lut_.GetLastErrorCode(), 15);
}

using Processing = CQuorinImageLutProcessing;
// Mono is refused here because of the 3D mode; the same layout converts in 1D mode in other tests.
// The 16-bit planar source is listed in both modes, as its refusal does not depend on the mode.
// Bgr24To48 has an 8-bit source for a deep target, while a 48-bit source is accepted there.
INSTANTIATE_TEST_SUITE_P(
    Cases, LutRefusals,
    testing::Values(
        RefusedCase{"Bayer16BigEndianToBgr24", false, kFormatMonoBayerBE, 16, 12,
                    &Processing::ApplyToBGR24},
        RefusedCase{"MonoIn3D", true, kFormatMono, 8, 8, &Processing::ApplyToBGR24},
        RefusedCase{"Mono16In3D", true, kFormatMono, 16, 12, &Processing::ApplyToMono16},
        RefusedCase{"Planar16BitToBgrx", false, kFormatBgrPlanar, 48, 16, &Processing::ApplyToBGRx},
        RefusedCase{"Planar16BitToBgrx3D", true, kFormatBgrPlanar, 48, 16,
                    &Processing::ApplyToBGRx},
        RefusedCase{"Yuv420", false, kFormatYuv420Planar, 12, 8, &Processing::ApplyToBGR24},
        RefusedCase{"Bgr24To48", false, kFormatBgr, 24, 8, &Processing::ApplyToBGR48}),
    testing_support::CaseName());

TEST_F(LutProcessing, SourceThatDoesNotHoldTheReadLayoutIsRefused) {
    // An 8-bit frame in a buffer of exactly its size: Mono16 would read two bytes a pixel.
    CQuorinImage exact;
    // 4 * 2 pixels at one byte each make 8 bytes; a Mono16 read would need 16 and run past the
    // block.
    exact.SetImageInfo(4, 2, 8, 8, 8, kFormatMono);
    ImageData data;
    data.plane0 = seqlib::AllocateImageBlock(8);
    // The second argument states the capacity, 8 bytes, so the engine can tell that the block ends
    // with the frame.
    exact.SetImageData(std::move(data), 8);
    bool inPlace = false;
    lut_.ApplyToMono16(&exact, &output_, false, &inPlace);
    EXPECT_EQ(lut_.GetLastErrorCode(), 15);
    // The same image passes as Mono8, which shows that the refusal above came from the size of the
    // read and not from the image as such.
    lut_.ApplyToMono8(&exact, &output_, false, &inPlace);
    EXPECT_EQ(lut_.GetLastErrorCode(), 0);
    exact.Release(true);
}

TEST_F(LutProcessing, BigEndianMonoToBgrxAndBgr24) {
    OwnedImage mono(2, 1, 16, 12, kFormatMonoBE);
    // The high byte comes first in memory. The 8-bit result keeps the top 8 of the 12 bits, 0xAB;
    // reading the bytes in little-endian order would give 0xC0 instead.
    mono.Pixels()[0] = 0xAB;  // big-endian 0xABC0: 12 bits at the top
    mono.Pixels()[1] = 0xC0;
    bool inPlace = false;
    lut_.ApplyToBGRx(&mono, &output_, false, &inPlace);
    EXPECT_EQ(output_.Pixels()[0], 0xAB);
    // The fourth byte of a BGRx pixel is filled with 0xFF, not left as it was.
    EXPECT_EQ(output_.Pixels()[3], 0xFF);
    lut_.ApplyToBGR24(&mono, &output_, false, &inPlace);
    EXPECT_EQ(output_.Pixels()[2], 0xAB);
}

TEST_F(LutProcessing, RegisteredFilesAreKeptOnceAndApplied) {
    const std::wstring path = InverseFile();
    ASSERT_TRUE(lut_.AddLutFile(path.c_str()));
    // Adding a path again succeeds without a second entry. Were the file applied twice, the
    // inversions would cancel and the check below would see 40 instead of 215.
    ASSERT_TRUE(lut_.AddLutFile(path.c_str()));
    ToBgr24(bgr_, output_);
    EXPECT_EQ(output_.Pixels()[0], 215);
    // Removing a path that was never added counts as success and leaves the registered file in
    // place.
    EXPECT_TRUE(lut_.RemoveLutFile(L"/not/registered.lut"));
    EXPECT_TRUE(lut_.RemoveLutFile(path.c_str()));  // one entry: now gone from the library too
    // The library is a single shared instance, so the entry is looked up there and not in lut_. A
    // null result shows that the removal reached it.
    EXPECT_EQ(CIppLutManager::GetInstance().ReadLutInfoU(path.c_str()), nullptr);
    ToBgr24(bgr_, output_);
    EXPECT_EQ(output_.Pixels()[0], 40);
}

TEST_F(LutProcessing, DamagedFilesAreRefused) {
    // The third line is not a number.
    const std::wstring damaged = WriteFile(L"bad.lut", "1\n2\nthree\n");
    EXPECT_FALSE(lut_.AddLutFile(damaged.c_str()));
    EXPECT_FALSE(lut_.AddLutFile(dir_.File(L"missing.cube").c_str()));
    lut_.SetLutFile(damaged.c_str());  // a broken LUT file leaves the table as it is
    ToBgr24(bgr_, output_);
    EXPECT_EQ(output_.Pixels()[0], 40);
}

TEST_F(LutProcessing, CubeFileIsAppliedInThreeDMode) {
    // Swaps red and blue.
    std::string cube = "LUT_3D_SIZE 2\n";
    // Red varies fastest, as the cube format requires. Each entry is written as b g r in the r g b
    // positions: the second line, for pure red input, reads "0 0 1", which is pure blue.
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r)
                cube +=
                    std::to_string(b) + " " + std::to_string(g) + " " + std::to_string(r) + "\n";
    const std::wstring path = WriteFile(L"swap.cube", cube);
    lut_.SetLutMode(true);
    ASSERT_TRUE(lut_.AddLutFile(path.c_str()));
    // With two grid points an axis, 0 and 255 fall exactly on corners of the cube, so no
    // interpolation blurs the result.
    bgr_.FillBytes([](std::uint32_t i) { return i % 3 == 0 ? 255 : 0; });  // blue
    ToBgr24(bgr_, output_);
    EXPECT_EQ(output_.Pixels()[0], 0);
    EXPECT_EQ(output_.Pixels()[2], 255);
}

TEST_F(LutProcessing, IdentityTablesKeepEveryValue) {
    // Taken as bytes, the multiples of 11 wrap at 256 but do not repeat within 72 steps, so 72
    // different values are tested.
    bgr_.FillBytes([](std::uint32_t i) { return i * 11; });
    for (const bool threeD : {false, true}) {
        lut_.SetLutMode(threeD);
        // Switching the mode marks nothing as changed, so a recalculation is requested before each
        // conversion.
        lut_.RecalculateWhiteBalance();
        ToBgr24(bgr_, output_);
        // The 1D table must be exact; interpolation in the cube may be one step off.
        for (std::uint32_t i = 0; i < bgr_.Info().imageSize; ++i)
            ASSERT_NEAR(output_.Pixels()[i], bgr_.Pixels()[i], threeD ? 1 : 0) << i;
    }
}

TEST_F(LutProcessing, DeepSourcesKeepTheirSignificantBits) {
    OwnedImage deep(2, 1, 48, 12, kFormatBgr);
    // The samples are 0, 800 and so on up to 4000, all below the 12-bit limit of 4096.
    for (std::size_t i = 0; i < 6; ++i)
        deep.SetSample16(i, static_cast<std::uint16_t>(i * 800));
    lut_.SetPreDefinedLut(0);
    bool inPlace = false;
    lut_.ApplyToBGR48(&deep, &output_, false, &inPlace);
    // The output stays at 12 significant bits; two pixels of six bytes give the size of 12.
    ASSERT_EQ(output_.Info(), (ImageInfo{2, 1, 48, 12, 12, kFormatBgr}));
    // The inversion is against 4095, not 65535: the last sample, 4000, becomes 95.
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(output_.Sample16(i), 4095 - i * 800, 1) << i;
}

TEST_F(LutProcessing, SaveFileKeepsTheTableForAnotherObject) {
    const std::wstring save = dir_.File(L"saved.lut");
    // A path of 260 characters is refused before its terminator is even counted.
    EXPECT_FALSE(lut_.SetLutSaveFile(std::wstring(260, L'a').c_str(), false));
    ASSERT_TRUE(lut_.SetLutSaveFile(save.c_str(), false));
    lut_.SetPreDefinedLut(0);
    // The conversion builds the inverse table, which has to be in the save file before the second
    // object loads it.
    ToBgr24(bgr_, output_);

    CQuorinImageLutProcessing other;
    other.SetErrorReporting(false, false, false);
    // With true the file must already exist; with false, as above, a path to a new file is
    // accepted.
    EXPECT_FALSE(other.SetLutSaveFile(dir_.File(L"none.lut").c_str(), true));
    ASSERT_TRUE(other.SetLutSaveFile(save.c_str(), true));
    bool inPlace = false;
    other.ApplyToBGR24(&bgr_, &output_, false, &inPlace);
    // No predefined table was chosen on this object, so 215 can come only from the loaded file.
    // One step of difference is allowed.
    EXPECT_NEAR(output_.Pixels()[0], 215, 1);
}

TEST_F(LutProcessing, ExportedColourLutLoadsIntoTheConverter) {
    lut_.SetPreDefinedLut(0);
    // Choosing the inverse does not build it; the conversion does, and the export then writes that
    // table.
    ToBgr24(bgr_, output_);
    const std::wstring path = dir_.File(L"export.lut");
    ASSERT_TRUE(lut_.ExportColorLut(path.c_str()));
    CQuorinImageConverter converter;
    converter.SetErrorReporting(false, false, false);
    EXPECT_TRUE(converter.LoadLUTFrom(path.c_str()));
    lut_.SetLutMode(true);
    // A cube has no 1D colour table to export, so the same path is refused after the switch to 3D.
    EXPECT_FALSE(lut_.ExportColorLut(path.c_str()));
}

TEST_F(LutProcessing, LibraryListsAndTables) {
    ASSERT_GT(Processing::GetPreDefinedLutCount(), 0);
    wchar_t name[260] = {};
    ASSERT_TRUE(Processing::GetPreDefinedLut(0, name));
    // Index 0 is the inverse, which the other tests rely on when they call SetPreDefinedLut(0).
    EXPECT_EQ(std::wstring(name), L"Inverse");
    // The count itself is the first index past the end.
    EXPECT_FALSE(Processing::GetPreDefinedLut(Processing::GetPreDefinedLutCount(), name));
    wchar_t format[260], extension[260];
    ASSERT_EQ(Processing::Get3DFileFormatCount(), 1);
    ASSERT_TRUE(Processing::Get3DFileFormatInfo(0, format, extension));
    EXPECT_EQ(std::wstring(extension), L"cube");
    EXPECT_FALSE(Processing::Get1DFileFormatInfo(1, format, extension));

    lut_.SetPreDefinedLut(0);
    ToBgr24(bgr_, output_);
    std::uint16_t b[256], g[256], r[256];
    // Eight bits need 256 entries in each array, and the arrays are passed blue first.
    ASSERT_TRUE(lut_.Get1DLut(8, false, b, g, r));
    EXPECT_EQ(b[0], 255);
    EXPECT_EQ(r[255], 0);
    EXPECT_NE(lut_.Get1DLutManager(), nullptr);
    // Both the table and its manager belong to the 1D mode and are withheld in 3D mode.
    lut_.SetLutMode(true);
    EXPECT_FALSE(lut_.Get1DLut(8, false, b, g, r));
    EXPECT_EQ(lut_.Get1DLutManager(), nullptr);
}

TEST_F(LutProcessing, PseudoColourAndClipLevelReachTheConverter) {
    OwnedImage mono(2, 1, 8, 8, kFormatMono);
    mono.Pixels()[0] = 0;
    mono.Pixels()[1] = 255;
    lut_.SetMonoPseudoColorMode(0);  // rainbow: blue to red
    ToBgr24(mono, output_);
    EXPECT_EQ(output_.Pixels()[0], 255);
    EXPECT_EQ(output_.Pixels()[2], 0);
    // Byte 5 is the red of the second pixel, whose value 255 maps to the red end.
    EXPECT_EQ(output_.Pixels()[5], 255);
    // -1 turns the pseudo colour off; otherwise the clip level would be seen through the rainbow.
    lut_.SetMonoPseudoColorMode(-1);
    lut_.SetImageClipLevel(100);  // 100 and above: white
    mono.Pixels()[0] = 50;
    ToBgr24(mono, output_);
    // 50 * 255 / 100 is 127.5, cut down to 127. The second pixel still holds 255, above the level,
    // and turns white.
    EXPECT_EQ(output_.Pixels()[0], 127);  // 50 of 100 is half of 255
    EXPECT_EQ(output_.Pixels()[3], 255);
}

}  // namespace
