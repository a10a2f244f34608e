// The pipelines on the test platform, each stream checked against the host reference encoder
// and read back by libjpeg-turbo: the header bytes, the quantised coefficients (within 1, the
// device may round the last float bit differently), a decode without warnings, the restart
// markers, and the whole stream when every coefficient agrees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "EncoderHarness.h"
#include "gpu/opencl_jpeg/OpenCLDeviceUnit.h"
#include "gpu/reference/ReferenceEncoder.h"
#include "platform/testing/CaseNames.h"
#include "platform/testing/TestSupport.h"
#include "tests/support/LibjpegOracle.h"
#include "tests/support/SceneFrames.h"

namespace gpu {
namespace {

using testing_support::PrintTo;

constexpr std::int32_t kQuality = 90;

enum class Content { Scene, Noise, Flat };

// Packed rows of width x bytesPerPixel bytes: uniform noise (every category, FF bytes to
// stuff, the last zig-zag coefficient set), one grey level (blocks without AC coefficients and
// DC differences of 0), or a camera-like scene.
std::vector<std::uint8_t> Picture(std::int32_t width, std::int32_t height,
                                  std::int32_t bytesPerPixel, std::uint32_t seed = 1,
                                  Content content = Content::Scene) {
    if (content != Content::Scene) {
        std::vector<std::uint8_t> picture(std::size_t(width) * height * bytesPerPixel, 77);
        std::mt19937 random(seed);
        if (content == Content::Noise) {
            for (std::uint8_t& sample : picture)
                sample = std::uint8_t(random() >> 24);
        }
        return picture;
    }
    const bool colour = bytesPerPixel == 3;
    const std::uint32_t across = colour ? width : width * bytesPerPixel;
    return testing_support::SceneFrame(
        {across, static_cast<std::uint32_t>(height), colour ? 3U : 1U, 1, 255}, seed);
}

// The bytes up to the end of the SOS segment.
std::size_t HeaderLength(const std::vector<std::uint8_t>& stream) {
    for (std::size_t i = 2; i + 3 < stream.size();) {
        const std::size_t length = std::size_t(stream[i + 2]) << 8 | stream[i + 3];
        if (stream[i + 1] == 0xDA) return i + 2 + length;
        i += 2 + length;
    }
    return 0;
}

// The restart marker numbers in the entropy-coded data, in order.
std::vector<int> RestartMarkers(const std::vector<std::uint8_t>& stream) {
    std::vector<int> markers;
    for (std::size_t i = HeaderLength(stream); i + 1 < stream.size(); ++i) {
        if (stream[i] == 0xFF && stream[i + 1] >= 0xD0 && stream[i + 1] <= 0xD7) {
            markers.push_back(stream[i + 1] - 0xD0);
        }
    }
    return markers;
}

// The largest difference of two components' coefficients; -1 when their block counts differ.
int MaxDifference(const std::vector<std::vector<Block>>& expected,
                  const std::vector<std::vector<std::array<std::int32_t, 64>>>& actual) {
    if (expected.size() != actual.size()) return -1;
    int worst = 0;
    for (std::size_t c = 0; c < expected.size(); ++c) {
        if (expected[c].size() != actual[c].size()) return -1;
        for (std::size_t b = 0; b < expected[c].size(); ++b) {
            for (int i = 0; i < 64; ++i)
                worst = std::max(worst, std::abs(expected[c][b][i] - actual[c][b][i]));
        }
    }
    return worst;
}

struct FormatCase {
    const char* name;
    std::int32_t format;
    std::int32_t colour;
    std::int32_t bayer;  // the caller's code
    std::int32_t width;
    std::int32_t height;
    bool restart;
    std::int32_t quality = kQuality;
    Content content = Content::Scene;
};

class PipelineTest : public PoclUnitTest, public testing::WithParamInterface<FormatCase> {};

TEST_P(PipelineTest, StreamMatchesTheReferenceAndDecodesCleanly) {
    const FormatCase& c = GetParam();
    const auto reference = ReferenceEncoder::Create(
        {c.width, c.height, c.format, 8, c.colour != 0, c.bayer, c.restart});
    ASSERT_TRUE(reference.has_value());
    void* encoder = Init(c.width, c.height, c.format, c.colour, 8, c.bayer, c.restart ? 1 : 0);
    ASSERT_NE(encoder, nullptr);
    const auto picture = Picture(c.width, c.height, BytesPerPixel(reference->Kind()), 1, c.content);
    // A first, different frame leaves its coded data in the unit's buffers.
    const auto earlier = Picture(c.width, c.height, BytesPerPixel(reference->Kind()), 7);
    ASSERT_TRUE(
        Opencl_JpegEncode(encoder, c.width, c.height, c.quality, earlier.data(), nullptr, 0));
    ASSERT_TRUE(
        Opencl_JpegEncode(encoder, c.width, c.height, c.quality, picture.data(), nullptr, 0));
    const auto results = streams_.WaitFor(2);
    ASSERT_EQ(results.size(), 2U);
    EXPECT_TRUE(Opencl_JpegEncoder_UnInit(encoder));
    const std::vector<std::uint8_t>& stream = results[1].bytes;
    ASSERT_GT(results[1].length, 0);

    const std::vector<std::uint8_t> expected = reference->Encode(picture, c.quality);
    const std::size_t header = HeaderLength(expected);
    ASSERT_GT(header, 0U);
    ASSERT_GE(stream.size(), header);
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + header, stream.begin()));
    EXPECT_EQ(stream[stream.size() - 2], 0xFF);
    EXPECT_EQ(stream.back(), 0xD9);

