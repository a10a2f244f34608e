/*
 * Runs the exported HEVC encoder functions over the fake runtime, covering frame sizes, the VPP
 * stage, plugin choice, retries and the order of delivery. Encode has one picture filled in and
 * submitted, and its coded form reaches source_ during a later call or at UnInit. Comparisons with
 * Expected therefore come after Close wherever the full set of pictures matters. Tests that loop
 * over cases reset the runtime before Open and close the encoder at the end of each round.
 */
#include "MediaFixture.h"
#include "PictureSource.h"
#include "gpu/intel/media/HevcEncoder.h"

namespace gpu::intel {
namespace {

class HevcEncoderTest : public MediaTest {
  protected:
    // The source pitch is the width rounded up to 32 here, so 1000 gives 1024.
    void* Open(std::int32_t width, std::int32_t height, std::int32_t software = 0,
               std::int32_t bitRate = 6000000) {
        source_.pitch = AlignUp(width, 32);
        encoder_ = Intel_HEVCEncode_Init(width, height, bitRate, 30, software,
                                         &PictureSource::Collect, source_.Context());
        return encoder_;
    }
    bool Encode() { return Intel_HEVCEncode_YUV420(encoder_, 11, 22, 33, &PictureSource::Fill); }
    // Drains and destroys the encoder, so pictures may still be added to source_ while this runs.
    // It does nothing when Open failed or the encoder is already closed.
    void Close() {
        if (encoder_ != nullptr) {
            EXPECT_TRUE(Intel_HEVCEncode_UnInit(encoder_));
        }
        encoder_ = nullptr;
    }
    ~HevcEncoderTest() override { Close(); }
    // Builds the coded form of the first `count` pictures from the checksums recorded as they were
    // filled, so an equal list proves that order and content both survived. At least `count`
    // pictures must have been filled.
    std::vector<std::vector<std::uint8_t>> Expected(std::size_t count) const {
        std::vector<std::vector<std::uint8_t>> pictures;
        for (std::size_t i = 0; i < count; ++i) {
            pictures.push_back(Delivered(MFX_CODEC_HEVC, source_.checksums[i]));
        }
        return pictures;
    }

