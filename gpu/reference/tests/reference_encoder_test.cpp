/*
 * Runs the reference encoder on synthetic pictures and judges its streams with libjpeg-turbo as an
 * independent decoder. Picture makes the input bytes, and TruthOf turns them into the samples a
 * decoder should show, with settings for a comparison stream. The format tests compare picture
 * quality, and the layout tests compare coefficients and restart markers exactly. Further tests
 * cover refused settings and frames, APP1 data, clamping, and the demosaicer's handling of picture
 * edges. ReferenceEncoder::Create returns an optional, so the tests that encode assert it before
 * use.
 */
#include "gpu/reference/ReferenceEncoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "gpu/common/JpegStreamWriter.h"
#include "platform/testing/CaseNames.h"
#include "platform/testing/TestSupport.h"
#include "tests/support/LibjpegOracle.h"

namespace gpu {
namespace {

using testing_support::PrintTo;

// A picture of the format's packed rows: smooth colour gradients with fine detail, or noise.
std::vector<std::uint8_t> Picture(InputKind kind, int width, int height, bool noise,
                                  unsigned seed = 1) {
    // The fixed seed makes every run see the same bytes. Numbers are drawn for noise pictures
    // alone.
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(std::size_t(width) * height * BytesPerPixel(kind));
    const int perPixel = BytesPerPixel(kind);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < perPixel; ++c) {
                // The two waves swing by at most 90 + 20 around 128, so the values lie between 18
                // and 238 and the clamp does not flatten the gradients. The channel index c shifts
                // the phase, so the bytes of a pixel differ.
                const double smooth =
                    128 + 90 * std::sin(0.05 * x + 0.9 * c) * std::cos(0.04 * y - 0.5 * c) +
                    20 * std::sin(0.6 * (x + 2 * y));
                bytes[(std::size_t(y) * width + x) * perPixel + c] =
                    noise ? static_cast<std::uint8_t>(random())
                          : static_cast<std::uint8_t>(std::clamp(smooth, 0.0, 255.0));
            }
        }
    }
    return bytes;
}

struct FormatCase {
    const char* name;
    std::int32_t format;
    bool colour;
    std::int32_t bayerCode;
};

// Format code and `colour` together decide how a picture is read: 101 without colour is treated as
// grey, and 100 with colour as a Bayer mosaic. The Bayer codes 0 to 3 are each covered; entries
// without a mosaic just carry 2.
const FormatCase kFormats[] = {
    {"Mono", 100, false, 2},       {"BayerGbrg", 101, true, 0}, {"BayerGrbg", 101, true, 1},
    {"BayerBggr", 101, true, 2},   {"BayerRggb", 101, true, 3}, {"BayerAsGrey", 101, false, 2},
    {"GreyAsBayer", 100, true, 3}, {"Bgr", 200, false, 2},      {"Rgb", 400, false, 2},
    {"Yuv422", 600, false, 2},     {"Uvy422", 700, false, 2},   {"Uvy444", 900, false, 2},
};

// What the stream should show, with the libjpeg-turbo settings and the decode space of the
// comparison: grey, RGB, or the YCbCr samples as given.
struct Truth {
    std::vector<std::uint8_t> samples;  // interleaved
    jpeg_test::LibjpegSettings settings;
    // For YCbCr input both streams are decoded to YCbCr, so no colour conversion adds its own
    // rounding to the comparison.
    J_COLOR_SPACE decodeSpace;
};

