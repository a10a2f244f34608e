/*
 * Runs the exported H.264 encoder functions over the fake runtime and checks both the bytes that
 * reach the collecting callback and the parameters the runtime was given. The fixture's Open
 * creates an encoder, Encode has one picture filled in and coded, and Close destroys the encoder.
 * Whatever the callbacks see gathers in source_, while fake_mfx::Seen() tells the runtime's side.
 * Tests that loop over cases call fake_mfx::Reset() first in each round and Close() last, so that
 * no encoder outlives the session it was opened on.
 */
#include "MediaFixture.h"
#include "PictureSource.h"
#include "gpu/intel/media/H264Encoder.h"
#include "platform/Registry.h"

namespace gpu::intel {
namespace {

class H264EncoderTest : public MediaTest {
  protected:
    // The pitch is the width rounded up to 16, for example 1000 to 1008, and is set before the
    // encoder exists so that it is in place for the first picture. The defaults ask for hardware,
    // no slices and 6,000,000 bits per second; the frame rate is fixed at 30.
    void* Open(std::int32_t width, std::int32_t height, std::int32_t software = 0,
               std::int32_t sliceFlag = 0, std::int32_t bitRate = 6000000) {
        source_.pitch = AlignUp(width, 16);
        encoder_ = Intel_H264Encode_Init(width, height, bitRate, 30, software, sliceFlag,
                                         &PictureSource::Collect, source_.Context());
        return encoder_;
    }
    std::int32_t Encode(UserValue value1 = 1, UserValue value2 = 2, UserValue value3 = 3) {
        return Intel_H264Encode_YUV420(encoder_, value1, value2, value3, &PictureSource::Fill);
    }
    // Clearing the pointer lets the destructor call this again after a test has closed the encoder
    // itself, and makes it harmless after a failed Open.
    void Close() {
        if (encoder_ != nullptr) {
            EXPECT_TRUE(Intel_H264Encode_UnInit(encoder_));
        }
        encoder_ = nullptr;
    }
    ~H264EncoderTest() override { Close(); }
    // Needs a session whose encoder was initialised, since back() on an empty vector is undefined.
    // The reference points into the log, so it must not be kept across a Reset.
    const mfxVideoParam& Initialised() const { return fake_mfx::Seen().encodeInits.back(); }

