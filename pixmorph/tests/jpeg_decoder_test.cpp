// The JPEG decoder: geometry of a stream, records decoded into packed rows, and the records it
// refuses without reading past them.
#include <gtest/gtest.h>

#include <algorithm>

#include "pixmorph/ImageFormat.h"
#include "pixmorph/JpegDecoder.h"
#include "pixmorph/JpegEncoder.h"
#include "platform/Endian.h"
#include "platform/testing/TestSupport.h"
#include "tests/support/JpegTestFrames.h"

namespace {

constexpr std::uint32_t kWidth = 40;
constexpr std::uint32_t kHeight = 24;

// A record of a gradient frame of the given layout.
std::vector<std::uint8_t> EncodedRecord(std::uint32_t format, std::uint32_t bitDepth,
                                        std::uint32_t channels,
                                        std::vector<std::uint8_t>* source = nullptr) {
    CIppJpegEncoder encoder;
    CJPEGIppImageInitParam param;
    param.quality = 95;
    JPEG_ENCODER kind = JPEG_ENCODER_CPU;
    EXPECT_TRUE(encoder.Initialize(param, kWidth, kHeight, bitDepth, 8, format, kind, false, 0,
                                   nullptr, nullptr));
    const std::vector<std::uint8_t> pixels = jpeg_test::Gradient(kWidth, kHeight, channels);
    // Allocated at the upper bound, since the compressed size is not known until Encode has run.
    std::vector<std::uint8_t> record(
        CIppJpegEncoder::RecordCapacity(kWidth, kHeight, format, bitDepth, 0));
    EXPECT_TRUE(encoder.Encode(kWidth, kHeight, bitDepth, 8, format, nullptr, nullptr,
                               pixels.data(), record.data(), record.size(), nullptr, 0));
    // The length word counts itself and the stream, so trimming to it makes record.size() the
    // exact record length. The tests below depend on that when they build a length one past the
    // end or cut the record in half.
    record.resize(platform::LoadLE<std::uint32_t>(record.data()));
    if (source != nullptr) *source = pixels;
    return record;
}

TEST(JpegDecoder, ReportsTheGeometryAndDecodesGreyAndColour) {
    struct Case {
        std::uint32_t format, bitDepth, channels;
    };
    // One grey and one colour layout, so the reported format and depth have to come from the
    // stream and cannot be constants.
    for (const Case c : {Case{FORMAT_MONO, 8, 1}, Case{FORMAT_BGR, 24, 3}}) {
        std::vector<std::uint8_t> source;
        const std::vector<std::uint8_t> record =
            EncodedRecord(c.format, c.bitDepth, c.channels, &source);
        CIppJpegDecoder decoder;
        std::uint32_t width = 0, height = 0, depth = 0, real = 0, format = 0;
        // ReceiveVideoInfo takes the bare JPEG stream, hence the skipped four bytes, while
        // DecodeJpegData below takes the whole record with its length word.
        ASSERT_TRUE(decoder.ReceiveVideoInfo(record.data() + 4,
                                             static_cast<std::uint32_t>(record.size() - 4), width,
                                             height, depth, real, format));
        EXPECT_EQ(width, kWidth);
        EXPECT_EQ(height, kHeight);
        EXPECT_EQ(depth, c.bitDepth);
        EXPECT_EQ(real, 8u);
        EXPECT_EQ(format, c.format);

        std::vector<std::uint8_t> pixels(source.size());
        ASSERT_TRUE(decoder.DecodeJpegData(record.data(), static_cast<std::uint32_t>(record.size()),
                                           pixels.data(),
                                           static_cast<std::uint32_t>(pixels.size())));
        // JPEG is lossy even at quality 95, so the pixels are compared by mean error and not for
        // equality.
        EXPECT_LT(jpeg_test::MeanAbsError(pixels, source), 3.0) << c.format;
    }
}

TEST(JpegDecoder, RefusesRecordsItCannotTrust) {
    const std::vector<std::uint8_t> good = EncodedRecord(FORMAT_MONO, 8, 1);
    const auto size = static_cast<std::uint32_t>(good.size());
    // A fill value that shows whether a refused record wrote to the first output pixel.
    constexpr std::uint8_t kUntouched = 0x5A;
    std::vector<std::uint8_t> pixels(kWidth * kHeight, kUntouched);
    const auto capacity = static_cast<std::uint32_t>(pixels.size());
    CIppJpegDecoder decoder;

    struct Case {
        const char* what;
        std::int32_t lengthWord;
        std::uint32_t recordBytes;
        std::uint32_t capacity;
    };
    // Each row breaks one condition and keeps the others valid. A length word of 5 leaves a single
    // stream byte after the word itself; the 3-byte record cannot even hold the word; and the last
    // row offers 959 bytes for a frame of 40 * 24 = 960.
    const Case cases[] = {
        {"length word below the shortest record", 5, size, capacity},
        {"length word past the record", std::int32_t(size + 1), size, capacity},
        {"negative length word", -4, size, capacity},
        {"record shorter than a length word", std::int32_t(size), 3, capacity},
        {"pixels too small", std::int32_t(size), size, capacity - 1},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, because the length word is overwritten in place.
        std::vector<std::uint8_t> record = good;
        platform::StoreLE<std::int32_t>(record.data(), c.lengthWord);
        EXPECT_FALSE(
            decoder.DecodeJpegData(record.data(), c.recordBytes, pixels.data(), c.capacity))
            << c.what;
        EXPECT_EQ(pixels[0], kUntouched) << c.what;
    }

    std::vector<std::uint8_t> garbage(200, 0x11);
    // The length word agrees with the 200 bytes passed, so the length checks are satisfied and the
    // refusal has to come from the stream's content. ReceiveVideoInfo gets the same bytes without
    // the word, 196 of them.
    platform::StoreLE<std::int32_t>(garbage.data(), 200);
    EXPECT_FALSE(decoder.DecodeJpegData(garbage.data(), 200, pixels.data(), capacity));
    std::uint32_t w, h, d, r, f;
    EXPECT_FALSE(decoder.ReceiveVideoInfo(garbage.data() + 4, 196, w, h, d, r, f));

    // A stream cut in its entropy-coded data fails instead of reading on.
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + good.size() / 2);
    // The length word is rewritten to the shortened size; otherwise the record would be refused
    // for its length before the stream was looked at. The midpoint here is that of the whole
    // record, headers included, whereas the next test takes the midpoint of the data after the SOS
    // segment and expects success.
    platform::StoreLE<std::int32_t>(cut.data(), std::int32_t(cut.size()));
    EXPECT_FALSE(decoder.DecodeJpegData(cut.data(), static_cast<std::uint32_t>(cut.size()),
                                        pixels.data(), capacity));
}