// Rebuilds the picture as interleaved samples in the order libjpeg-turbo takes them, following the
// kind the encoder chose rather than the format code. The same samples serve as input of the
// comparison stream and as the reference for both PSNR values.
Truth TruthOf(const ReferenceEncoder& encoder, const ReferenceSettings& s,
              const std::vector<std::uint8_t>& picture, int quality) {
    Truth truth;
    truth.settings.width = s.width;
    truth.settings.height = s.height;
    truth.settings.quality = quality;
    truth.settings.encoderHeader = false;
    const InputKind kind = encoder.Kind();
    const std::size_t pixels = std::size_t(s.width) * s.height;
    // Grey input is already one sample per pixel, so it is used as it is, and the component count
    // keeps its default.
    if (kind == InputKind::Mono) {
        truth.samples = picture;
        truth.decodeSpace = JCS_GRAYSCALE;
        return truth;
    }
    truth.settings.components = 3;
    truth.samples.resize(pixels * 3);
    const PictureView view{kind, s.width, s.height, picture};
    for (std::size_t p = 0; p < pixels; ++p) {
        std::uint8_t* out = truth.samples.data() + 3 * p;
        const std::uint8_t* in = picture.data() + p * BytesPerPixel(kind);
        switch (kind) {
            case InputKind::Bayer: {
                // The truth for a mosaic is the output of the encoder's own demosaicing stage,
                // with the same tables and matrix. The comparison therefore measures the loss of
                // the JPEG coding, not the quality of the demosaicing.
                const RgbSample rgb =
                    DemosaicPixel(view, BayerPatternOf(s.bayerCode), static_cast<int>(p % s.width),
                                  static_cast<int>(p / s.width), s.luts, s.matrix);
                out[0] = static_cast<std::uint8_t>(rgb.red);
                out[1] = static_cast<std::uint8_t>(rgb.green);
                out[2] = static_cast<std::uint8_t>(rgb.blue);
                break;
            }
            case InputKind::Bgr:
                out[0] = in[2], out[1] = in[1], out[2] = in[0];
                break;
            case InputKind::Rgb:
                out[0] = in[0], out[1] = in[1], out[2] = in[2];
                break;
            case InputKind::Uvy444:
                // The bytes are stored as U, Y, V and go out as Y, U, V.
                out[0] = in[1], out[1] = in[0], out[2] = in[2];
                break;
            default: {
                // 4:2:2 pairs: both pixels of a pair carry its chroma.
                const std::uint8_t* pair = picture.data() + (p / 2) * 4;
                const bool uvy = kind == InputKind::Uvy422;
                // Pixel 5 belongs to the pair at bytes 8 to 11 and is its second pixel. Its luma
                // is byte 2 of the pair, or byte 3 when chroma comes first. Pairs are counted
                // across the whole picture, so the width must be even or a pair would straddle two
                // rows.
                out[0] = uvy ? pair[1 + 2 * (p % 2)] : pair[2 * (p % 2)];
                out[1] = uvy ? pair[0] : pair[1];
                out[2] = uvy ? pair[2] : pair[3];
            }
        }
    }
    const bool rgb = kind == InputKind::Bayer || kind == InputKind::Bgr || kind == InputKind::Rgb;
    truth.settings.space = rgb ? JCS_RGB : JCS_YCbCr;
    // The comparison stream halves its chroma too; otherwise it would keep more detail than the
    // 4:2:2 stream and the PSNR values could not be compared.
    truth.settings.subsample422 = IsYuv422(kind);
    truth.decodeSpace = truth.settings.space;
    return truth;
}

class ReferenceFormatTest : public testing::TestWithParam<FormatCase> {};

