// The colour processing: which stages run for which switches and sources, the output formats
// they give, the in-place rule, the frame-skip rule and the Bayer settings.
#include <gtest/gtest.h>

#include "colour_images.h"
#include "imaging/ImageColorProcessing.h"
#include "imaging/YImageColorProcessing.h"
#include "platform/Registry.h"
#include "platform/testing/CaseNames.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/Codes.h"

namespace {

using testing_support::PrintTo;

using colour_testing::OwnedImage;

// Feeds small frames through the colour processing with chosen switches and checks the output's
// layout, some pixel values, the return value and the error code. A Bayer frame is demosaiced
// first, the look-up table works on that result, and the colour matrix comes after the table.
// ProcessEx may leave the table's result in the source and reports this through its flag, while
// Process writes to the output. Skipping frames by metadata depends on a registry value, so the
// fixture's temporary registry is built before the processing object and outlives it.
class ColourProcessing : public testing::Test {
  protected:
    void SetUp() override { processing_.SetErrorReporting(false, false, false); }

    // Item i gets type 100 + i and value i, apart from item 2, which gets `third`: five items with
    // a third of 4 hold 0, 1, 4, 3, 4.
    static void AddItems(CQuorinImage& image, int count, std::int32_t third) {
        for (int i = 0; i < count; ++i) {
            YMetadata item;
            item.SetType(100 + i);
            const std::int32_t value = i == 2 ? third : i;
            item.SetData(&value, sizeof value);
            image.AddMetadata(item);
        }
    }
    const ImageInfo& Out() const { return output_.Info(); }