    const auto coefficients = jpeg_test::LibjpegReadCoefficients(stream);
    ASSERT_TRUE(coefficients.has_value());
    EXPECT_EQ(coefficients->warnings, 0);
    const int difference =
        MaxDifference(reference->Coefficients(picture, c.quality), coefficients->components);
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, 1);
    // Equal coefficients code to equal bytes: Huffman codes, stuffing, fill and markers.
    if (difference == 0) {
        EXPECT_EQ(stream, expected);
    }

    const auto decoded = jpeg_test::LibjpegDecompress(
        stream, reference->Kind() == InputKind::Mono ? JCS_GRAYSCALE : JCS_YCbCr);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->warnings, 0);
    EXPECT_EQ(decoded->width, c.width);
    EXPECT_EQ(decoded->height, c.height);

    const std::vector<int> markers = RestartMarkers(stream);
    if (!c.restart) {
        EXPECT_TRUE(markers.empty());
        return;
    }
    const std::int64_t blocks = std::int64_t{(c.width + 7) / 8} * ((c.height + 7) / 8);
    ASSERT_EQ(std::int64_t(markers.size()), (blocks + 7) / 8 - 1);
    for (std::size_t k = 0; k < markers.size(); ++k)
        EXPECT_EQ(markers[k], int(k % 8)) << k;
}

// Widths and heights beyond whole blocks and tiles: fill columns and rows, a short last restart
// interval, a 4:2:2 MCU count that is not a multiple of 4, Bayer heights that are not a
// multiple of 32 (the bottom rows repeat the last real row, not what lies below it).
std::vector<FormatCase> FormatCases() {
    const std::vector<FormatCase> base = {
        {"mono", 100, 0, 2, 256, 128, false},
        {"mono_fill", 100, 0, 2, 132, 130, false},
        {"bayer_bggr", 101, 1, 2, 160, 136, false},
        {"bayer_rggb", 101, 1, 3, 160, 136, false},
        {"bayer_gbrg", 101, 1, 0, 164, 150, false},
        {"bayer_grbg", 101, 1, 1, 160, 140, false},
        {"grey_as_bayer", 100, 1, 2, 128, 128, false},
        {"uvy444", 900, 0, 2, 200, 144, false},
        {"yuv422", 600, 0, 2, 256, 136, false},
        {"uvy422", 700, 0, 2, 144, 136, false},
        {"bgr", 200, 0, 2, 130, 129, false},
        {"rgb", 400, 0, 2, 256, 160, false},
        {"mono_noise", 100, 0, 2, 128, 136, false, 100, Content::Noise},
        {"bgr_noise", 200, 0, 2, 136, 128, false, 75, Content::Noise},
        {"yuv422_noise", 600, 0, 2, 128, 128, false, 75, Content::Noise},
        {"mono_flat", 100, 0, 2, 128, 128, false, 50, Content::Flat},
        {"bayer_flat", 101, 1, 2, 128, 128, false, 50, Content::Flat},
    };
    std::vector<FormatCase> cases;
    for (const FormatCase& c : base) {
        cases.push_back(c);
        FormatCase restart = c;
        restart.restart = true;
        cases.push_back(restart);
    }
    return cases;
}