    PictureSource source_;
    void* encoder_ = nullptr;
};

// Two roundings are at work. A side that is not a multiple of 32 brings in the VPP stage, and the
// frame size itself is rounded up to 16. So 720 (22.5 x 32 but 45 x 16) uses VPP with its size
// unchanged, while 1080 uses VPP and grows to 1088. The picture parameters are attached only when
// that rounding changed the size.
TEST_F(HevcEncoderTest, SizesNotAMultipleOf32GoThroughTheVppStage) {
    struct Case {
        std::int32_t width, height;
        bool vpp;
        mfxU16 frameWidth, frameHeight;
        bool pictureSize;  // HEVC picture parameters attached
    };
    const Case cases[] = {
        {1920, 1080, true, 1920, 1088, true},
        {1280, 720, true, 1280, 720, false},
        {1280, 768, false, 1280, 768, false},
        {1000, 600, true, 1008, 608, true},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message as one number: 1920 x 1080 prints as 19201080.
        SCOPED_TRACE(c.width * 10000 + c.height);
        fake_mfx::Reset();
        ASSERT_NE(Open(c.width, c.height), nullptr);
        EXPECT_EQ(fake_mfx::Seen().vppInits.size(), c.vpp ? 1u : 0u);
        ASSERT_EQ(fake_mfx::Seen().encodeInits.size(), 1u);
        const mfxVideoParam& encode = fake_mfx::Seen().encodeInits[0];
        EXPECT_EQ(encode.mfx.FrameInfo.Width, c.frameWidth);
        EXPECT_EQ(encode.mfx.FrameInfo.Height, c.frameHeight);
        EXPECT_EQ(encode.mfx.FrameInfo.CropW, c.width);
        EXPECT_EQ(encode.mfx.FrameInfo.CropH, c.height);
        EXPECT_EQ(encode.NumExtParam, c.pictureSize ? 1 : 0);
        if (c.pictureSize) {
            // Copying an mfxVideoParam copies the ExtParam pointer and not the buffers behind it,
            // so they are read here while the encoder is still open.
            const auto* size = reinterpret_cast<const mfxExtHEVCParam*>(encode.ExtParam[0]);
            EXPECT_EQ(size->Header.BufferId, MFX_EXTBUFF_HEVC_PARAM);
            EXPECT_EQ(size->PicWidthInLumaSamples, c.width);
            EXPECT_EQ(size->PicHeightInLumaSamples, c.height);
        }
        EXPECT_EQ(encode.mfx.CodecId, MFX_CODEC_HEVC);
        EXPECT_EQ(encode.mfx.GopRefDist, 1);
        EXPECT_EQ(encode.mfx.RateControlMethod, MFX_RATECONTROL_CBR);
        EXPECT_EQ(encode.AsyncDepth, 1);
        ASSERT_TRUE(Encode());
        Close();
        EXPECT_EQ(source_.pictures, Expected(1));
        // Emptied only after Close, because the drain writes into it; otherwise the next case
        // would start with this one's picture and checksum.
        source_ = {};
    }
}

// After calls 1, 2 and 3 there are 0, 1 and 2 pictures, and UnInit brings the third.
TEST_F(HevcEncoderTest, EachPictureIsDeliveredOneCallLateAndTheLastAtUnInit) {
    ASSERT_NE(Open(1000, 600), nullptr);
    ASSERT_TRUE(Encode());
    EXPECT_TRUE(source_.pictures.empty());
    ASSERT_TRUE(Encode());
    EXPECT_EQ(source_.pictures, Expected(1));
    ASSERT_TRUE(Encode());
    EXPECT_EQ(source_.pictures, Expected(2));
    Close();
    EXPECT_EQ(source_.pictures, Expected(3));
    ASSERT_EQ(source_.calls.size(), 3u);
    const PictureSource::Call& call = source_.calls[0];
    // The fill callback gets planes of the requested 1000 x 600, not of the rounded 1008 x 608
    // frame.
    EXPECT_EQ(
        std::vector<std::int32_t>({call.width, call.height, call.planeWidth, call.planeHeight}),
        std::vector<std::int32_t>({1000, 600, 1000, 600}));
    EXPECT_EQ(std::vector<UserValue>({call.value1, call.value2, call.value3}),
              std::vector<UserValue>({11, 22, 33}));
}

// The encoder holds two pictures and delivery runs one call late, so three calls give nothing and
// all three pictures must come from the drain. Needing more input is logged as a warning, and the
// call still counts as a success.
TEST_F(HevcEncoderTest, PicturesTheEncoderHoldsAreDrainedAtUnInit) {
    fake_mfx::Configure().encodeDelay = 2;
    ASSERT_NE(Open(1280, 768), nullptr);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Encode());
    EXPECT_TRUE(source_.pictures.empty());
    EXPECT_TRUE(Logged(L"HEVC Encoder encoding Warning :expect more data at input(-10)"));
    Close();
    EXPECT_EQ(source_.pictures, Expected(3));
}

TEST_F(HevcEncoderTest, BusyDevicesAndATooSmallBufferAreRetried) {
    auto& settings = fake_mfx::Configure();
    settings.encodeBusy = 3;
    settings.vppBusy = 2;
    settings.notEnoughBufferOnce = true;
    settings.bufferSizeInKB = 5000;
    // The height of 720 matters: it is not a multiple of 32, so the VPP stage runs and its busy
    // answers are met.
    ASSERT_NE(Open(1280, 720), nullptr);
    ASSERT_TRUE(Encode());
    ASSERT_TRUE(Encode());
    Close();
    EXPECT_EQ(source_.pictures, Expected(2));
    const auto& sizes = fake_mfx::Seen().encodeBufferSizes;
    // The first try offers 3,686,400 bytes; the repeat offers 5,000,000. Both pictures must still
    // come out, so the refused one is submitted again, not dropped.
    ASSERT_GE(sizes.size(), 2u);
    EXPECT_EQ(sizes[0], 1280u * 720 * 4);  // frame width x height x 4
    EXPECT_EQ(sizes[1], 5000u * 1000);     // the runtime's size in KB x 1000
}

TEST_F(HevcEncoderTest, BitRatesBecomeKbpsWithoutWrapping) {
    // 100,000,000 becomes 100,000 kbps and is held at 65535, the most the 16-bit field can take. A
    // negative rate is held at 0 and does not wrap to a large one.
    const std::pair<std::int32_t, mfxU16> cases[] = {
        {5999999, 5999}, {6000000, 6000}, {100000000, 65535}, {-5000, 0}};
    for (const auto& [bitRate, kbps] : cases) {
        fake_mfx::Reset();
        ASSERT_NE(Open(1280, 768, 0, bitRate), nullptr);
        EXPECT_EQ(fake_mfx::Seen().encodeInits.back().mfx.TargetKbps, kbps) << bitRate;
        Close();
    }
}

TEST_F(HevcEncoderTest, TheSoftwarePluginStandsInForAMissingGpuPlugin) {
    const std::string gpu(kHevcEncodeGpuPlugin), software(kHevcEncodeSoftwarePlugin);
    struct Case {
        std::int32_t softwareFlag;
        std::set<std::string> present;
        std::vector<std::string> loads;
        bool opens;
    };
    // With flag 0 the GPU plugin is tried first and the software one only if that load fails. With
    // flag 1 only the software plugin is tried, so a GPU plugin alone does not help. The load
    // lists include failed attempts.
    const Case cases[] = {
        {0, {gpu, software}, {gpu}, true},      {0, {software}, {gpu, software}, true},
        {1, {gpu, software}, {software}, true}, {1, {gpu}, {software}, false},
        {0, {}, {gpu, software}, false},
    };
    for (const Case& c : cases) {
        fake_mfx::Reset();
        fake_mfx::Configure().plugins = c.present;
        EXPECT_EQ(Open(1280, 768, c.softwareFlag) != nullptr, c.opens);
        EXPECT_EQ(fake_mfx::Seen().pluginLoads, c.loads);
        // Every session asks for the hardware library at API 1.0.
        for (const mfxIMPL implementation : fake_mfx::Seen().initImplementations) {
            EXPECT_EQ(implementation, kImplHardwareAny);
        }
        Close();
    }
}

TEST_F(HevcEncoderTest, BelowApi18NoPluginIsLoaded) {
    // The initialiser gives Minor before Major, so this is API 1.7, the last version before 1.8.
    fake_mfx::Configure().apiVersion = mfxVersion{{7, 1}};
    ASSERT_NE(Open(1280, 768), nullptr);
    EXPECT_TRUE(fake_mfx::Seen().pluginLoads.empty());
}

TEST_F(HevcEncoderTest, TheSessionFallsBackToTheDefaultAdapter) {
    fake_mfx::Configure().initResults[kImplHardwareAny] = MFX_ERR_UNSUPPORTED;
    ASSERT_NE(Open(1280, 768), nullptr);
    EXPECT_EQ(fake_mfx::Seen().initImplementations,
              std::vector<mfxIMPL>({kImplHardwareAny, kImplHardware}));
}

// The software plugin alone would let Open succeed, but the probe must still say no. The -3 in the
// log is MFX_ERR_UNSUPPORTED.
TEST_F(HevcEncoderTest, TheSupportProbeRunsOnceOnTheGpuPluginAlone) {
    fake_mfx::Configure().plugins = {std::string(kHevcEncodeSoftwarePlugin)};
    EXPECT_FALSE(Intel_HEVCEncode_IsSupport());
    EXPECT_TRUE(Logged(L"****CIntelMediaEncoder::IsSupport return code  -3 ***"));
    const int sessions = fake_mfx::Seen().openSessions;
    // The GPU plugin is available from here on. The unchanged answer and session count show that
    // the second call used the remembered result and did not probe again.
    fake_mfx::Configure().plugins.insert(std::string(kHevcEncodeGpuPlugin));
    EXPECT_FALSE(Intel_HEVCEncode_IsSupport());
    EXPECT_EQ(fake_mfx::Seen().openSessions, sessions);
}

TEST_F(HevcEncoderTest, BadSizesGiveNoEncoder) {
    // 70000 does not fit the 16-bit frame width; if it were narrowed it would pass as 4464.
    for (const auto& [width, height] : {std::pair{0, 720}, {1280, -1}, {70000, 720}}) {
        EXPECT_EQ(Open(width, height), nullptr) << width << "x" << height;
    }
}

}  // namespace
}  // namespace gpu::intel
