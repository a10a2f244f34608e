// The processor JPEG encoder: records that TurboJPEG decodes to the source within a small
// error, EXIF placement, the capacity it is told, and what it refuses.
#include <gtest/gtest.h>

#include <cstring>

#include "pixmorph/ImageFormat.h"
#include "pixmorph/JpegEncoder.h"
#include "platform/Endian.h"
#include "platform/testing/CaseNames.h"
#include "tests/support/JpegDecode.h"
#include "tests/support/JpegTestFrames.h"

namespace {

using testing_support::PrintTo;

using jpeg_test::DecodeStream;
using jpeg_test::Gradient;

constexpr std::uint32_t kWidth = 64;
constexpr std::uint32_t kHeight = 48;

// Sets an encoder up on the processor for one layout at quality 90.
void SetUpCpu(CIppJpegEncoder& encoder, std::uint32_t format, std::uint32_t bitDepth,
              int quality = 90) {
    CJPEGIppImageInitParam param;
    param.quality = quality;
    JPEG_ENCODER kind = JPEG_ENCODER_CPU;
    // A failed ASSERT returns from this helper alone, and the calling test carries on with an
    // encoder that is not set up.
    ASSERT_TRUE(encoder.Initialize(param, kWidth, kHeight, bitDepth, 8, format, kind, false, 0,
                                   nullptr, nullptr));
    // Initialize takes the kind as a variable it may change, so the test confirms that the
    // processor encoder is what was set up.
    EXPECT_EQ(kind, JPEG_ENCODER_CPU);
}

// The stream of a record after its length word, which must match the bytes written.
std::vector<std::uint8_t> StreamOf(const std::vector<std::uint8_t>& record) {
    const auto length = platform::LoadLE<std::int32_t>(record.data());
    // Six bytes are the length word and at least a two-byte marker. The upper limit keeps the
    // range built below inside the record.
    EXPECT_GE(length, 6);
    EXPECT_LE(static_cast<std::size_t>(length), record.size());
    // The record buffer is sized for the worst case, so the stream ends at the length word's value
    // and not at the end of the vector.
    return {record.begin() + 4, record.begin() + length};
}

struct LayoutCase {
    const char* name;
    std::uint32_t format;
    std::uint32_t bitDepth;
    // Bytes per pixel in the source, counting the unused fourth byte of BGRX, so it also serves as
    // the stride when the expected pixels are built.
    std::uint32_t channels;
    bool decodesGrey;
};

class EncodeLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(EncodeLayout, DecodesToTheSourceWithinASmallError) {
    const LayoutCase c = GetParam();
    CIppJpegEncoder encoder;
    SetUpCpu(encoder, c.format, c.bitDepth);
    const std::vector<std::uint8_t> source = Gradient(kWidth, kHeight, c.channels);
    std::vector<std::uint8_t> record(
        CIppJpegEncoder::RecordCapacity(kWidth, kHeight, c.format, c.bitDepth, 0));
    ASSERT_FALSE(record.empty());
    ASSERT_TRUE(encoder.Encode(kWidth, kHeight, c.bitDepth, 8, c.format, nullptr, nullptr,
                               source.data(), record.data(), record.size(), nullptr, 0));

    const std::vector<std::uint8_t> stream = StreamOf(record);
    const auto decoded = DecodeStream(stream.data(), stream.size());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, int(kWidth));
    EXPECT_EQ(decoded->height, int(kHeight));
    EXPECT_EQ(decoded->grey, c.decodesGrey);

