// The camera vendors' decoders loaded by name, through the test stand-ins in fake_decoders/.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "imaging/ImageConverter.h"
#include "platform/DynamicLibrary.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/Codes.h"

namespace {

constexpr std::uint32_t kW = 6, kH = 2;
constexpr std::uint32_t kFailingWidth = 13;  // the stand-ins fail frames of this width

class CameraDecoders : public testing::Test {
  protected:
    void TearDown() override {
        source_.Release(true);
        destination_.Release(true);
    }
    void MakeSource(std::uint32_t format, std::uint32_t width = kW) {
        ASSERT_TRUE(source_.Allocate(width, kH, 8, 8, format));
        // Pixel i holds 10 * i: 0 to 110 in the 6 by 2 frame and at most 250 in the failing 13 by
        // 2 one, so no value wraps in a byte.
        for (std::uint32_t i = 0; i < width * kH; ++i)
            source_.GetImageData()->plane0[i] = 10 * i;
        source_.SetTimestamp(77, 1, 2);
    }
    const std::uint8_t* Out() const { return destination_.GetImageData()->plane0; }

    CQuorinImage source_, destination_;
};

TEST_F(CameraDecoders, WithoutTheLibrariesRateFramesFailAfterTheDestinationIsDescribed) {
    CQuorinImageConverter converter;
    for (std::uint32_t format :
         {kFormatPhotonFocusDoubleRateMono, kFormatPhotonFocusDoubleRateBayer,
          kFormatPhotonFocusQuadRateMono, kFormatPhotonFocusQuadRateBayer}) {
        MakeSource(format);
        EXPECT_FALSE(converter.ConvertToBGR24(source_, destination_, false)) << format;
        EXPECT_EQ(converter.GetLastErrorCode(), kErrUnsupportedConversion);
        // The destination already has its size, format and timestamp when decoding fails: 6 * 2 *
        // 3 = 36 bytes of BGR.
        EXPECT_EQ(*destination_.GetImageInfo(),
                  (ImageInfo{kW, kH, 24, 8, kW * kH * 3, kFormatBgr}));
        EXPECT_EQ(destination_.GetImageData()->timestamp.seconds, 77);
        EXPECT_FALSE(converter.ConvertToMono8(source_, destination_, false));
    }
}

TEST_F(CameraDecoders, WithoutTheFrameGrabberLibraryJpegFramesSucceedAndTheFailureIsLogged) {
    // The capture starts before the converter exists, so a message from its construction or from
    // either conversion is caught; the two conversions together leave just one line.
    testing_support::DebugCapture log;
    CQuorinImageConverter converter;
    MakeSource(kFormatJpegEuresys);
    EXPECT_TRUE(converter.ConvertToBGRx(source_, destination_));
    EXPECT_TRUE(converter.ConvertToBGR24(source_, destination_, true));
    EXPECT_EQ(log.Joined(), L"Quorin: Euresys JPEG Decompress DLL Load Failed\n");
}

TEST(DynamicLibrary, NeverLooksInTheCurrentDirectory) {
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(FAKE_DECODER_DIR);
    // EXPECT instead of ASSERT lets the test go on to restore the working folder, which the whole
    // process shares.
    EXPECT_EQ(platform::DynamicLibrary::Load("pfQuadRate.DLL"), nullptr);
    std::filesystem::current_path(previous);
    EXPECT_EQ(platform::DynamicLibrary::FileName("pfQuadRate.DLL"), "libpfQuadRate.so");
    EXPECT_EQ(platform::DynamicLibrary::Load("../fake_decoders/pfQuadRate.DLL"), nullptr);
}

TEST(DynamicLibrary, RemembersALibraryThatWasNotFound) {
    // A library that appears in the program's folder after a failed search is not picked up.
    const auto own = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    const auto late = own / "libLateDecoder.so";
    EXPECT_EQ(platform::DynamicLibrary::Load("LateDecoder.DLL"), nullptr);
    std::filesystem::copy_file(std::filesystem::path(FAKE_DECODER_DIR) / "libpfQuadRate.so", late,
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(platform::DynamicLibrary::Load("LateDecoder.DLL"), nullptr);
    platform::AddLibrarySearchFolder(FAKE_DECODER_DIR);  // forgets the failure
    const auto* found = platform::DynamicLibrary::Load("LateDecoder.DLL");
    EXPECT_NE(found, nullptr);
    // A library that was found is remembered as well: the second call returns the same object.
    EXPECT_EQ(platform::DynamicLibrary::Load("LateDecoder.DLL"), found);
    // A copy left behind could be found by the first Load of the next run, which expects nothing.
    std::filesystem::remove(late);
}

class WithFakeDecoders : public CameraDecoders {
  protected:
    static void SetUpTestSuite() { platform::AddLibrarySearchFolder(FAKE_DECODER_DIR); }
    CQuorinImageConverter converter_;
};

TEST_F(WithFakeDecoders, RateFramesAreDecodedThenConvertedAsGrey) {
    // The stand-ins add 1 (double rate), 2 (double rate colour) and 3 (quad rate).
    const std::pair<std::uint32_t, int> formats[] = {{kFormatPhotonFocusDoubleRateMono, 1},
                                                     {kFormatPhotonFocusDoubleRateBayer, 2},
                                                     {kFormatPhotonFocusQuadRateMono, 3},
                                                     {kFormatPhotonFocusQuadRateBayer, 3}};
    for (const auto& [format, added] : formats) {
        MakeSource(format);
        ASSERT_TRUE(converter_.ConvertToBGRx(source_, destination_)) << format;
        EXPECT_EQ(converter_.GetLastErrorCode(), 0);
        // Pixel 7 is the second one of the second row and holds 70. Blue and red both get 70 plus
        // the decoder's amount, as a grey result must.
        EXPECT_EQ(Out()[4 * 7], 70 + added);
        EXPECT_EQ(Out()[4 * 7 + 2], 70 + added);
        ASSERT_TRUE(converter_.ConvertToBGR24(source_, destination_, true));
        EXPECT_EQ(Out()[0], 10 * kW + added);  // the first row out is the last row in
        ASSERT_TRUE(converter_.ConvertToMono8(source_, destination_, false));
        EXPECT_EQ(Out()[1], 10 + added);
    }
}

TEST_F(WithFakeDecoders, ADecoderThatFailsGives15) {
    MakeSource(kFormatPhotonFocusDoubleRateMono, kFailingWidth);
    EXPECT_FALSE(converter_.ConvertToBGR24(source_, destination_, false));
    EXPECT_EQ(converter_.GetLastErrorCode(), kErrUnsupportedConversion);
    MakeSource(kFormatPhotonFocusQuadRateMono, kFailingWidth);
    EXPECT_FALSE(converter_.ConvertToMono8(source_, destination_, false));
    EXPECT_EQ(converter_.GetLastErrorCode(), kErrUnsupportedConversion);
}

TEST_F(WithFakeDecoders, FrameGrabberJpegInEachLayoutAndRowOrder) {
    // The stand-in makes each grey byte v into B v, G v + 1, R v + 2.
    MakeSource(kFormatJpegEuresys);
    ASSERT_TRUE(converter_.ConvertToBGR24(source_, destination_, false));
    // Red of pixel 1: 10 + 2.
    EXPECT_EQ(Out()[3 * 1 + 2], 12);
    ASSERT_TRUE(converter_.ConvertToBGR24(source_, destination_, true));
    EXPECT_EQ(Out()[0], 10 * kW);
    // Byte 19 is green of the last output row's first pixel. Flipped, that row is the source's
    // first, so the value is 0 + 1.
    EXPECT_EQ(Out()[3 * kW * (kH - 1) + 1], 1);
    ASSERT_TRUE(converter_.ConvertToBGRx(source_, destination_));
    EXPECT_EQ(Out()[4 * 2], 20);
    EXPECT_EQ(Out()[4 * 2 + 2], 22);
    EXPECT_EQ(Out()[4 * 2 + 3], 0xFF);
}

}  // namespace
