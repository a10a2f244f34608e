// The H.264 encode exports over the stand-in driver tables, and the real loaders on this
// machine, which has no NVIDIA driver.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "gpu/cuda/VideoExports.h"
#include "gpu/cuda/tests/FakeVideoDrivers.h"
#include "gpu/cuda/tests/StandInRuntime.h"
#include "platform/Registry.h"
#include "platform/testing/CaseNames.h"
#include "platform/testing/TestSupport.h"

namespace cuda {
namespace {

using cuda_test::FakeVideoDrivers;
using testing_support::PrintTo;

constexpr wchar_t kKey[] = L"Software\\Tessal";
// Despite its name this value selects the rate control mode and not a bit rate: 0 is constant QP,
// 2 is VBR, and 1 and unknown values are CBR.
constexpr wchar_t kBitrateName[] = L"CUDAH264Bitrate";

using Deliveries = std::vector<std::vector<std::uint8_t>>;

// The context must be the address of a Deliveries object. Each output is copied, so it can be
// compared after the encoder has moved on or been destroyed.
void Collect(gpu::UserValue context, const std::uint8_t* data, std::int32_t size) {
    reinterpret_cast<Deliveries*>(context)->emplace_back(data, data + size);
}

// A planar 4:2:0 picture whose bytes tell plane, position and picture apart.
struct Picture {
    // The chroma planes take their size from y, which works because y is declared first. Width and
    // height have to be even for a quarter of the luma size to be exact.
    Picture(std::int32_t width, std::int32_t height, std::uint8_t seed)
        : y(static_cast<std::size_t>(width) * height), u(y.size() / 4), v(y.size() / 4) {
        // The differing factors and offsets reveal swapped planes or shifted rows; values wrap at
        // 256. With seed 40, y starts 40, 47, u starts 41, 44 and v starts 42, 47.
        for (std::size_t i = 0; i < y.size(); ++i)
            y[i] = static_cast<std::uint8_t>(i * 7 + seed);
        for (std::size_t i = 0; i < u.size(); ++i) {
            u[i] = static_cast<std::uint8_t>(i * 3 + seed + 1);
            v[i] = static_cast<std::uint8_t>(i * 5 + seed + 2);
        }
    }
    std::vector<std::uint8_t> y, u, v;
};

// The NV12 bytes the encoder's input buffer must hold for `picture`, worked out byte by byte.
std::vector<std::uint8_t> ExpectedNv12(const Picture& picture, std::int32_t width,
                                       std::int32_t height, std::uint32_t pitch) {
    // Zero filled, so a comparison also requires the padding between width and pitch to be zero in
    // the encoder's input buffer.
    std::vector<std::uint8_t> out(std::size_t{pitch} * height * 3 / 2, 0);
    for (std::int32_t row = 0; row < height; ++row)
        for (std::int32_t x = 0; x < width; ++x)
            out[std::size_t{pitch} * row + x] = picture.y[std::size_t(row) * width + x];
    const std::size_t chroma = std::size_t{pitch} * height;
    for (std::int32_t row = 0; row < height / 2; ++row) {
        for (std::int32_t k = 0; k < width / 2; ++k) {
            // U goes to even and V to odd offsets. Source rows are width / 2 apart, while output
            // rows are a full pitch apart. For width 64, row 1 and k 2, u[34] lands at chroma +
            // pitch + 4.
            out[chroma + std::size_t{pitch} * row + 2 * k] =
                picture.u[std::size_t(row) * (width / 2) + k];
            out[chroma + std::size_t{pitch} * row + 2 * k + 1] =
                picture.v[std::size_t(row) * (width / 2) + k];
        }
    }
    return out;
}

// The stand-in driver tables and runtime, an empty settings store and the deliveries.
struct EncoderBench {
    explicit EncoderBench(
        std::vector<CudaDeviceProperties> devices = {SimulatedRuntime::Device("Stand-in GPU")})
        : runtime(std::move(devices)), drivers(fake) {}
    ~EncoderBench() { SetSelector(1); }

    // Stores the selector and lets a support test read it.
    void SetSelector(std::uint32_t selector) {
        // The order matters: the support test is what picks the stored value up, and an encoder
        // made later uses what it read. Its result is ignored here because some benches run with
        // drivers that fail to load.
        platform::Registry::CurrentUser().SetDword(kKey, kBitrateName, selector);
        cuda_H264Encode_IsSupport(0);
    }
    void* Init(std::int32_t width, std::int32_t height, std::int32_t bitRate = 4'000'000,
               std::int32_t gop = 60) {
        return cuda_H264Encode_Init(0, width, height, bitRate, gop, 0, Collect,
                                    reinterpret_cast<gpu::UserValue>(&deliveries));
    }
    static void Encode(void* encoder, const Picture& picture) {
        EXPECT_TRUE(
            cuda_H264Encode_YUV420(encoder, picture.y.data(), picture.u.data(), picture.v.data()));
    }