// Every accepted input gives a stream that libjpeg-turbo decodes without a warning, as close
// to the picture as libjpeg-turbo's own stream at the same quality.
TEST_P(ReferenceFormatTest, DecodesCleanlyAndMatchesLibjpegTurboQuality) {
    const FormatCase& c = GetParam();
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "restart markers" : "no restart markers");
        ReferenceSettings settings;
        // 208 is a multiple of 16 and suits every format here, including 4:2:2 and Bayer. 134 is
        // 16 * 8 + 6, so the last row of blocks is only partly covered by the picture and has to
        // be filled up.
        settings.width = 208;
        settings.height = 134;
        settings.formatCode = c.format;
        settings.colour = c.colour;
        settings.bayerCode = c.bayerCode;
        settings.restartMarkers = restart;
        const std::optional<ReferenceEncoder> encoder = ReferenceEncoder::Create(settings);
        ASSERT_TRUE(encoder.has_value());
        const std::vector<std::uint8_t> picture =
            Picture(encoder->Kind(), settings.width, settings.height, false);
        for (const int quality : {50, 90}) {
            SCOPED_TRACE(quality);
            const std::vector<std::uint8_t> stream = encoder->Encode(picture, quality);
            ASSERT_FALSE(stream.empty());
            // A complete stream ends with the EOI marker, FF D9.
            EXPECT_EQ(stream[stream.size() - 2], 0xFF);
            EXPECT_EQ(stream.back(), 0xD9);
            const Truth truth = TruthOf(*encoder, settings, picture, quality);
            const auto ours = jpeg_test::LibjpegDecompress(stream, truth.decodeSpace);
            ASSERT_TRUE(ours.has_value());
            EXPECT_EQ(ours->warnings, 0);
            // The sizes must agree before Psnr compares the two sample buffers.
            ASSERT_EQ(ours->width, settings.width);
            ASSERT_EQ(ours->height, settings.height);
            const auto theirs = jpeg_test::LibjpegDecompress(
                jpeg_test::LibjpegCompress(truth.settings, truth.samples.data()),
                truth.decodeSpace);
            ASSERT_TRUE(theirs.has_value());
            const double ourPsnr = jpeg_test::Psnr(ours->pixels, truth.samples);
            const double theirPsnr = jpeg_test::Psnr(theirs->pixels, truth.samples);
            // The limit of 0.5 dB holds in both directions: a much better result would also mean
            // that the quality setting is applied differently. The floor of 25 dB catches the case
            // where both streams are equally far from the truth.
            EXPECT_NEAR(ourPsnr, theirPsnr, 0.5);
            EXPECT_GT(ourPsnr, 25.0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ReferenceFormatTest, testing::ValuesIn(kFormats),
                         testing_support::CaseName());

struct LayoutCase {
    const char* name;
    std::int32_t format;
    std::int32_t width, height;
    bool restart;
};

class ReferenceCoefficientTest : public testing::TestWithParam<LayoutCase> {};

// The coefficients libjpeg-turbo reads back are exactly the ones the stages computed: the
// Huffman codes, stuffing, fill bits and restart intervals leave nothing out of place.
TEST_P(ReferenceCoefficientTest, LibjpegTurboReadsBackEveryCoefficient) {
    const LayoutCase& c = GetParam();
    ReferenceSettings settings;
    settings.width = c.width;
    settings.height = c.height;
    settings.formatCode = c.format;
    settings.restartMarkers = c.restart;
    const std::optional<ReferenceEncoder> encoder = ReferenceEncoder::Create(settings);
    ASSERT_TRUE(encoder.has_value());
    // The smooth picture at quality 95 gives blocks with long zero runs, and noise gives blocks
    // with many nonzero coefficients.
    for (const bool noise : {false, true}) {
        const std::vector<std::uint8_t> picture =
            Picture(encoder->Kind(), c.width, c.height, noise, 3);
        // Noise gets the low quality because its data can outgrow the output buffer at a high one,
        // in which case Encode returns nothing.
        const int quality = noise ? 40 : 95;
        const std::vector<std::uint8_t> stream = encoder->Encode(picture, quality);
        ASSERT_FALSE(stream.empty());
        const auto read = jpeg_test::LibjpegReadCoefficients(stream);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->warnings, 0);
        // Coefficients gives one list of blocks per component, and the comparison needs
        // libjpeg-turbo's blocks in the same order.
        const std::vector<std::vector<Block>> expected = encoder->Coefficients(picture, quality);
        ASSERT_EQ(read->components.size(), expected.size());
        for (std::size_t component = 0; component < expected.size(); ++component) {
            ASSERT_EQ(read->components[component].size(), expected[component].size());
            for (std::size_t b = 0; b < expected[component].size(); ++b) {
                ASSERT_EQ(read->components[component][b], expected[component][b])
                    << "component " << component << " block " << b;
            }
        }
        // Restart markers: one before every interval but the first, D0..D7 in turn.
        const std::size_t header = (expected.size() == 1 ? 378 : 673) + (c.restart ? 6 : 0);
        // A 4:2:2 MCU holds two luma blocks, so the luma block count is halved; in the other
        // formats an MCU has one.
        const std::size_t mcus =
            IsYuv422(encoder->Kind()) ? expected[0].size() / 2 : expected[0].size();
        // Both intervals span 64 pixels: four MCUs of 16 or eight of 8.
        const std::size_t interval = IsYuv422(encoder->Kind()) ? 4 : 8;
        std::vector<int> markers;
        // The scan starts at the first entropy-coded byte and stops before the last two bytes, so
        // the EOI marker is not taken for a misplaced one.
        for (std::size_t i = header; i + 2 < stream.size(); ++i) {
            if (stream[i] != 0xFF) continue;
            // Inside the coded data, FF may be followed by a stuffed 00 or by a restart marker D0
            // to D7. The mask F8 drops the three counter bits, so one comparison covers the eight
            // markers.
            ASSERT_TRUE(stream[i + 1] == 0x00 || (stream[i + 1] & 0xF8) == 0xD0) << i;
            if (stream[i + 1] != 0x00) markers.push_back(stream[i + 1] - 0xD0);
            // Steps over the second byte of the pair, which has been dealt with.
            ++i;
        }
        // Rounds up to whole intervals and takes off the first, which has no marker. With 176 x
        // 136 in 4:2:2 there are 11 * 17 = 187 MCUs: 47 intervals, the last with 3 MCUs, and so 46
        // markers.
        const std::size_t expectedMarkers = c.restart ? (mcus + interval - 1) / interval - 1 : 0;
        ASSERT_EQ(markers.size(), expectedMarkers);
        for (std::size_t k = 0; k < markers.size(); ++k)
            EXPECT_EQ(markers[k], int(k % 8));
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ReferenceCoefficientTest,
                         testing::Values(LayoutCase{"Mono", 100, 200, 136, false},
                                         LayoutCase{"MonoRestart", 100, 200, 130, true},
                                         LayoutCase{"BgrOddSize", 200, 203, 131, false},
                                         LayoutCase{"BgrRestart", 200, 203, 131, true},
                                         LayoutCase{"Yuv422", 600, 208, 129, false},
                                         LayoutCase{"Yuv422ShortLastInterval", 600, 176, 136,
                                                    true}),
                         testing_support::CaseName());

// Sets accepted and refused settings side by side, so that each limit shows from both sides: 128
// passes and 127 does not, 10 bits pass for 4:2:2 but not for BGR, and Bayer code 7 matters only
// when the picture is read as a mosaic.
TEST(ReferenceEncoderTest, RefusesWhatTheEncodersRefuse) {
    struct Case {
        const char* name;
        std::int32_t width, height, format, bits;
        bool colour;
        std::int32_t bayerCode;
        bool accepted;
    };
    const Case cases[] = {
        {"smallest", 128, 128, 100, 8, false, 2, true},
        {"width 127", 127, 128, 200, 8, false, 2, false},
        {"height 127", 128, 127, 200, 8, false, 2, false},
        {"format 500", 256, 256, 500, 8, false, 2, false},
        {"BGR with 10 bits", 256, 256, 200, 10, false, 2, false},
        {"YUV 4:2:2 with 10 bits", 256, 256, 600, 10, false, 2, true},
        {"grey as Bayer with code 7", 256, 256, 100, 8, true, 7, false},
        {"Bayer as grey with code 7", 256, 256, 101, 8, false, 7, true},
        {"Bayer width 130", 130, 256, 101, 8, true, 2, false},
        {"4:2:2 width 136", 136, 256, 700, 8, false, 2, false},
        {"BGR width 131", 131, 256, 200, 8, false, 2, true},
        {"output beyond 32 bits", 65536, 16384, 100, 8, false, 2, false},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps the lines of one refusal from counting for the next.
        testing_support::DebugCapture debug;
        ReferenceSettings settings;
        settings.width = c.width;
        settings.height = c.height;
        settings.formatCode = c.format;
        settings.bitsPerPixel = c.bits;
        settings.colour = c.colour;
        settings.bayerCode = c.bayerCode;
        EXPECT_EQ(ReferenceEncoder::Create(settings).has_value(), c.accepted) << c.name;
        // A refusal must leave a debug line and an accepted setting must leave none, so the log is
        // empty exactly when the case is accepted.
        EXPECT_EQ(debug.Lines().empty(), c.accepted) << c.name;
    }
}

TEST(ReferenceEncoderTest, App1BytesAreCarriedOrTheFrameRefused) {
    ReferenceSettings settings;
    settings.width = 128;
    settings.height = 128;
    settings.formatCode = 200;
    settings.restartMarkers = true;
    const auto encoder = ReferenceEncoder::Create(settings);
    ASSERT_TRUE(encoder.has_value());
    const std::vector<std::uint8_t> picture = Picture(InputKind::Bgr, 128, 128, false);
    // The payload ends in FF D9, the bytes of an EOI marker. They must pass through unchanged, and
    // a decoder has to skip them by the segment length.
    const std::vector<std::uint8_t> app1 = {'E', 'x', 'i', 'f', 0, 0, 0xFF, 0xD9};
    const std::vector<std::uint8_t> stream =
        encoder->Encode(picture, 80, app1.data(), static_cast<std::int32_t>(app1.size()));
    // The 12 bytes are the APP1 marker, the length and the 8 payload bytes. The length counts its
    // own two bytes, hence 0x000A. Without APP1 this header would take 673 + 6 = 679 bytes, the
    // last 14 of them the SOS segment, so offset 665 is right before SOS.
    ASSERT_EQ(
        std::vector<std::uint8_t>(stream.begin() + 665, stream.begin() + 677),
        (std::vector<std::uint8_t>{0xFF, 0xE1, 0x00, 0x0A, 'E', 'x', 'i', 'f', 0, 0, 0xFF, 0xD9}));
    const auto decoded = jpeg_test::LibjpegDecompress(stream, JCS_RGB);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->warnings, 0);

    // One byte above the limit; this and the negative length below must give an empty stream, not
    // a shortened segment.
    const std::vector<std::uint8_t> large(kMaxApp1Length + 1, 1);
    EXPECT_TRUE(encoder->Encode(picture, 80, large.data(), kMaxApp1Length + 1).empty());
    EXPECT_TRUE(encoder->Encode(picture, 80, app1.data(), -1).empty());
    // A picture shorter than its size is not read past its end.
    EXPECT_TRUE(encoder->Encode(std::span(picture).first(picture.size() - 1), 80).empty());
}

