// Lossless JPEG: bit-exact round trips through our decoder and libavcodec's, streams of another
// writer (standard tables, restarts, extra segments), damaged streams refused, and the JPEG
// classes' lossless mode.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "pixmorph/ImageFormat.h"
#include "pixmorph/JpegDecoder.h"
#include "pixmorph/JpegEncoder.h"
#include "pixmorph/LosslessJpeg.h"
#include "platform/Endian.h"
#include "platform/testing/TestSupport.h"

namespace pixmorph {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Samples as bytes: one a sample up to 8 bits, else two (native order).
struct Image {
    LosslessJpegFrame frame;
    // Rows follow each other without padding, so sample (x, y) is number y * width + x.
    Bytes bytes;
};

// Smooth shading with hard edges, sensor-like noise and a few samples at both ends of the
// range, so that large differences and long codes occur.
Image NoisyImage(std::uint32_t width, std::uint32_t height, std::uint32_t precision,
                 unsigned seed = 1) {
    Image image{{width, height, precision}, {}};
    // The largest sample, 4095 for 12 bits. The noise below scales with it: its deviation is about
    // 2.3 at 8 bits and about 329 at 16.
    const std::uint32_t top = (1u << precision) - 1;
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, top / 200.0 + 1.0);
    image.bytes.resize(image.frame.ImageBytes());
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // The shading climbs from 0.2 to at most 0.7 of the range across a row, and blocks of
            // 5 x 3 samples alternately add 0.2, which gives the hard edges.
            double v = top * (0.2 + 0.5 * x / (width + 1.0) + 0.2 * ((x / 5 + y / 3) % 2));
            v += noise(random);
            // Noise can push a value below 0 or above the top. The clamp has to come before the
            // conversion, because converting a negative double to an unsigned type is undefined.
            std::uint32_t sample = static_cast<std::uint32_t>(std::clamp(v, 0.0, double(top)));
            // Plants an extreme at every position where 7x + 3y is a multiple of 29: 1 where x + y
            // is even, the top value where it is odd. Sample (0, 0) is therefore 1 in every image,
            // and that is the whole of a 1 x 1 image.
            if ((x * 7 + y * 3) % 29 == 0) sample = (x + y) % 2 == 0 ? 1 : top;
            const std::size_t i = std::size_t{y} * width + x;
            if (image.frame.BytesPerSample() == 1) {
                image.bytes[i] = static_cast<std::uint8_t>(sample);
            } else {
                platform::StoreLE(image.bytes.data() + 2 * i, static_cast<std::uint16_t>(sample));
            }
        }
    }
    return image;
}

// Encodes into a buffer of the size LosslessJpegBound gives and cuts it to the length written. A
// length of 0 means failure; it is reported with EXPECT because ASSERT cannot be used in a
// function that returns a value, so the caller then goes on with an empty stream.
Bytes Encoded(const Image& image, const LosslessJpegOptions& options) {
    Bytes stream(LosslessJpegBound(image.frame));
    const std::size_t length = EncodeLosslessJpeg(image.bytes.data(), image.frame, options, stream);
    EXPECT_GT(length, 0u);
    stream.resize(length);
    return stream;
}

// Decodes in two steps: the header gives the frame, whose ImageBytes sizes the buffer, and then
// the scan is decoded into it. A refusal at either step gives nullopt, so the tests on damaged
// streams need not know which step noticed the damage.
std::optional<Bytes> OurDecode(const Bytes& stream) {
    const auto frame = ReadLosslessJpegFrame(stream);
    if (!frame) return std::nullopt;
    Bytes pixels(frame->ImageBytes());
    if (!DecodeLosslessJpeg(stream, pixels.data(), pixels.size())) return std::nullopt;
    return pixels;
}