    // `count` distinct 64 x 32 pictures, encoded in turn.
    static std::vector<Picture> EncodeSeries(void* encoder, int count) {
        std::vector<Picture> pictures;
        // The seed is narrowed to a byte, so up to 256 pictures stay distinct.
        for (int seed = 0; seed < count; ++seed)
            pictures.emplace_back(64, 32, static_cast<std::uint8_t>(seed));
        for (const Picture& picture : pictures)
            Encode(encoder, picture);
        return pictures;
    }

    testing_support::TempRegistry store;
    cuda_test::ScopedStandIn runtime;
    FakeVideoDrivers fake;
    cuda_test::ScopedFakeVideoDrivers drivers;
    Deliveries deliveries;
};

TEST(NvencEncoder, RealLibraryMissingGivesNoSupportAndNoEncoder) {
    if (cuda_test::DriverLibraryPresent("libnvidia-encode.so.1"))
        GTEST_SKIP() << "the encoder is installed";
    testing_support::TempRegistry store;
    cuda_test::ScopedStandIn runtime;
    testing_support::StderrCapture stderrText;
    EXPECT_FALSE(cuda_H264Encode_IsSupport(0));
    EXPECT_FALSE(cuda_HEVCEncode_IsSupport(0));
    Deliveries deliveries;
    EXPECT_EQ(cuda_H264Encode_Init(0, 64, 32, 1'000'000, 30, 0, Collect,
                                   reinterpret_cast<gpu::UserValue>(&deliveries)),
              nullptr);
    // The support test still stores the selector it found missing.
    EXPECT_EQ(platform::Registry::CurrentUser().GetDword(kKey, kBitrateName), 1U);
}

struct LoadCase {
    const char* name;
    void (*arrange)(FakeVideoDrivers&);
};

class NvencLoadFailure : public testing::TestWithParam<LoadCase> {};

// The arranged failure is still in force when the bench is destroyed, so the support test made by
// its destructor has to cope with it as well.
TEST_P(NvencLoadFailure, GivesNoSupportAndNoEncoder) {
    EncoderBench bench;
    GetParam().arrange(bench.fake);
    EXPECT_FALSE(cuda_H264Encode_IsSupport(0));
    EXPECT_EQ(bench.Init(64, 32), nullptr);
    EXPECT_EQ(bench.fake.contextsCreated, bench.fake.contextsDestroyed);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, NvencLoadFailure,
    testing::Values(
        LoadCase{"LibraryMissing", [](FakeVideoDrivers& f) { f.nvencMissing = true; }},
        LoadCase{"EntryPointMissing", [](FakeVideoDrivers& f) { f.nvencEntryMissing = true; }},
        LoadCase{"InstanceRefused",
                 [](FakeVideoDrivers& f) { f.createInstanceStatus = NV_ENC_ERR_INVALID_VERSION; }}),
    testing_support::CaseName{});

struct CapabilityCase {
    const char* name;
    std::int32_t major;
    std::int32_t minor;
    bool h264;
    bool hevc;
};

class NvencCapability : public testing::TestWithParam<CapabilityCase> {};

TEST_P(NvencCapability, DecidesEachCodecOnItsOwnMinimum) {
    const CapabilityCase& c = GetParam();
    EncoderBench bench({SimulatedRuntime::Device("GPU", c.major, c.minor)});
    EXPECT_EQ(cuda_H264Encode_IsSupport(0), c.h264);
    EXPECT_EQ(cuda_HEVCEncode_IsSupport(0), c.hevc);
    EXPECT_FALSE(cuda_H264Encode_IsSupport(1));  // no such device
}

INSTANTIATE_TEST_SUITE_P(Devices, NvencCapability,
                         testing::Values(CapabilityCase{"Kepler21", 2, 1, false, false},
                                         CapabilityCase{"Kepler30", 3, 0, true, false},
                                         CapabilityCase{"Maxwell51", 5, 1, true, false},
                                         CapabilityCase{"Maxwell52", 5, 2, true, true}),
                         testing_support::CaseName{});

TEST(NvencEncoder, WithoutASupportTestTheRateControlIsCbr) {
    EncoderBench bench;
    // Writes the value directly, without the support test that SetSelector would make. If the init
    // read the store itself, this 0 would give constant QP and the check below would fail.
    platform::Registry::CurrentUser().SetDword(kKey, kBitrateName, 0);
    void* encoder = bench.Init(64, 32);
    ASSERT_NE(encoder, nullptr);
    EXPECT_EQ(bench.fake.config.rcParams.rateControlMode, NV_ENC_PARAMS_RC_CBR);
    EXPECT_EQ(bench.fake.config.rcParams.averageBitRate, 4'000'000U);
    cuda_H264Encode_UnInit(encoder);
}

struct RateCase {
    const char* name;
    std::uint32_t selector;
    std::int32_t bitRate;
    NV_ENC_PARAMS_RC_MODE mode;
    std::uint32_t qp;  // I, P and B; 0 where the preset's values stay
};

class NvencRateControl : public testing::TestWithParam<RateCase> {};

// The selector is set before the init because the mode is fixed when the encoder is created. The
// GOP length of 48 differs from the bench's default of 60, so the checks show that the argument
// really arrives.
TEST_P(NvencRateControl, FollowsTheSelectorOfTheLastSupportTest) {
    const RateCase& c = GetParam();
    EncoderBench bench;
    bench.SetSelector(c.selector);
    void* encoder = bench.Init(64, 32, c.bitRate, 48);
    ASSERT_NE(encoder, nullptr);
    const NV_ENC_CONFIG& config = bench.fake.config;
    EXPECT_EQ(config.rcParams.rateControlMode, c.mode);
    // The requested rate is passed on in every mode, even as 0 when constant QP is used.
    EXPECT_EQ(config.rcParams.averageBitRate, static_cast<std::uint32_t>(c.bitRate));
    EXPECT_EQ(config.rcParams.constQP.qpIntra, c.qp);
    EXPECT_EQ(config.rcParams.constQP.qpInterP, c.qp);
    EXPECT_EQ(config.rcParams.constQP.qpInterB, c.qp);
    EXPECT_EQ(config.gopLength, 48U);
    // Equal to the GOP length, so each GOP starts with an IDR picture at which decoding can begin.
    EXPECT_EQ(config.encodeCodecConfig.h264Config.idrPeriod, 48U);
    // A distance of 1 between P pictures means no B pictures, so output order is the same as input
    // order.
    EXPECT_EQ(config.frameIntervalP, 1);
    EXPECT_EQ(config.encodeCodecConfig.h264Config.chromaFormatIDC, 1U);
    const NV_ENC_INITIALIZE_PARAMS& init = bench.fake.initialised;
    EXPECT_EQ(init.encodeWidth, 64U);
    EXPECT_EQ(init.encodeHeight, 32U);
    EXPECT_EQ(init.frameRateNum, 30U);
    // Synchronous mode: output is collected by locking the bitstream, with no completion events.
    EXPECT_EQ(init.enableEncodeAsync, 0U);
    EXPECT_EQ(init.enablePTD, 1U);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // GUID has no comparison operator on this platform, so the bytes are compared.
    EXPECT_EQ(std::memcmp(&init.presetGUID, &NV_ENC_PRESET_HQ_GUID, sizeof(GUID)), 0);
#pragma GCC diagnostic pop
    cuda_H264Encode_UnInit(encoder);
}

// Selector 7 stands for any unknown value and falls back to CBR. In the last case selector 2 asks
// for VBR, but a bit rate of 0 takes precedence and gives constant QP 28.
INSTANTIATE_TEST_SUITE_P(
    Selectors, NvencRateControl,
    testing::Values(RateCase{"ConstantQp", 0, 4'000'000, NV_ENC_PARAMS_RC_CONSTQP, 28},
                    RateCase{"Cbr", 1, 4'000'000, NV_ENC_PARAMS_RC_CBR, 0},
                    RateCase{"Vbr", 2, 4'000'000, NV_ENC_PARAMS_RC_VBR, 0},
                    RateCase{"OtherIsCbr", 7, 4'000'000, NV_ENC_PARAMS_RC_CBR, 0},
                    RateCase{"NoBitRateIsConstantQp", 2, 0, NV_ENC_PARAMS_RC_CONSTQP, 28}),
    testing_support::CaseName{});

struct InitCase {
    const char* name;
    void (*arrange)(FakeVideoDrivers&);
    std::int32_t width;
};

class NvencInitFailure : public testing::TestWithParam<InitCase> {};

TEST_P(NvencInitFailure, GivesNoHandleAndReleasesWhatItMade) {
    const InitCase& c = GetParam();
    EncoderBench bench;
    c.arrange(bench.fake);
    EXPECT_EQ(bench.Init(c.width, 32), nullptr);
    EXPECT_EQ(bench.fake.contextsCreated, bench.fake.contextsDestroyed);
    EXPECT_EQ(bench.fake.inputs.size(), static_cast<std::size_t>(bench.fake.inputsDestroyed));
}

// The faults range from a missing driver to a refused input buffer, so the cleanup is tried at
// different depths. ZeroWidth arranges no fault at all: the argument itself has to be refused.
INSTANTIATE_TEST_SUITE_P(
    Steps, NvencInitFailure,
    testing::Values(
        InitCase{"NoNvencOnTheDevice", [](FakeVideoDrivers& f) { f.major = 2; }, 64},
        InitCase{"NoSuchDevice", [](FakeVideoDrivers& f) { f.deviceCount = 0; }, 64},
        InitCase{"NoCudaDriver", [](FakeVideoDrivers& f) { f.cudaMissing = true; }, 64},
        InitCase{"SessionRefused",
                 [](FakeVideoDrivers& f) { f.openStatus = NV_ENC_ERR_NO_ENCODE_DEVICE; }, 64},
        InitCase{"H264NotListed", [](FakeVideoDrivers& f) { f.h264Listed = false; }, 64},
        InitCase{"ZeroWidth", [](FakeVideoDrivers&) {}, 0},
        InitCase{"NoInputBuffer",
                 [](FakeVideoDrivers& f) { f.createInputStatus = NV_ENC_ERR_OUT_OF_MEMORY; }, 64}),
    testing_support::CaseName{});

TEST(NvencEncoder, EachEncoderReadsTheSliceRowsWithoutRewritingThem) {
    EncoderBench bench;
    auto registry = platform::Registry::CurrentUser();
    registry.SetDword(kKey, L"H264SliceRows", 320);
    // Two rounds are needed to catch a value written back. The stored 320 is used as 320 / 16 = 20
    // rows; had the first encoder saved its 20, the second would start from that and arrive at a
    // different count.
    for (int encoder = 0; encoder < 2; ++encoder) {
        void* handle = bench.Init(64, 32);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(static_cast<CNvEncoderH264*>(handle)->Session().SliceRows(), 20);
        EXPECT_EQ(registry.GetDword(kKey, L"H264SliceRows"), 320U) << encoder;
        cuda_H264Encode_UnInit(handle);
    }
}

TEST(NvencEncoder, AnUnlistedPresetFallsBackToTheDefault) {
    EncoderBench bench;
    // Must be cleared before the init, which chooses the preset from the list the driver reports.
    bench.fake.hqListed = false;
    void* encoder = bench.Init(64, 32);
    ASSERT_NE(encoder, nullptr);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    EXPECT_EQ(
        std::memcmp(&bench.fake.initialised.presetGUID, &NV_ENC_PRESET_DEFAULT_GUID, sizeof(GUID)),
        0);
#pragma GCC diagnostic pop
    cuda_H264Encode_UnInit(encoder);
}

TEST(NvencEncoder, TheFifthPictureDeliversTheFirstAsNv12AtThePitch) {
    EncoderBench bench;
    constexpr std::int32_t kWidth = 1920;
    constexpr std::int32_t kHeight = 1080;
    bench.fake.inputPitch = 2048;
    void* encoder = bench.Init(kWidth, kHeight);
    ASSERT_NE(encoder, nullptr);
    std::vector<Picture> pictures;
    // Seeds run 0, 40, 80, 120, 160, which fit in a byte, so the five pictures differ throughout.
    for (std::uint8_t seed = 0; seed < 5; ++seed)
        pictures.emplace_back(kWidth, kHeight, static_cast<std::uint8_t>(seed * 40));
    // The encoder has four slots, so four pictures can be pending without any output. The fifth
    // needs the slot of the first, whose result has to be collected and delivered before the slot
    // is used again.
    for (int i = 0; i < 4; ++i)
        EncoderBench::Encode(encoder, pictures[static_cast<std::size_t>(i)]);
    EXPECT_TRUE(bench.deliveries.empty());
    EncoderBench::Encode(encoder, pictures[4]);
    ASSERT_EQ(bench.deliveries.size(), 1U);
    // Chroma rows start at 1080 x pitch, not at 1080 x width.
    EXPECT_EQ(bench.deliveries[0], ExpectedNv12(pictures[0], kWidth, kHeight, 2048));
    // Offset 2048 x 1080 = 2,211,840 holds the first U byte and the next one the first V byte.
    // With seed 0 these are 1 and 2, so swapped chroma would show here.
    EXPECT_EQ(bench.deliveries[0][std::size_t{2048} * kHeight], pictures[0].u[0]);
    EXPECT_EQ(bench.deliveries[0][std::size_t{2048} * kHeight + 1], pictures[0].v[0]);
    cuda_H264Encode_UnInit(encoder);
}

TEST(NvencEncoder, FlushDeliversEveryPendingPictureOldestFirst) {
    EncoderBench bench;
    void* encoder = bench.Init(64, 32);
    ASSERT_NE(encoder, nullptr);
    const std::uint32_t pitch = bench.fake.PitchFor(64);
    // Seven pictures over four slots: the fifth, sixth and seventh each push out one older
    // picture, giving three deliveries and leaving four pending.
    const std::vector<Picture> pictures = EncoderBench::EncodeSeries(encoder, 7);
    EXPECT_EQ(bench.deliveries.size(), 3U);
    // Null planes mean a flush: the end of the stream is signalled and the four pending pictures
    // are delivered, for 3 + 4 = 7 in all.
    EXPECT_TRUE(cuda_H264Encode_YUV420(encoder, nullptr, nullptr, nullptr));
    EXPECT_EQ(bench.fake.endOfStreams, 1);
    ASSERT_EQ(bench.deliveries.size(), pictures.size());
    for (std::size_t i = 0; i < pictures.size(); ++i)
        EXPECT_EQ(bench.deliveries[i], ExpectedNv12(pictures[i], 64, 32, pitch)) << i;
    // A second flush has nothing left to deliver.
    EXPECT_TRUE(cuda_HEVCEncode_YUV420(encoder, nullptr, nullptr, nullptr));
    EXPECT_EQ(bench.deliveries.size(), pictures.size());
    EXPECT_TRUE(cuda_HEVCEncode_UnInit(encoder));
    // One input buffer and one bitstream buffer for each of the four slots.
    EXPECT_EQ(bench.fake.inputsDestroyed, 4);
    EXPECT_EQ(bench.fake.bitstreamsDestroyed, 4);
    EXPECT_EQ(bench.fake.encodersDestroyed, 1);
    EXPECT_EQ(bench.fake.contextsDestroyed, 1);
}

TEST(NvencEncoder, ARefusedPictureLeavesNoSlotPendingAndNothingHangs) {
    EncoderBench bench;
    // One status per picture, in order. Pictures 1 and 3 are refused, while the request for more
    // input on picture 4 counts as accepted. Pictures after the fifth status are encoded normally.
    bench.fake.encodeStatuses = {NV_ENC_SUCCESS, NV_ENC_ERR_ENCODER_BUSY, NV_ENC_SUCCESS,
                                 NV_ENC_ERR_GENERIC, NV_ENC_ERR_NEED_MORE_INPUT};
    void* encoder = bench.Init(64, 32);
    ASSERT_NE(encoder, nullptr);
    const std::uint32_t pitch = bench.fake.PitchFor(64);
    // EncodeSeries expects true for each picture, so a refusal by the driver is not reported to
    // the caller; the picture is simply missing from the output.
    const std::vector<Picture> pictures = EncoderBench::EncodeSeries(encoder, 9);
    EXPECT_TRUE(cuda_H264Encode_YUV420(encoder, nullptr, nullptr, nullptr));
    // Locking the output of a slot that was never encoded could wait for a result that does not
    // come, so a refused slot must not be left among the pending ones.
    EXPECT_EQ(bench.fake.locksOfUnencoded, 0);
    // Nine pictures less the two refused leaves seven. Comparing each with its own source shows
    // that a refusal does not shift later pictures into the wrong slot.
    const std::size_t accepted[] = {0, 2, 4, 5, 6, 7, 8};
    ASSERT_EQ(bench.deliveries.size(), std::size(accepted));
    for (std::size_t i = 0; i < std::size(accepted); ++i)
        EXPECT_EQ(bench.deliveries[i], ExpectedNv12(pictures[accepted[i]], 64, 32, pitch)) << i;
    cuda_H264Encode_UnInit(encoder);
}

}  // namespace
}  // namespace cuda