std::string FormatCaseName(const testing::TestParamInfo<FormatCase>& info) {
    return std::string(info.param.name) + (info.param.restart ? "_restart" : "");
}

INSTANTIATE_TEST_SUITE_P(Formats, PipelineTest, testing::ValuesIn(FormatCases()), FormatCaseName);

// BGR and RGB pictures holding the same pixels in opposite byte order code to one stream.
TEST_F(PoclUnitTest, BgrAndRgbOfTheSamePixelsGiveTheSameStream) {
    const auto bgr = Picture(256, 128, 3);
    std::vector<std::uint8_t> rgb = bgr;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        std::swap(rgb[i], rgb[i + 2]);
    void* first = Init(256, 128, 200);
    void* second = Init(256, 128, 400);
    ASSERT_TRUE(Opencl_JpegEncode(first, 256, 128, 80, bgr.data(), nullptr, 0));
    ASSERT_TRUE(Opencl_JpegEncode(second, 256, 128, 80, rgb.data(), nullptr, 0));
    const auto results = streams_.WaitFor(2);
    ASSERT_EQ(results.size(), 2U);
    EXPECT_GT(results[0].length, 0);
    EXPECT_EQ(results[0].bytes, results[1].bytes);
    EXPECT_TRUE(Opencl_JpegEncoder_UnInit(first));
    EXPECT_TRUE(Opencl_JpegEncoder_UnInit(second));
}

struct FitCase {
    const char* name;
    bool noise;
    bool fits;
};

class SegmentFitTest : public PoclUnitTest, public testing::WithParamInterface<FitCase> {};

// Caller bytes that leave little room in the output buffer: coded data that does not fit with
// its EOI leaves the picture not encoded (length 0), never a header and EOI without scan data.
TEST_P(SegmentFitTest, ASegmentThatDoesNotFitIsNotEncoded) {
    const FitCase& c = GetParam();
    constexpr std::int32_t kSide = 128;
    std::vector<std::uint8_t> picture(kSide * kSide, 90);
    std::uint32_t state = 12345;
    if (c.noise) {
        for (std::uint8_t& sample : picture) {
            state = state * 1664525 + 1013904223;
            sample = std::uint8_t(state >> 24);
        }
    }
    const std::vector<std::uint8_t> app1(kSide * kSide * 3 - 1400, 'a');
    void* encoder = Init(kSide, kSide, 100);
    ASSERT_NE(encoder, nullptr);
    ASSERT_TRUE(Opencl_JpegEncode(encoder, kSide, kSide, 95, picture.data(), app1.data(),
                                  std::int32_t(app1.size())));
    const auto results = streams_.WaitFor(1);
    ASSERT_EQ(results.size(), 1U);
    EXPECT_TRUE(Opencl_JpegEncoder_UnInit(encoder));
    const auto reference = ReferenceEncoder::Create({kSide, kSide, 100});
    const auto expected = reference->Encode(picture, 95, app1.data(), std::int32_t(app1.size()));
    if (!c.fits) {
        EXPECT_EQ(results[0].length, 0);
        EXPECT_TRUE(expected.empty());
        return;
    }
    ASSERT_GT(results[0].length, 0);
    EXPECT_EQ(results[0].bytes, expected);
}