// libavcodec's JPEG decoder, as rows of native-order samples. It returns samples of 9-15 bits
// scaled to 16; they are scaled back to the stream's precision.
std::optional<Bytes> AvDecode(const Bytes& stream) {
    av_log_set_level(AV_LOG_QUIET);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    Bytes padded(stream);
    // libavcodec's bit readers may read past the end of the data, so it requires this many zeroed
    // bytes behind a packet. They are not counted in the packet's size. The packet only points
    // into this vector, which has to outlive its use.
    padded.resize(stream.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    packet->data = padded.data();
    packet->size = static_cast<int>(stream.size());
    std::optional<Bytes> pixels;
    // The chain stops at the first call that fails, or at a pixel format other than these two, and
    // leaves pixels empty; the frees below run either way.
    if (avcodec_open2(context, codec, nullptr) == 0 && avcodec_send_packet(context, packet) == 0 &&
        avcodec_receive_frame(context, frame) == 0 &&
        (frame->format == AV_PIX_FMT_GRAY8 || frame->format == AV_PIX_FMT_GRAY16LE)) {
        const std::size_t rowBytes =
            std::size_t(frame->width) * (frame->format == AV_PIX_FMT_GRAY8 ? 1 : 2);
        pixels.emplace(rowBytes * frame->height);
        // libavcodec may pad its rows, so linesize can exceed rowBytes and the frame cannot be
        // copied in one piece.
        for (int y = 0; y < frame->height; ++y) {
            std::memcpy(pixels->data() + y * rowBytes, frame->data[0] + y * frame->linesize[0],
                        rowBytes);
        }
        // Needs a stream that our own header reader accepts, since the result is dereferenced
        // unchecked. A 12-bit sample is shifted right by 4 and a 16-bit one by 0; for 8 bits the
        // loop condition is false from the start.
        const std::uint32_t precision = ReadLosslessJpegFrame(stream)->precision;
        for (std::size_t i = 0; precision > 8 && i < pixels->size(); i += 2) {
            const auto sample = platform::LoadLE<std::uint16_t>(pixels->data() + i);
            platform::StoreLE(pixels->data() + i,
                              static_cast<std::uint16_t>(sample >> (16 - precision)));
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return pixels;
}

TEST(LosslessJpeg, EveryPredictorRoundTripsBitExactlyThroughBothDecoders) {
    struct Size {
        std::uint32_t width, height;
    };
    for (const std::uint32_t precision : {8u, 12u, 16u}) {
        // The narrow sizes leave out neighbours that predictors use: 1 x 1 has none, 1 x 9 has
        // only samples above, 9 x 1 only samples to the left. 37 x 23 has all of them.
        for (const Size size : {Size{1, 1}, Size{1, 9}, Size{9, 1}, Size{37, 23}}) {
            const Image image = NoisyImage(size.width, size.height, precision);
            for (int predictor = 0; predictor <= 7; ++predictor) {  // 0: chosen per frame
                SCOPED_TRACE(testing::Message() << precision << " bits, " << size.width << "x"
                                                << size.height << ", predictor " << predictor);
                const Bytes stream = Encoded(image, {predictor, 0});
                EXPECT_EQ(OurDecode(stream), image.bytes);
                EXPECT_EQ(AvDecode(stream), image.bytes);
            }
        }
    }
}

TEST(LosslessJpeg, NoiseOfTheWholeRangeAndRestartIntervalsRoundTrip) {
    struct Case {
        std::uint32_t precision;
        std::uint32_t restartRows;
    };
    // The restart intervals divide the 20 rows differently: no restart, one after each row,
    // intervals of 3 rows with a last one of 2, and five equal intervals of 4.
    for (const Case c : {Case{16, 0}, Case{16, 1}, Case{8, 3}, Case{12, 4}}) {
        SCOPED_TRACE(testing::Message() << c.precision << " bits, restarts " << c.restartRows);
        Image image{{64, 20, c.precision}, {}};
        image.bytes.resize(image.frame.ImageBytes());
        std::mt19937 random(c.precision);
        for (std::size_t i = 0; i < image.bytes.size(); i += image.frame.BytesPerSample()) {
            // Keeps the top bits of a 32-bit random number, so every value of the precision can
            // occur: a shift by 20 leaves 0 to 4095 for 12 bits. The copy below takes the low
            // bytes, which come first in little-endian order.
            const std::uint32_t sample = random() >> (32 - c.precision);
            std::memcpy(&image.bytes[i], &sample, image.frame.BytesPerSample());
        }
        for (const int predictor : {1, 4, 7}) {
            const Bytes stream = Encoded(image, {predictor, c.restartRows});
            EXPECT_EQ(OurDecode(stream), image.bytes);
            EXPECT_EQ(AvDecode(stream), image.bytes);
        }
    }
}

// A difference of 32768 is category 16 and has no extra bits. (libavcodec reads 16 extra
// bits there, so only our decoder checks this case.)
TEST(LosslessJpeg, DifferencesOfHalfTheRangeHaveNoExtraBits) {
    Image image{{4, 2, 16}, Bytes(16)};
    // Differences are taken modulo 65536, where +32768 and -32768 are the same value, so there is
    // no sign left to code. With predictor 1 the first row gives 0 - 32768 (the starting
    // prediction is half the range), 32768 - 0, 0 - 32768 and 65535 - 0, which wraps to -1.
    const std::uint16_t samples[8] = {0, 32768, 0, 65535, 32768, 0, 32768, 1};
    std::memcpy(image.bytes.data(), samples, sizeof samples);
    for (int predictor = 1; predictor <= 7; ++predictor) {
        EXPECT_EQ(OurDecode(Encoded(image, {predictor, 0})), image.bytes) << predictor;
    }
}

TEST(LosslessJpeg, WiderSamplesRaiseThePrecision) {
    Image image = NoisyImage(16, 4, 12);
    // Byte 10 starts sample 5. The frame still says 12 bits, whose top is 4095, so 65535 can only
    // survive the round trip if the encoder writes a higher precision than it was told.
    platform::StoreLE<std::uint16_t>(image.bytes.data() + 10, 0xFFFF);
    const Bytes stream = Encoded(image, {});
    EXPECT_EQ(ReadLosslessJpegFrame(stream)->precision, 16u);
    EXPECT_EQ(OurDecode(stream), image.bytes);
}

// Bits written MSB first from a string of '0' and '1', FF bytes stuffed, padded with 1 bits.
Bytes ScanBytes(const std::string& bits) {
    // 13 bits get 3 ones. The outer remainder matters when the bits already fill whole bytes: 16
    // bits would otherwise get 8 ones, a byte too many.
    std::string padded = bits + std::string((8 - bits.size() % 8) % 8, '1');
    Bytes out;
    for (std::size_t i = 0; i < padded.size(); i += 8) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(padded.substr(i, 8), nullptr, 2)));
        // Without the zero byte a decoder would take FF and the byte after it for a marker.
        if (out.back() == 0xFF) out.push_back(0x00);
    }
    return out;
}