    // The decoded frame in the source's own channel order.
    std::vector<std::uint8_t> expected;
    for (std::size_t i = 0; i < std::size_t{kWidth} * kHeight; ++i) {
        const std::uint8_t* p = &source[i * c.channels];
        // Grey frames compare one byte per pixel. The Bayer layout belongs here too: its mosaic is
        // encoded as plain grey samples, without turning it into colour.
        if (c.decodesGrey) {
            expected.push_back(p[0]);
        } else if (c.format == FORMAT_RGB) {
            // DecodeStream gives B, G, R, so an RGB source pixel 1, 2, 3 is expected as 3, 2, 1.
            // The last branch keeps the order and drops the fourth byte of BGRX.
            expected.insert(expected.end(), {p[2], p[1], p[0]});
        } else {
            expected.insert(expected.end(), {p[0], p[1], p[2]});
        }
    }
    EXPECT_LT(jpeg_test::MeanAbsError(decoded->pixels, expected), 3.0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, EncodeLayout,
                         testing::Values(LayoutCase{"Mono", FORMAT_MONO, 8, 1, true},
                                         LayoutCase{"Bayer", FORMAT_MONO_BAYER, 8, 1, true},
                                         LayoutCase{"Bgr", FORMAT_BGR, 24, 3, false},
                                         LayoutCase{"Rgb", FORMAT_RGB, 24, 3, false},
                                         LayoutCase{"Bgrx", FORMAT_BGRX, 32, 4, false}),
                         testing_support::CaseName());

TEST(JpegEncoder, PutsTheExifBytesInAnApp1SegmentRightAfterSoi) {
    CIppJpegEncoder encoder;
    SetUpCpu(encoder, FORMAT_MONO, 8);
    const std::vector<std::uint8_t> source = Gradient(kWidth, kHeight, 1);
    const std::uint8_t exif[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0};
    // The EXIF size has to be part of the capacity request, because the segment takes space in the
    // record on top of the compressed image.
    std::vector<std::uint8_t> record(
        CIppJpegEncoder::RecordCapacity(kWidth, kHeight, FORMAT_MONO, 8, sizeof exif));
    ASSERT_TRUE(encoder.Encode(kWidth, kHeight, 8, 8, FORMAT_MONO, nullptr, nullptr, source.data(),
                               record.data(), record.size(), exif, sizeof exif));

    const std::vector<std::uint8_t> stream = StreamOf(record);
    // SOI, then the APP1 marker and its length, high byte first. The length counts its own two
    // bytes, so the 10 EXIF bytes give 12, stored as 0 and 12.
    const std::uint8_t head[] = {0xFF, 0xD8, 0xFF, 0xE1, 0, sizeof exif + 2};
    // Checked before the two memcmp calls, which would otherwise read past a short stream.
    ASSERT_GT(stream.size(), sizeof head + sizeof exif);
    EXPECT_EQ(std::memcmp(stream.data(), head, sizeof head), 0);
    EXPECT_EQ(std::memcmp(stream.data() + sizeof head, exif, sizeof exif), 0);
    EXPECT_TRUE(DecodeStream(stream.data(), stream.size()));
}

TEST(JpegEncoder, NeverWritesPastTheCapacityItIsTold) {
    // Noise at quality 100 compresses worst; the bound must still hold it, and one byte less
    // than the stream needs is refused without a byte written behind the capacity.
    CIppJpegEncoder encoder;
    SetUpCpu(encoder, FORMAT_BGR, 24, 100);
    std::vector<std::uint8_t> noise(std::size_t{kWidth} * kHeight * 3);
    // A fixed seed gives the same noise in every run. The unsigned arithmetic wraps at 32 bits by
    // definition, and the byte is taken from bits 16 to 23, as the low bits of such a generator
    // repeat quickly.
    std::uint32_t state = 12345;
    for (auto& byte : noise)
        byte = static_cast<std::uint8_t>((state = state * 1103515245 + 12345) >> 16);
    const std::size_t bound = CIppJpegEncoder::RecordCapacity(kWidth, kHeight, FORMAT_BGR, 24, 0);
    std::vector<std::uint8_t> record(bound);
    ASSERT_TRUE(encoder.Encode(kWidth, kHeight, 24, 8, FORMAT_BGR, nullptr, nullptr, noise.data(),
                               record.data(), record.size(), nullptr, 0));
    const auto length = static_cast<std::size_t>(platform::LoadLE<std::int32_t>(record.data()));

    constexpr std::uint8_t kGuard = 0xA5;
    // Holds the full record plus 64 guard bytes, so an overrun lands in memory the test owns and
    // can inspect.
    std::vector<std::uint8_t> tight(length + 64, kGuard);
    EXPECT_FALSE(encoder.Encode(kWidth, kHeight, 24, 8, FORMAT_BGR, nullptr, nullptr, noise.data(),
                                tight.data(), length - 1, nullptr, 0));
    // Starts at the first byte beyond the capacity given. With a 1000-byte record the encoder is
    // told 999, and the bytes from index 999 to 1063 must still hold the guard value.
    for (std::size_t i = length - 1; i < tight.size(); ++i)
        ASSERT_EQ(tight[i], kGuard) << i;
    // Exactly the needed length is enough, so the capacity check must not ask for spare room. This
    // relies on the same pixels and settings giving a record of the same length again.
    EXPECT_TRUE(encoder.Encode(kWidth, kHeight, 24, 8, FORMAT_BGR, nullptr, nullptr, noise.data(),
                               tight.data(), length, nullptr, 0));
}

TEST(JpegEncoder, RefusesWhatItCannotEncode) {
    const std::vector<std::uint8_t> source = Gradient(kWidth, kHeight, 3);
    // 65536 bytes against a raw frame of 64 * 48 * 3 = 9216, so lack of room is not what makes the
    // unsupported layouts fail.
    std::vector<std::uint8_t> record(1 << 16);
    CJPEGIppImageInitParam param;
    JPEG_ENCODER kind = JPEG_ENCODER_CPU;

    CIppJpegEncoder encoder;
    EXPECT_FALSE(encoder.Encode(kWidth, kHeight, 24, 8, FORMAT_BGR, nullptr, nullptr, source.data(),
                                record.data(), record.size(), nullptr, 0))
        << "not set up";
    param.lossless = true;
    EXPECT_FALSE(encoder.Initialize(param, kWidth, kHeight, 24, 8, FORMAT_BGR, kind, false, 0,
                                    nullptr, nullptr));
    param.lossless = false;
    EXPECT_FALSE(
        encoder.Initialize(param, 0, kHeight, 8, 8, FORMAT_MONO, kind, false, 0, nullptr, nullptr));
    // The GPU kind is requested with a null device and a null callback.
    kind = JPEG_ENCODER_GPU;
    EXPECT_FALSE(encoder.Initialize(param, kWidth, kHeight, 8, 8, FORMAT_MONO, kind, false, 0,
                                    nullptr, nullptr))
        << "no device";
    // The failed call must leave the kind as requested, rather than report a switch to the
    // processor encoder.
    EXPECT_EQ(kind, JPEG_ENCODER_GPU);

    // The same object is set up after three failed calls to Initialize, so a failure must leave it
    // usable. From here on, refusals are due to the arguments of Encode.
    SetUpCpu(encoder, FORMAT_BGR, 24);
    for (const auto& [format, depth] :
         {std::pair{FORMAT_YUV422, 16u}, std::pair{FORMAT_MONO, 16u}, std::pair{FORMAT_BGR, 48u}}) {
        EXPECT_FALSE(encoder.Encode(kWidth, kHeight, depth, 8, format, nullptr, nullptr,
                                    source.data(), record.data(), record.size(), nullptr, 0))
            << format << "/" << depth;
        // A capacity of 0 is how RecordCapacity reports a layout the processor encoder does not
        // take. It has to agree with Encode, since callers size their buffers from it.
        EXPECT_EQ(CIppJpegEncoder::RecordCapacity(kWidth, kHeight, format, depth, 0), 0u);
    }
    EXPECT_FALSE(encoder.Encode(kWidth, kHeight, 24, 8, FORMAT_BGR, nullptr, nullptr, nullptr,
                                record.data(), record.size(), nullptr, 0))
        << "no pixels";
    // A segment's 16-bit length tops out at 65535 and includes its own two bytes, which leaves
    // 65533 for the payload. This vector is one byte over.
    std::vector<std::uint8_t> exif(65534, 0);
    EXPECT_FALSE(encoder.Encode(kWidth, kHeight, 24, 8, FORMAT_BGR, nullptr, nullptr, source.data(),
                                record.data(), record.size(), exif.data(),
                                static_cast<std::uint32_t>(exif.size())))
        << "EXIF longer than a segment holds";
}

TEST(JpegEncoder, SuggestsTheLayoutItsKindEncodes) {
    struct Case {
        std::uint32_t format, bitDepth, realBitDepth;
        std::uint32_t cpuFormat, cpuDepth;
    };
    // Layouts the processor encoder takes come back unchanged. Deeper samples drop to 8 bits, as
    // 48-bit BGR becomes 24-bit; big-endian mono becomes plain mono; and the YUV and 565 layouts
    // become 24-bit BGR.
    const Case cases[] = {
        {FORMAT_MONO, 8, 8, FORMAT_MONO, 8},
        {FORMAT_MONO, 16, 12, FORMAT_MONO, 8},
        {FORMAT_MONO_BAYER, 8, 8, FORMAT_MONO_BAYER, 8},
        {FORMAT_MONO_BE, 16, 16, FORMAT_MONO, 8},
        {FORMAT_BGR, 24, 8, FORMAT_BGR, 24},
        {FORMAT_BGR, 48, 12, FORMAT_BGR, 24},
        {FORMAT_RGB, 24, 8, FORMAT_RGB, 24},
        {FORMAT_BGRX, 32, 8, FORMAT_BGRX, 32},
        {FORMAT_YUV422, 16, 8, FORMAT_BGR, 24},
        {FORMAT_UVY411, 12, 8, FORMAT_BGR, 24},
        {FORMAT_BGR565, 16, 8, FORMAT_BGR, 24},
    };
    CIppJpegEncoder encoder;
    // Set up for mono, yet asked about colour layouts below, so the suggestion follows the layout
    // passed in and not the one given to Initialize.
    SetUpCpu(encoder, FORMAT_MONO, 8);
    CJPEGIppImageInitParam param;
    for (const Case& c : cases) {
        std::uint32_t format = 0, depth = 0, real = 0;
        // The real bit depth comes before the storage depth here, the reverse of Initialize and
        // Encode. Both are plain integers, so swapping them would still compile; for 12-bit mono
        // the call passes 12 and then 16.
        ASSERT_TRUE(encoder.SuggestFormat(param, c.format, c.realBitDepth, c.bitDepth, format,
                                          depth, real));
        EXPECT_EQ(format, c.cpuFormat) << c.format;
        EXPECT_EQ(depth, c.cpuDepth) << c.format;
        EXPECT_EQ(real, 8u) << c.format;
    }
    // Format 0 gets no suggestion, and the call reports that by returning false.
    std::uint32_t format = 0, depth = 0, real = 0;
    EXPECT_FALSE(encoder.SuggestFormat(param, 0, 8, 8, format, depth, real));
}

}  // namespace