// TurboJPEG's messages reach the debug output; a warning (data missing at the end of the stream,
// decoded grey) is no failure, an error is.
TEST(JpegDecoder, TurboJpegWarningsDecodeAndErrorsFail) {
    const std::vector<std::uint8_t> good = EncodedRecord(FORMAT_MONO, 8, 1);
    std::vector<std::uint8_t> whole(kWidth * kHeight);
    CIppJpegDecoder decoder;
    ASSERT_TRUE(decoder.DecodeJpegData(good.data(), static_cast<std::uint32_t>(good.size()),
                                       whole.data(), static_cast<std::uint32_t>(whole.size())));

    // Cut halfway through the entropy-coded data that follows the SOS segment.
    const std::uint8_t sos[] = {0xFF, 0xDA};
    const auto marker = std::search(good.begin(), good.end(), std::begin(sos), std::end(sos));
    ASSERT_NE(marker, good.end());
    // The two bytes after the marker are the segment's length, high byte first, and count
    // themselves but not the marker. For one grey component they are 0x00 0x08, so the data starts
    // 2 + 8 = 10 bytes after the marker.
    const std::size_t dataStart =
        static_cast<std::size_t>(marker - good.begin()) + 2 + (marker[2] << 8 | marker[3]);
    // Averaging the data's start and end offsets gives its middle and keeps every header whole. If
    // the data ran from 340 to 440, the cut would fall at 390.
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + (dataStart + good.size()) / 2);
    platform::StoreLE<std::int32_t>(cut.data(), std::int32_t(cut.size()));
    std::vector<std::uint8_t> pixels(whole.size());
    // Created after the intact record was decoded, so it holds just the messages of the calls that
    // follow.
    testing_support::DebugCapture capture;
    EXPECT_TRUE(decoder.DecodeJpegData(cut.data(), static_cast<std::uint32_t>(cut.size()),
                                       pixels.data(), static_cast<std::uint32_t>(pixels.size())));
    EXPECT_EQ(capture.Lines(), std::vector<std::wstring>{L"TurboJPEG: Premature end of JPEG file"});
    // Rows are coded from the top down, so the top row lies before the cut and must match the full
    // decode exactly, while rows after the cut have lost their data.
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.begin() + kWidth, whole.begin()));  // top row

    // Drops the warning, so that the next comparison sees the error message alone.
    capture.Clear();
    std::vector<std::uint8_t> garbage(200, 0x11);
    platform::StoreLE<std::int32_t>(garbage.data(), 200);
    EXPECT_FALSE(decoder.DecodeJpegData(garbage.data(), 200, pixels.data(),
                                        static_cast<std::uint32_t>(pixels.size())));
    // The two bytes quoted are the first of the stream, after the length word, which shows that
    // the word is not handed to TurboJPEG.
    EXPECT_EQ(capture.Lines(),
              std::vector<std::wstring>{L"TurboJPEG: Not a JPEG file: starts with 0x11 0x11"});
}

}  // namespace