void Append(Bytes& to, const Bytes& bytes) {
    to.insert(to.end(), bytes.begin(), bytes.end());
}

// A 3 x 3 frame of 8 bits as another writer could code it: APP0 and COM segments, the
// standard luminance DC table as id 1 behind another table in the same DHT, predictor 6, a
// restart interval of two rows, and fill bytes before a marker.
TEST(LosslessJpeg, ReadsStreamsOfOtherWriters) {
    // Standard DC categories 0-11: lengths 2,3,3,3,3,3,4,5,6,7,8,9.
    const std::vector<std::string> code = {"00",     "010",     "011",      "100",
                                           "101",    "110",     "1110",     "11110",
                                           "111110", "1111110", "11111110", "111111110"};
    // Row 0 from the left: 130 (128 + 2), 127 (130 - 3), 127 (+ 0). Row 1: 0 (130 from above,
    // - 130), 255 (62 + 193), 200 (191 + 9). Row 2 starts an interval: 10 (128 - 118), 10 (+ 0),
    // 250 (+ 240).
    const std::string interval0 = code[2] + "10" + code[2] + "00" + code[0] + code[8] + "01111101" +
                                  code[8] + "11000001" + code[4] + "1001";
    // A negative difference d of category n is written as d + 2^n - 1: -118 has category 7 and
    // becomes 9, or 0001001. The same rule turns -3 into 00 and -130 into 01111101 in the first
    // interval.
    const std::string interval1 = code[7] + "0001001" + code[0] + code[8] + "11110000";
    // Predictor 6 is above + (left - above left) / 2. In row 1 that gives 127 + (0 - 130) / 2 = 62
    // and 127 + (255 - 127) / 2 = 191, the predictions to which 193 and 9 are added.
    const Bytes expected = {130, 127, 127, 0, 255, 200, 10, 10, 250};

    Bytes stream = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x06, 'J', 'F', 'I',
                    'F',  0xFF, 0xFE, 0x00, 0x05, 'h',  'i', '!'};
    // SOF3 with length 11: 8 bits, 3 rows, 3 columns and one component, whose id is 7. The scan
    // header has to name the same id.
    Append(stream, {0xFF, 0xC3, 0x00, 0x0B, 8, 0x00, 3, 0x00, 3, 1, 7, 0x11, 0});
    // The length covers its own 2 bytes and two tables. Each table has an id byte, 16 counts and
    // its symbols: 1 + 16 + 1 = 18 for table 0 and 1 + 16 + 12 = 29 for table 1. Table 0 has a
    // single one-bit code, so decoding with it by mistake would give other samples.
    Append(stream, {0xFF, 0xC4, 0x00, 2 + 18 + 29, 0x00, 1, 0, 0, 0, 0, 0,
                    0,    0,    0,    0,           0,    0, 0, 0, 0, 0, 5});
    Append(stream, {0x01, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0});
    for (std::uint8_t v = 0; v <= 11; ++v)
        stream.push_back(v);
    // The interval is counted in samples, not rows: 6 is two rows of 3.
    Append(stream, {0xFF, 0xDD, 0x00, 0x04, 0x00, 0x06});
    // 0x10 selects table 1 for component 7, and the 6 after it is the predictor.
    Append(stream, {0xFF, 0xDA, 0x00, 0x08, 1, 7, 0x10, 6, 0, 0});
    Append(stream, ScanBytes(interval0));
    // The first FF is the fill byte; FF D0 is the restart marker. Each interval is padded to whole
    // bytes on its own, because a marker has to start on a byte boundary.
    Append(stream, {0xFF, 0xFF, 0xD0});
    Append(stream, ScanBytes(interval1));
    Append(stream, {0xFF, 0xD9});

    EXPECT_EQ(OurDecode(stream), expected);
    EXPECT_EQ(AvDecode(stream), expected);
}