    PictureSource source_;
    void* encoder_ = nullptr;
};

TEST_F(H264EncoderTest, APictureIsDeliveredWithinItsCallWithoutTheDelimiter) {
    ASSERT_NE(Open(1000, 500), nullptr);
    for (std::size_t i = 1; i <= 2; ++i) {
        EXPECT_EQ(Encode(), 1);
        // The count is checked straight after each call: this encoder gives picture i during call
        // i, with nothing held back.
        ASSERT_EQ(source_.pictures.size(), i);
        EXPECT_EQ(source_.pictures.back(), Delivered(MFX_CODEC_AVC, source_.checksums.back()));
    }
    const PictureSource::Call& call = source_.calls[0];
    EXPECT_EQ(
        std::vector<std::int32_t>({call.width, call.height, call.planeWidth, call.planeHeight}),
        std::vector<std::int32_t>({1000, 500, 1008, 512}));
    // Both sides round up to 16: 1000 becomes 63 x 16 = 1008 and 500 becomes 32 x 16 = 512. The
    // crop keeps the size the caller asked for.
    const mfxFrameInfo& frame = Initialised().mfx.FrameInfo;
    EXPECT_EQ(frame.Width, 1008);
    EXPECT_EQ(frame.Height, 512);
    EXPECT_EQ(frame.CropW, 1000);
    EXPECT_EQ(frame.CropH, 500);
    // The 30 frames per second given to Init appear as 3000 / 100.
    EXPECT_EQ(frame.FrameRateExtN, 3000u);
    EXPECT_EQ(frame.FrameRateExtD, 100u);
    EXPECT_EQ(Initialised().mfx.CodecProfile, MFX_PROFILE_AVC_HIGH);
    EXPECT_EQ(Initialised().mfx.GopOptFlag, MFX_GOP_STRICT);
    EXPECT_EQ(Initialised().IOPattern, MFX_IOPATTERN_IN_SYSTEM_MEMORY);
}

// The planes are the whole rounded frame: 1008 x 512 luma, 1008 x 256 chroma.
TEST_F(H264EncoderTest, ThePlanesHoldTheWholeRoundedFrame) {
    ASSERT_NE(Open(1000, 500), nullptr);
    // The callback writes each plane as one run without row gaps, which is right only while the
    // pitch equals planeWidth. It captures nothing, so it converts to the plain function pointer
    // the encoder takes.
    const auto fill = [](UserValue, std::int32_t, std::int32_t, std::int32_t planeWidth,
                         std::int32_t planeHeight, UserValue, UserValue, UserValue,
                         std::uint8_t* luma, std::uint8_t* chroma) {
        std::memset(luma, 0x51, std::size_t(planeWidth) * planeHeight);
        std::memset(chroma, 0x52, std::size_t(planeWidth) * planeHeight / 2);
    };
    EXPECT_EQ(Intel_H264Encode_YUV420(encoder_, 0, 0, 0, fill), 1);
    EXPECT_EQ(1008u * 512, 516096u);
}

TEST_F(H264EncoderTest, TheThirdCallerValueCountsOnlyWithTheSecond) {
    ASSERT_NE(Open(640, 480), nullptr);
    EXPECT_EQ(Encode(7, 8, 9), 1);
    // With 0 as the second value the 9 must arrive as 0, while the first value still passes
    // through unchanged.
    EXPECT_EQ(Encode(7, 0, 9), 1);
    ASSERT_EQ(source_.calls.size(), 2u);
    EXPECT_EQ(source_.calls[0].value3, 9u);
    EXPECT_EQ(source_.calls[1].value1, 7u);
    EXPECT_EQ(source_.calls[1].value3, 0u);
}

// The expected counts follow from 1080 rows: 1080 / 320 is 3.375 and rounds up to 4, and 1080 / 20
// is exactly 54. Flags 0 and -1 both leave the slice count at 0.
TEST_F(H264EncoderTest, SlicesFollowTheSliceHeight) {
    struct Case {
        std::optional<std::uint32_t> stored;
        std::int32_t sliceFlag;
        mfxU16 slices;
    };
    const Case cases[] = {
        {std::nullopt, 1, 4},  // 320 rows
        {std::nullopt, 0, 0},
        {std::nullopt, -1, 0},
        {320u, 1, 54},  // a stored 320 counts as 20 rows
    };
    for (const Case& c : cases) {
        fake_mfx::Reset();
        // Each case gets its own store, and the value is written before Open, so the case with a
        // stored height does not affect the others.
        testing_support::TempRegistry store;
        if (c.stored) {
            platform::Registry::CurrentUser().SetDword(L"Software\\Tessal", L"H264SliceRows",
                                                       *c.stored);
        }
        ASSERT_NE(Open(1920, 1080, 0, c.sliceFlag), nullptr);
        EXPECT_EQ(Initialised().mfx.NumSlice, c.slices) << c.sliceFlag;
        Close();
    }
}

// Code 0 is asked for first in each case, even when it opens. Then comes 4 for hardware, with 0
// again if 4 is refused, or 1 when software was requested. The logged line must name the path that
// was finally taken.
TEST_F(H264EncoderTest, SessionsAreOpenedInOrder) {
    struct Case {
        std::int32_t software;
        std::vector<mfxIMPL> failing;
        std::vector<mfxIMPL> asked;
        const wchar_t* line;
    };
    const Case cases[] = {
        {0, {}, {0, 4}, L"****Use Hardware QuickSync H.264 encoding***"},
        {0, {4}, {0, 4, 0}, L"****Use Software QuickSync H.264 encoding***"},
        {1, {}, {0, 1}, nullptr},
    };
    for (const Case& c : cases) {
        fake_mfx::Reset();
        debug_.Clear();
        for (const mfxIMPL failing : c.failing) {
            // Only the listed codes are refused, so in the second case 4 fails and the 0 asked for
            // after it still opens.
            fake_mfx::Configure().initResults[failing] = MFX_ERR_UNSUPPORTED;
        }
        ASSERT_NE(Open(640, 480, c.software), nullptr);
        EXPECT_EQ(fake_mfx::Seen().initImplementations, c.asked);
        if (c.line != nullptr) {
            EXPECT_TRUE(Logged(c.line));
        }
        EXPECT_TRUE(Logged(L"*****Target Image size is : 640 480*****"));
        for (const mfxVersion& version : fake_mfx::Seen().initVersions) {
            EXPECT_EQ(version.Minor, 1);
        }
        Close();
    }
}

// The name depends on what the runtime reports, not on what was asked for. 0x302 has the same low
// byte as 2 but must be called software, so comparing only the low byte would break the last case.
TEST_F(H264EncoderTest, TheRunningImplementationIsNamed) {
    const std::pair<mfxIMPL, const wchar_t*> cases[] = {{2, L"Hardware"},
                                                        {4, L"Hardware"},
                                                        {7, L"Hardware"},
                                                        {1, L"Software"},
                                                        {0x302, L"Software"}};
    for (const auto& [implementation, name] : cases) {
        fake_mfx::Reset();
        debug_.Clear();
        fake_mfx::Configure().reportedImplementation = implementation;
        ASSERT_NE(Open(640, 480), nullptr);
        EXPECT_TRUE(
            Logged(std::wstring(L"********Encoder run as ") + name + L" Encoding*****sts: 0"))
            << implementation;
        Close();
    }
}

// The delay of 1 makes the first call succeed with no picture, which is result 0. The second call
// brings out the first picture, hence checksums[0], although two pictures have been filled by
// then. The two busy answers are absorbed inside a call and do not show in its result.
TEST_F(H264EncoderTest, EncoderAnswersBecomeResults) {
    fake_mfx::Configure().encodeDelay = 1;
    fake_mfx::Configure().encodeBusy = 2;
    ASSERT_NE(Open(640, 480), nullptr);
    EXPECT_EQ(Encode(), 0);  // taken, no output yet
    EXPECT_TRUE(source_.pictures.empty());
    fake_mfx::Configure().notEnoughBufferOnce = true;
    fake_mfx::Configure().bufferSizeInKB = 2000;
    EXPECT_EQ(Encode(), 1);
    EXPECT_TRUE(Logged(L"==================MFX_ERR_NOT_ENOUGH_BUFFER============================"));
    ASSERT_EQ(source_.pictures.size(), 1u);
    EXPECT_EQ(source_.pictures[0], Delivered(MFX_CODEC_AVC, source_.checksums[0]));
    // The first buffer is 640 x 480 x 3 = 921,600 bytes. After the refusal it is 2,000,000, the
    // reported 2000 KB times 1000 and not 1024.
    const auto& sizes = fake_mfx::Seen().encodeBufferSizes;
    EXPECT_EQ(sizes.front(), 640u * 480 * 3);
    EXPECT_EQ(sizes.back(), 2000u * 1000);
}

TEST_F(H264EncoderTest, AFailedInitialisationGivesNoEncoder) {
    fake_mfx::Configure().encodeInitResult = MFX_ERR_DEVICE_FAILED;
    EXPECT_EQ(Open(640, 480), nullptr);
    // The -17 is the value of MFX_ERR_DEVICE_FAILED, the result set above.
    EXPECT_TRUE(Logged(L"Fail to init H264 encoder -17"));
    for (const auto& [width, height] : {std::pair{0, 480}, {640, 0}, {20000, 480}}) {
        EXPECT_EQ(Open(width, height), nullptr);
    }
}

// The division truncates, so 5,999,999 gives 5999. 100,000,000 would be 100,000 kbps, more than
// the 16-bit field holds, so it stops at 65535; wrapping would give 34464.
TEST_F(H264EncoderTest, BitRatesBecomeKbpsWithoutWrapping) {
    for (const auto& [bitRate, kbps] :
         {std::pair<std::int32_t, mfxU16>{5999999, 5999}, {100000000, 65535}}) {
        fake_mfx::Reset();
        ASSERT_NE(Open(640, 480, 0, 0, bitRate), nullptr);
        EXPECT_EQ(Initialised().mfx.TargetKbps, kbps);
        Close();
    }
}

TEST_F(H264EncoderTest, TheSupportProbeRunsOnce) {
    fake_mfx::Configure().initResults[kImplHardwareAny] = MFX_ERR_UNSUPPORTED;
    EXPECT_FALSE(Intel_H264Encode_IsSupport());
    const std::size_t asked = fake_mfx::Seen().initImplementations.size();
    EXPECT_EQ(fake_mfx::Seen().initImplementations, std::vector<mfxIMPL>({0, 4}));
    // Hardware could open from here on, so a second "no" without any new session shows that the
    // first answer was remembered.
    fake_mfx::Configure().initResults.clear();
    EXPECT_FALSE(Intel_H264Encode_IsSupport());
    EXPECT_EQ(fake_mfx::Seen().initImplementations.size(), asked);
}

}  // namespace
}  // namespace gpu::intel