TEST(ReferenceEncoderTest, DataThatDoesNotFitTheOutputIsNotEncoded) {
    // Noise at quality 100 needs more than the three bytes per pixel of the output buffer.
    ReferenceSettings settings;
    settings.width = 128;
    settings.height = 128;
    settings.formatCode = 400;
    const auto encoder = ReferenceEncoder::Create(settings);
    ASSERT_TRUE(encoder.has_value());
    // The buffer here is 128 * 128 * 3 = 49152 bytes. The next line codes the same noise with the
    // same encoder at quality 30, which shows that the size was the reason and that a refused
    // frame leaves the encoder usable.
    EXPECT_TRUE(encoder->Encode(Picture(InputKind::Rgb, 128, 128, true), 100).empty());
    EXPECT_FALSE(encoder->Encode(Picture(InputKind::Rgb, 128, 128, true), 30).empty());
}

// Tables with 16-bit entries and a matrix with a large gain give samples beyond 8 bits, which
// are clamped: the stream stays decodable and saturates.
TEST(ReferenceEncoderTest, SamplesAreClampedAfterTablesAndMatrix) {
    for (const std::int32_t format : {101, 200}) {
        ReferenceSettings settings;
        settings.width = 128;
        settings.height = 128;
        settings.formatCode = format;
        settings.colour = true;
        // Every red input maps to 65535, and the first matrix row multiplies that by 40, far
        // beyond 8 bits. The second row has a gain of -40, so green falls below zero and tests the
        // lower clamp; blue passes unchanged.
        settings.luts.red.fill(65535);
        settings.matrix = {40, 0, 0, 0, 0, -40, 0, 0, 0, 0, 1, 0};
        const auto encoder = ReferenceEncoder::Create(settings);
        ASSERT_TRUE(encoder.has_value());
        const std::vector<std::uint8_t> stream =
            encoder->Encode(Picture(encoder->Kind(), 128, 128, false), 90);
        ASSERT_FALSE(stream.empty()) << format;
        const auto decoded = jpeg_test::LibjpegDecompress(stream, JCS_RGB);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->warnings, 0);
        // The check allows 250 instead of 255 because quantisation may move a saturated sample a
        // little.
        EXPECT_GE(decoded->pixels[0], 250) << format;  // red saturated
    }
}