TEST(LosslessJpeg, DamagedStreamsAreRefusedWithADebugLine) {
    const Image image = NoisyImage(40, 12, 12);
    // Restarts every 4 of the 12 rows give three intervals, and so the two markers D0 and D1 in
    // the scan.
    const Bytes good = Encoded(image, {7, 4});
    // Byte offsets of the fixed layout: SOF3 at 2, its precision at 6, DHT at 15, ...
    const std::size_t dht = 15;
    // The table segment varies in size, so the offsets behind it are computed: its length field
    // counts itself but not the 2 marker bytes. The restart segment always takes 6 bytes. The two
    // ASSERTs confirm both results before any case relies on them.
    const std::size_t dri = dht + 2 + (std::size_t{good[dht + 2]} << 8 | good[dht + 3]);
    const std::size_t sos = dri + 6;
    ASSERT_EQ(good[dri + 1], 0xDD);
    ASSERT_EQ(good[sos + 1], 0xDA);
    struct Case {
        const char* name;
        std::size_t at;
        std::uint8_t value;
    };
    // Each case changes one byte of a good stream. In the table segment the class is at 4, the
    // counts start at 5 and the first symbol is at 21; three codes of one bit are impossible, as
    // there are only two. The interval was 4 * 40 = 160 samples, and 39 is not a multiple of the
    // 40-sample row. Table 1, which the missing-table case selects, is never defined.
    const Case cases[] = {
        {"baseline frame", 3, 0xC0},
        {"precision 1", 6, 1},
        {"precision 17", 6, 17},
        {"height from DNL", 8, 0},
        {"two components", 11, 2},
        {"table class 1", dht + 4, 0x10},
        {"code counts overflow", dht + 5, 3},
        {"category 17", dht + 21, 17},
        {"interval of part rows", dri + 5, 39},
        {"predictor 0", sos + 7, 0},
        {"predictor 8", sos + 7, 8},
        {"point transform 1", sos + 9, 1},
        {"missing table", sos + 6, 0x10},
        {"segment past the end", dht + 2, 0xF0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes damaged = good;
        damaged[c.at] = c.value;
        // Has to exist before the decode to catch what it prints.
        testing_support::DebugCapture debug;
        EXPECT_EQ(OurDecode(damaged), std::nullopt);
        EXPECT_NE(debug.Joined().find(L"Lossless JPEG: "), std::wstring::npos);
    }

    // The scan's restart markers and EOI, and every truncation.
    Bytes noRestart = good;
    // Renumbers the second restart marker so that it is out of sequence. The search starts behind
    // the scan header, where FF D1 can only be a marker, because FF data bytes are followed by 00.
    for (std::size_t i = sos + 10; i + 1 < noRestart.size(); ++i) {
        if (noRestart[i] == 0xFF && noRestart[i + 1] == 0xD1) noRestart[i + 1] = 0xD5;
    }
    EXPECT_EQ(OurDecode(noRestart), std::nullopt);
    // Covers every proper prefix, from the empty stream to the one that lacks just the last byte
    // of EOI.
    for (std::size_t length = 0; length < good.size(); ++length) {
        const Bytes truncated(good.begin(), good.begin() + std::ptrdiff_t(length));
        EXPECT_EQ(OurDecode(truncated), std::nullopt) << length;
    }
    // A buffer one byte short of the image is refused too.
    Bytes pixels(image.bytes.size() - 1);
    EXPECT_FALSE(DecodeLosslessJpeg(good, pixels.data(), pixels.size()));
}

TEST(LosslessJpeg, JpegClassesCodeLosslessRecords) {
    struct Case {
        std::uint32_t bitDepth, realBitDepth, precision;
    };
    // The last number is the precision expected in the stream: 6 real bits in an 8-bit sample are
    // coded as 8, and 0 real bits mean the full 16.
    for (const Case c : {Case{8, 8, 8}, Case{8, 6, 8}, Case{16, 12, 12}, Case{16, 0, 16}}) {
        SCOPED_TRACE(testing::Message() << c.bitDepth << "/" << c.realBitDepth);
        const Image image = NoisyImage(30, 7, c.precision, 5);
        CIppJpegEncoder encoder;
        CJPEGIppImageInitParam param;
        param.lossless = true;
        // Initialize takes this by reference: a GPU request for lossless coding comes back as CPU.
        JPEG_ENCODER kind = JPEG_ENCODER_GPU;
        ASSERT_TRUE(encoder.Initialize(param, 30, 7, c.bitDepth, c.realBitDepth, FORMAT_MONO_BAYER,
                                       kind, false, 0, nullptr, nullptr));
        EXPECT_EQ(kind, JPEG_ENCODER_CPU);
        Bytes record(CIppJpegEncoder::LosslessRecordCapacity(30, 7, FORMAT_MONO, c.bitDepth, 3));
        const std::uint8_t exif[3] = {'E', 'x', 'f'};
        ASSERT_TRUE(encoder.Encode(30, 7, c.bitDepth, c.realBitDepth, FORMAT_MONO_BAYER, nullptr,
                                   nullptr, image.bytes.data(), record.data(), record.size(), exif,
                                   3));
        // A record starts with a four-byte little-endian length that counts itself, so the JPEG
        // stream runs from byte 4 to the end.
        record.resize(platform::LoadLE<std::uint32_t>(record.data()));
        EXPECT_EQ(Bytes(record.begin() + 4, record.begin() + 15),
                  (Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x05, 'E', 'x', 'f', 0xFF, 0xC3}));
        EXPECT_EQ(AvDecode(Bytes(record.begin() + 4, record.end())), image.bytes);
        // One byte less than the finished record is refused. The decoder below reads this same
        // record, so the refused call has to leave it decodable.
        EXPECT_FALSE(encoder.Encode(30, 7, c.bitDepth, c.realBitDepth, FORMAT_MONO, nullptr,
                                    nullptr, image.bytes.data(), record.data(), record.size() - 1,
                                    exif, 3));

        CIppJpegDecoder decoder;
        std::uint32_t width = 0, height = 0, depth = 0, real = 0, format = 0;
        // Takes the bare stream behind the length, while DecodeJpegData below takes the whole
        // record. The real depth comes from the stream's precision, so the 8/6 case reports 8, and
        // the Bayer input comes back as plain FORMAT_MONO.
        ASSERT_TRUE(decoder.ReceiveVideoInfo(record.data() + 4,
                                             static_cast<std::uint32_t>(record.size() - 4), width,
                                             height, depth, real, format));
        EXPECT_EQ((std::vector<std::uint32_t>{width, height, depth, real, format}),
                  (std::vector<std::uint32_t>{30, 7, c.bitDepth, c.precision, FORMAT_MONO}));
        Bytes pixels(image.bytes.size());
        ASSERT_TRUE(decoder.DecodeJpegData(record.data(), static_cast<std::uint32_t>(record.size()),
                                           pixels.data(),
                                           static_cast<std::uint32_t>(pixels.size())));
        EXPECT_EQ(pixels, image.bytes);
    }

    CIppJpegEncoder encoder;
    CJPEGIppImageInitParam param;
    param.lossless = true;
    JPEG_ENCODER kind = JPEG_ENCODER_CPU;
    EXPECT_FALSE(
        encoder.Initialize(param, 30, 7, 24, 8, FORMAT_BGR, kind, false, 0, nullptr, nullptr));
    // JPEG stores the width in two bytes, so 70000 exceeds the largest possible value, 65535.
    EXPECT_FALSE(
        encoder.Initialize(param, 70000, 7, 8, 8, FORMAT_MONO, kind, false, 0, nullptr, nullptr));
}

}  // namespace
}  // namespace pixmorph