INSTANTIATE_TEST_SUITE_P(Segments, SegmentFitTest,
                         testing::Values(FitCase{"flat", false, true},
                                         FitCase{"noise", true, false}),
                         testing_support::CaseName());

// A frame of the unit's largest size that codes to more than the device buffers hold: the
// kernels stop at the buffers' ends, the picture is not encoded, and the next one is.
TEST_F(PoclUnitTest, AFrameBeyondTheDeviceBuffersIsNotEncodedAndTheNextOneIs) {
    auto* unit = static_cast<COpenCLDeviceUnit*>(unit_);
    const std::int32_t width = unit->BufferSet().MaxWidth();
    const std::int32_t height = unit->BufferSet().MaxHeight();
    std::vector<std::uint8_t> noise(std::size_t(width) * height * 3);
    std::uint32_t state = 99;
    for (std::uint8_t& sample : noise) {
        state = state * 1664525 + 1013904223;
        sample = std::uint8_t(state >> 24);
    }
    void* encoder = Init(width, height, 200);
    ASSERT_NE(encoder, nullptr);
    ASSERT_TRUE(Opencl_JpegEncode(encoder, width, height, 100, noise.data(), nullptr, 0));
    const auto calm = Picture(width, height, 3);
    ASSERT_TRUE(Opencl_JpegEncode(encoder, width, height, 75, calm.data(), nullptr, 0));
    const auto results = streams_.WaitFor(2);
    ASSERT_EQ(results.size(), 2U);
    EXPECT_TRUE(Opencl_JpegEncoder_UnInit(encoder));
    EXPECT_EQ(results[0].length, 0);
    ASSERT_GT(results[1].length, 0);
    const auto decoded = jpeg_test::LibjpegDecompress(results[1].bytes, JCS_YCbCr);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->warnings, 0);
}

// A program without the mono packing kernel: the mono chain stops at that stage with its debug
// line and length 0, while the colour chains, which do not use it, still encode.
TEST(PipelineFailureTest, AStageThatCannotRunGivesLengthZero) {
    testing_support::TempRegistry store;
    testing_support::DebugCapture debug;
    CPoclDevice manager(kKernelsWithoutMonoPack);
    ASSERT_TRUE(manager.Initialize());
    COpenCLDeviceUnit* unit = manager.LoadUnit(0);
    ASSERT_NE(unit, nullptr);
    Streams streams;
    void* grey = Opencl_JpegEncoder_Init(unit, 128, 128, 100, 0, 8, 0, 2, streams.User(),
                                         &Streams::Collect, 0);
    void* colour = Opencl_JpegEncoder_Init(unit, 128, 128, 200, 0, 8, 0, 2, streams.User(),
                                           &Streams::Collect, 0);
    ASSERT_NE(grey, nullptr);
    ASSERT_NE(colour, nullptr);
    const auto mono = Picture(128, 128, 1);
    const auto bgr = Picture(128, 128, 3);
    EXPECT_TRUE(Opencl_JpegEncode(grey, 128, 128, 75, mono.data(), nullptr, 0));
    EXPECT_TRUE(Opencl_JpegEncode(colour, 128, 128, 75, bgr.data(), nullptr, 0));
    const auto results = streams.WaitFor(2);
    ASSERT_EQ(results.size(), 2U);
    EXPECT_EQ(results[0].length, 0);
    EXPECT_GT(results[1].length, 0);
    EXPECT_NE(debug.Joined().find(L"Function ExePackJpegDataT_momo8 failed("), std::wstring::npos);
    EXPECT_TRUE(Opencl_JpegEncoder_UnInit(grey));
    EXPECT_TRUE(Opencl_JpegEncoder_UnInit(colour));
    EXPECT_TRUE(manager.UnloadUnit(unit));
}

}  // namespace
}  // namespace gpu