TEST(ReferenceStagesTest, DemosaicingReadsTheEdgesAsTheTileLoadDoes) {
    // An 8 x 4 BGGR mosaic whose samples tell their position.
    const int width = 8, height = 4;
    // Sample i holds 4 * i, at most 124, so no two positions share a value and a read from the
    // wrong place changes the result.
    std::vector<std::uint8_t> mosaic(width * height);
    for (int i = 0; i < width * height; ++i)
        mosaic[i] = static_cast<std::uint8_t>(4 * i);
    const PictureView view{InputKind::Bayer, width, height, mosaic};
    const ChannelLuts luts = ChannelLuts::Identity();
    const auto at = [&](int x, int y) { return float(mosaic[y * width + x]); };
    // (0, 0) is blue; the row above reads row 0, the column left reads word 0 (so x = -1 is
    // pixel 3), and the gradients decide green.
    const RgbSample corner = DemosaicPixel(view, BayerPattern::Bggr, 0, 0, luts, kIdentityMatrix);
    EXPECT_EQ(corner.blue, at(0, 0));
    // The four values are 12, 4, 44 and 36; their sum 96 shifted by 2 gives 24. Row 0 and column 3
    // stand in for the neighbours above and to the left that the picture does not have.
    EXPECT_EQ(corner.red,
              float((int(at(3, 0)) + int(at(1, 0)) + int(at(3, 1)) + int(at(1, 1))) >> 2));
    // At a red site inside, equal gradients take the mean of the four direct neighbours.
    std::vector<std::uint8_t> flat(width * height, 100);
    // Only the centre differs from its surroundings, so green and blue must stay at 100 unless the
    // red sample leaks into them.
    flat[1 * width + 3] = 60;  // the red site (3, 1)
    const PictureView flatView{InputKind::Bayer, width, height, flat};
    const RgbSample red = DemosaicPixel(flatView, BayerPattern::Bggr, 3, 1, luts, kIdentityMatrix);
    EXPECT_EQ(red.red, 60);
    EXPECT_EQ(red.green, 100);
    EXPECT_EQ(red.blue, 100);
    // The last row reads itself below, never rows past the picture.
    const RgbSample bottom = DemosaicPixel(view, BayerPattern::Bggr, 2, 3, luts, kIdentityMatrix);
    // In a BGGR mosaic (2, 3) is a green site with blue above and below. The row below does not
    // exist, so the site's own sample takes its place: (72 + 104) >> 1 = 88.
    EXPECT_EQ(bottom.green, at(2, 3));
    EXPECT_EQ(bottom.blue, float((int(at(2, 2)) + int(at(2, 3))) >> 1));
}

}  // namespace
}  // namespace gpu