    testing_support::TempRegistry registry_;
    CQuorinImageColorProcessing processing_;
    OwnedImage output_;
};

TEST_F(ColourProcessing, BayerFrameBecomesBgrWithItsTimestampAndMetadata) {
    OwnedImage raw(16, 8, 8, 8, kFormatMonoBayer);
    raw.FillBytes([](std::uint32_t i) { return i * 7; });
    raw.SetTimestamp(1234, 56, 78);
    AddItems(raw, 3, 9);
    processing_.EnableBayer(true);
    ASSERT_TRUE(processing_.Process(&raw, &output_));
    EXPECT_EQ(Out(), (ImageInfo{16, 8, 24, 8, 16 * 8 * 3, kFormatBgr}));
    EXPECT_EQ(output_.GetImageData()->timestamp, (FrameTimestamp{1234, 56, 78}));
    ASSERT_EQ(output_.GetMetadataCount(), 3);
    EXPECT_EQ(output_.GetMetadata(2)->Type(), 102);
    EXPECT_EQ(processing_.GetLastErrorCode(), 0);
}

// A Bayer source, the two switches that shape the output, and the ImageInfo that must result.
struct DemosaicCase {
    const char* name;
    std::uint32_t format, bitDepth, realBitDepth;
    bool keep16, output32;
    ImageInfo expected;
};

class ColourDemosaicFormats : public ColourProcessing,
                              public testing::WithParamInterface<DemosaicCase> {};

TEST_P(ColourDemosaicFormats, OutputFollowsTheSwitches) {
    const DemosaicCase& c = GetParam();
    OwnedImage raw(8, 4, c.bitDepth, c.realBitDepth, c.format);
    processing_.EnableBayer(true);
    processing_.EnableKeep16Bit(c.keep16);
    // The 32-bit switch outranks the 16-bit one: with both on, a 12-bit source comes out as BGRx
    // with 8 bits a channel.
    processing_.Enable32BitOutput(c.output32);
    ASSERT_TRUE(processing_.Process(&raw, &output_));
    EXPECT_EQ(Out(), c.expected);
}

// Sizes follow from 8 * 4 = 32 pixels: 192 bytes at 48 bits, 96 at 24 and 128 at 32. A frame kept
// deep carries the source's 12 or 10 significant bits along; the other outputs report 8.
const DemosaicCase kDemosaicCases[] = {
    {"Msb12Kept", kFormatMonoBayerLE, 16, 12, true, false, {8, 4, 48, 12, 8 * 4 * 6, kFormatBgr}},
    {"Msb12To8", kFormatMonoBayerLE, 16, 12, false, false, {8, 4, 24, 8, 8 * 4 * 3, kFormatBgr}},
    {"Mono10Kept", kFormatMonoBayer, 16, 10, true, false, {8, 4, 48, 10, 8 * 4 * 6, kFormatBgr}},
    {"Mono12ToBgrx", kFormatMonoBayer, 16, 12, true, true, {8, 4, 32, 8, 8 * 4 * 4, kFormatBgrx}},
    {"Mono8ToBgrx", kFormatMonoBayer, 8, 8, false, true, {8, 4, 32, 8, 8 * 4 * 4, kFormatBgrx}},
};

INSTANTIATE_TEST_SUITE_P(Switches, ColourDemosaicFormats, testing::ValuesIn(kDemosaicCases),
                         testing_support::CaseName());

TEST_F(ColourProcessing, RefusalsLeaveTheErrorCodeAsItWas) {
    OwnedImage bgr(4, 4, 24, 8, kFormatBgr);
    EXPECT_FALSE(processing_.Process(&bgr, &output_));  // no stage on
    // A call with no stage to run returns false without recording a code, so the 0 of a new object
    // is still there.
    EXPECT_EQ(processing_.GetLastErrorCode(), 0);
    processing_.EnableBayer(true);
    EXPECT_FALSE(processing_.Process(&bgr, &output_));
    // With only the Bayer stage on, a colour source is an error, not a frame to pass through.
    EXPECT_EQ(processing_.GetLastErrorCode(), 109);
    EXPECT_FALSE(processing_.Process(nullptr, &output_));
    EXPECT_EQ(processing_.GetLastErrorCode(), 6);
}

TEST_F(ColourProcessing, FrameTheDemosaicerRefusesIsAFailure) {
    OwnedImage line(8, 1, 8, 8, kFormatMonoBayer);  // a single row has no Bayer cell
    processing_.EnableBayer(true);
    EXPECT_FALSE(processing_.Process(&line, &output_));
    EXPECT_EQ(processing_.GetLastErrorCode(), 109);
}

TEST_F(ColourProcessing, BayerStageIsPassedOverForColourWhenTheMatrixRuns) {
    OwnedImage bgr(4, 2, 24, 8, kFormatBgr);
    bgr.FillBytes([](std::uint32_t i) { return i % 3 == 0 ? 200 : 0; });  // pure blue
    bgr.SetTimestamp(77, 1, 2);
    // With the Bayer stage alone a BGR source fails with 109. Here the matrix gives the call
    // something to do, so the Bayer stage is left out instead.
    processing_.EnableBayer(true);
    processing_.EnableColorMatrix(true);
    // Red takes blue's value, blue takes red's.
    processing_.SetColorMatrix(0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0);
    // The twelve numbers are three rows of four, for red, green and blue; the first three of a row
    // weight the source's red, green and blue. Blue 200 and red 0 therefore come out as blue 0 and
    // red 200.
    ASSERT_TRUE(processing_.Process(&bgr, &output_));
    EXPECT_EQ(Out(), (ImageInfo{4, 2, 24, 8, 24, kFormatBgr}));
    EXPECT_EQ(output_.Pixels()[0], 0);
    EXPECT_EQ(output_.Pixels()[2], 200);
    EXPECT_EQ(output_.GetImageData()->timestamp, (FrameTimestamp{77, 1, 2}));
}

TEST_F(ColourProcessing, SampleFactorShrinksTheOutputAndForcesAlgorithmZero) {
    OwnedImage raw(32, 16, 8, 8, kFormatMonoBayer);
    processing_.EnableBayer(true);
    processing_.SetBayerAlgorithm(1);
    processing_.SetSampleFactor(3);  // ignored
    EXPECT_EQ(processing_.GetSampleFactor(), 1);
    ASSERT_TRUE(processing_.Process(&raw, &output_));
    EXPECT_EQ(Out().width, 32u);

    processing_.SetSampleFactor(2);
    EXPECT_EQ(processing_.GetSampleFactor(), 2);
    EXPECT_EQ(processing_.GetBayerAlgorithm(), 1);  // the stored value, not the converter's
    ASSERT_TRUE(processing_.Process(&raw, &output_));
    // Factor 2 halves both sides: 32 by 16 becomes 16 by 8.
    EXPECT_EQ(Out().width, 16u);
    EXPECT_EQ(Out().height, 8u);
}

TEST_F(ColourProcessing, BayerPatternOutsideTheFourIsRefused) {
    // 3 is the highest pattern accepted; 4 and -1 are dropped and the stored value stays.
    processing_.SetBayerPattern(3);
    processing_.SetBayerPattern(4);
    processing_.SetBayerPattern(-1);
    EXPECT_EQ(processing_.GetBayerPattern(), 3);
}

TEST_F(ColourProcessing, BayerThenLutAppliesTheTableToTheDemosaicedFrame) {
    OwnedImage raw(8, 8, 8, 8, kFormatMonoBayer);  // all black
    processing_.EnableBayer(true);
    processing_.EnableLut(true);
    processing_.GetLutProcessing()->SetPreDefinedLut(0);  // inverse
    ASSERT_TRUE(processing_.Process(&raw, &output_));
    EXPECT_EQ(Out(), (ImageInfo{8, 8, 24, 8, 8 * 8 * 3, kFormatBgr}));
    // Demosaicing black gives 0, which the inverse table turns into 255. The raw frame stays
    // black, so the table was not written back into it.
    EXPECT_EQ(output_.Pixels()[0], 255);
    EXPECT_EQ(raw.Pixels()[0], 0);
}

TEST_F(ColourProcessing, LutOnlyInPlaceWritesIntoTheSource) {
    OwnedImage bgr(8, 2, 24, 8, kFormatBgr);
    bgr.FillBytes([](std::uint32_t) { return 10; });
    processing_.EnableLut(true);
    processing_.GetLutProcessing()->SetPreDefinedLut(0);
    bool inPlace = false;
    // With the table as the only stage, the result can stay in the source: 255 - 10 = 245. The
    // flag tells the caller which image to read, since the output has no buffer at all in this
    // case.
    ASSERT_TRUE(processing_.ProcessEx(&bgr, &output_, &inPlace));
    EXPECT_TRUE(inPlace);
    EXPECT_EQ(bgr.Pixels()[5], 245);
    EXPECT_EQ(output_.GetImageData()->plane0, nullptr);

    // Process never works in place.
    ASSERT_TRUE(processing_.Process(&bgr, &output_));
    // The source still holds 245 from the in-place run; inverting that puts 10 in the output.
    EXPECT_EQ(bgr.Pixels()[5], 245);
    EXPECT_EQ(output_.Pixels()[5], 10);
}

TEST_F(ColourProcessing, LutAndMatrixLeaveTheSourceAndItsTimestampAlone) {
    OwnedImage bgr(4, 4, 24, 8, kFormatBgr);
    bgr.FillBytes([](std::uint32_t) { return 40; });
    bgr.SetTimestamp(500, 2, 3);
    processing_.EnableLut(true);
    processing_.EnableColorMatrix(true);
    processing_.GetLutProcessing()->SetPreDefinedLut(0);
    ASSERT_TRUE(processing_.Process(&bgr, &output_));
    EXPECT_EQ(bgr.Pixels()[0], 40);
    // The table makes 255 - 40 = 215, and the matrix, left at its initial values, passes it on
    // unchanged.
    EXPECT_EQ(output_.Pixels()[0], 215);
    // Allowed to work in place, the table goes into the source, but the matrix still writes
    // the result to the output.
    bool inPlace = false;
    // This run starts from 40 again only because the Process call above left the source alone. The
    // flag tells where the result is, not whether the source was changed.
    ASSERT_TRUE(processing_.ProcessEx(&bgr, &output_, &inPlace));
    EXPECT_FALSE(inPlace);
    EXPECT_EQ(output_.Pixels()[0], 215);
    EXPECT_EQ(output_.GetImageData()->timestamp, (FrameTimestamp{500, 2, 3}));
    EXPECT_EQ(bgr.GetImageData()->timestamp, (FrameTimestamp{500, 2, 3}));
}

// One run of the table stage. A mono source becomes BGR unless highBit keeps it mono, keep16 lets
// a deep source stay at 16 bits a channel, and output32 asks for BGRx.
struct LutOutputCase {
    const char* name;
    std::uint32_t format, bitDepth, realBitDepth;
    bool keep16, highBit, output32;
    ImageInfo expected;
};

class ColourLutOutputs : public ColourProcessing,
                         public testing::WithParamInterface<LutOutputCase> {};

// No table is chosen, so only layouts are checked. The frame has 8 pixels, which gives 8, 16, 24,
// 32 or 48 bytes by the pixel size. The 10-bit YUV source comes out at 8 bits a channel even with
// keep16 on.
TEST_P(ColourLutOutputs, LutStageChoosesTheOutputLayout) {
    const LutOutputCase& c = GetParam();
    OwnedImage source(4, 2, c.bitDepth, c.realBitDepth, c.format);
    processing_.EnableLut(true);
    processing_.EnableKeep16Bit(c.keep16);
    processing_.EnableLutHighBit(c.highBit);
    processing_.Enable32BitOutput(c.output32);
    ASSERT_TRUE(processing_.Process(&source, &output_));
    EXPECT_EQ(Out(), c.expected);
    EXPECT_EQ(processing_.GetLutProcessing()->GetLastErrorCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ColourLutOutputs,
    testing::Values(
        LutOutputCase{
            "MonoToBgr", kFormatMono, 8, 8, false, false, false, {4, 2, 24, 8, 24, kFormatBgr}},
        LutOutputCase{"MonoHighBitToMono8",
                      kFormatMono,
                      8,
                      8,
                      false,
                      true,
                      false,
                      {4, 2, 8, 8, 8, kFormatMono}},
        LutOutputCase{"DeepMonoHighBitToMono16",
                      kFormatMono,
                      16,
                      12,
                      true,
                      true,
                      false,
                      {4, 2, 16, 12, 16, kFormatMono}},
        LutOutputCase{"DeepBgrKeeps16Bits",
                      kFormatBgr,
                      48,
                      12,
                      true,
                      false,
                      false,
                      {4, 2, 48, 12, 48, kFormatBgr}},
        LutOutputCase{"DeepBgrTo8Bits",
                      kFormatBgr,
                      48,
                      12,
                      false,
                      false,
                      false,
                      {4, 2, 24, 8, 24, kFormatBgr}},
        LutOutputCase{
            "BgrTo32Bits", kFormatBgr, 24, 8, false, false, true, {4, 2, 32, 8, 32, kFormatBgrx}},
        LutOutputCase{"YuvStaysAt8Bits",
                      kFormatUvy422,
                      16,
                      10,
                      true,
                      false,
                      false,
                      {4, 2, 24, 8, 24, kFormatBgr}}),
    testing_support::CaseName());

TEST_F(ColourProcessing, ThreeDModeBringsMonoToGreyWithoutATable) {
    OwnedImage mono(4, 2, 16, 12, kFormatMono);
    // 4095 is the top of the 12-bit range and has to land on 255, the top of the 8-bit one.
    mono.SetSample16(0, 4095);
    processing_.GetLutProcessing()->SetLutMode(true);
    processing_.EnableColorMatrix(true);  // a stage is needed; the LUT itself is off
    ASSERT_TRUE(processing_.Process(&mono, &output_));
    // The matrix switch gets the call past the no-stage refusal, yet the output is still grey, one
    // byte a pixel.
    EXPECT_EQ(Out(), (ImageInfo{4, 2, 8, 8, 8, kFormatMono}));
    EXPECT_EQ(output_.Pixels()[0], 255);
}

TEST_F(ColourProcessing, MatrixWithThirtyTwoBitOutputConvertsToBgrx) {
    OwnedImage bgr(4, 2, 24, 8, kFormatBgr);
    processing_.EnableColorMatrix(true);
    processing_.Enable32BitOutput(true);
    ASSERT_TRUE(processing_.Process(&bgr, &output_));
    EXPECT_EQ(Out(), (ImageInfo{4, 2, 32, 8, 32, kFormatBgrx}));
}

TEST_F(ColourProcessing, FramesAreSkippedByTheirMetadataWhenKinectIsEnabled) {
    ASSERT_TRUE(
        platform::Registry::CurrentUser().SetDword(L"Software\\Tessal", L"KinectEnabled", 1));
    // The fixture's own object was built before the value was set, so the test uses a new one.
    CQuorinImageColorProcessing kinect;
    kinect.SetErrorReporting(false, false, false);
    ASSERT_TRUE(kinect.IsSkipByMetadata());
    kinect.EnableBayer(true);
    OwnedImage raw(8, 8, 8, 8, kFormatMonoBayer);
    // Five items with 4 in the third mark a frame to skip. The call returns false but the code
    // stays 0, which is how a caller can tell a skip from a recorded failure.
    AddItems(raw, 5, 4);
    EXPECT_FALSE(kinect.Process(&raw, &output_));
    EXPECT_EQ(kinect.GetLastErrorCode(), 0);
    bool inPlace = false;
    EXPECT_FALSE(kinect.ProcessEx(&raw, &output_, &inPlace));

    OwnedImage four(8, 8, 8, 8, kFormatMonoBayer);
    // Neither sign is enough alone: with four items, or with five and a 3 in the third, the frame
    // is processed.
    AddItems(four, 4, 4);
    EXPECT_TRUE(kinect.Process(&four, &output_));
    OwnedImage other(8, 8, 8, 8, kFormatMonoBayer);
    AddItems(other, 5, 3);
    EXPECT_TRUE(kinect.Process(&other, &output_));
}

TEST_F(ColourProcessing, KinectSettingFollowsTheRegistry) {
    platform::Registry registry = platform::Registry::CurrentUser();
    // Each check builds a new object after the value has changed. A missing value, a string or a
    // DWORD of 0 leaves skipping off; 7 turns it on just as 1 does.
    EXPECT_FALSE(CQuorinImageColorProcessing().IsSkipByMetadata());
    ASSERT_TRUE(registry.SetString(L"Software\\Tessal", L"KinectEnabled", L"1"));
    EXPECT_FALSE(CQuorinImageColorProcessing().IsSkipByMetadata());  // not a DWORD
    ASSERT_TRUE(registry.SetDword(L"Software\\Tessal", L"KinectEnabled", 7));
    EXPECT_TRUE(CQuorinImageColorProcessing().IsSkipByMetadata());
    ASSERT_TRUE(registry.SetDword(L"Software\\Tessal", L"KinectEnabled", 0));
    EXPECT_FALSE(CQuorinImageColorProcessing().IsSkipByMetadata());
}

TEST_F(ColourProcessing, FacadeForwardsToTheImplementation) {
    YImageColorProcessing facade;
    facade.SetErrorReporting(false, false, false);
    facade.EnableBayer(true);
    facade.SetBayerPattern(2);
    facade.SetColorBalance(1, 2, 3);
    int r = 0, g = 0, b = 0;
    facade.GetColorBalance(&r, &g, &b);
    EXPECT_EQ(facade.GetBayerPattern(), 2);
    EXPECT_EQ(b, 3);
    EXPECT_TRUE(facade.GetImpl()->IsBayerEnabled());
    OwnedImage raw(8, 8, 8, 8, kFormatMonoBayer);
    YImage source(&raw), output(&output_);
    EXPECT_TRUE(facade.Process(&source, &output));
    EXPECT_EQ(Out().imageFormat, kFormatBgr);
    EXPECT_FALSE(facade.Process(nullptr, &output));
    // A null source gives the same code through the facade as through the implementation.
    EXPECT_EQ(facade.GetLastErrorCode(), 6);
}

}  // namespace
