/*
 * Puts H.264, HEVC and MPEG-4 through round trips, refused and damaged input, and delivery from a
 * simulated hardware encoder. MakeCoder gives the codec classes one interface, so the same test
 * bodies serve all three. Synthetic BGR frames become YUV planes, the encoder turns each into a
 * record, and the decoder's pixels are compared with the source. A record is an 8-byte header
 * (32-bit total size, 16-bit key field, 16-bit place in the group) and the payload. Frames inside
 * a group build on earlier ones, so decoding has to start at a key frame. Hardware encoders
 * deliver bare payloads through a callback instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "pixmorph/IppImageConverter.h"
#include "pixmorph/VideoCodecs.h"
#include "platform/testing/CaseNames.h"
#include "tests/support/FakeVideoCodec.h"
#include "tests/support/SimulatedGpu.h"

namespace {

using testing_support::PrintTo;

constexpr int kWidth = 64;
constexpr int kHeight = 64;
constexpr int kGop = 5;
// Twelve frames in groups of five put key frames at 0, 5 and 10, and end the stream inside a
// group.
constexpr int kFrames = 12;
constexpr std::size_t kPixelBytes = std::size_t{kWidth} * kHeight * 3;
// Room for the 8-byte header and a payload as large as the raw frame: 12288 + 8 = 12296 bytes.
constexpr std::size_t kRecordCapacity = kPixelBytes + 8;

enum class Kind { kH264, kHevc, kMpeg4 };

// The three codecs behind one set of calls.
struct Coder {
    std::function<bool(VideoEndoerSorceFormat)> initEncoder;
    // Positive on success and negative on failure. For HEVC the result is just 1 or -1, so the
    // length of a record has to be read from its header.
    std::function<int(std::uint8_t*, const std::uint8_t*, const std::uint8_t*, const std::uint8_t*,
                      std::size_t)>
        encode;
    std::function<bool()> initDecoder;
    // Takes the frame index, the record, the pixel buffer, the bytes in the record's block and the
    // capacity of the pixel buffer, in that order.
    std::function<bool(int, const std::uint8_t*, std::uint8_t*, std::size_t, std::size_t)> decode;
    std::function<void()> release;
    // The index given with the last decoded frame, or 0 when there is none; the tests therefore
    // number frames from 1 where they check it.
    std::function<int()> lastDecoded;
};

// Encoder and decoder are separate objects, so no state passes between them except through the
// records. The lambdas hold shared pointers by value, which keeps both alive as long as the
// returned Coder or a copy of it.
Coder MakeCoder(Kind kind) {
    constexpr int kRate = 500000;
    Coder c;
    if (kind == Kind::kHevc) {
        auto enc = std::make_shared<CHEVCEncoder>();
        auto dec = std::make_shared<CHEVCDecoder>();
        bool synchronous = false;
        // Asks for coding on the CPU, with no callback, before Initialize, so that EncodeImage
        // fills the caller's record itself.
        enc->SetHDAccelEncoder(kGpuDeviceCpu, synchronous, -1, nullptr);
        c.initEncoder = [enc](VideoEndoerSorceFormat f) {
            return enc->Initialize(kWidth, kHeight, f, kGop, kRate, 8, 0);
        };
        // Turns the bool result into the sign convention of the other two codecs, so callers can
        // test for a value above 0.
        c.encode = [enc](std::uint8_t* r, const std::uint8_t* y, const std::uint8_t* u,
                         const std::uint8_t* v,
                         std::size_t cap) { return enc->EncodeImage(r, y, u, v, cap) ? 1 : -1; };
        c.initDecoder = [dec] { return dec->Initialize(kWidth, kHeight, 8, 0); };
        // This decoder reports a number, where a value above 0 means success, while the other
        // classes return a truth value directly.
        c.decode = [dec](int n, const std::uint8_t* r, std::uint8_t* p, std::size_t rb,
                         std::size_t pc) { return dec->DecodeImage(n, r, p, rb, pc) > 0; };
        c.release = [dec] { dec->ReleaseDecodeResource(); };
        c.lastDecoded = [dec] { return dec->GetLastDecodeFrameIndex(); };
        return c;
    }
    // H.264 and MPEG-4: one class codes and decodes; MPEG-4's Initialize has one value fewer.
    const auto bind = [&c](auto enc, auto dec) {
        // The stored lambdas copy the pointers; the reference to the local Coder is used only
        // while bind itself runs.
        c.encode = [enc](std::uint8_t* r, const std::uint8_t* y, const std::uint8_t* u,
                         const std::uint8_t* v, std::size_t cap) {
            return static_cast<int>(enc->EncodeImage(r, y, u, v, cap));
        };
        c.decode = [dec](int n, const std::uint8_t* r, std::uint8_t* p, std::size_t rb,
                         std::size_t pc) { return dec->DecodeImage(n, r, p, rb, pc); };
        c.release = [dec] { dec->ReleaseDecodeResource(); };
        c.lastDecoded = [dec] { return dec->GetLastDecodeFrameIndex(); };
    };
    if (kind == Kind::kH264) {
        auto enc = std::make_shared<CH264Conversion>();
        auto dec = std::make_shared<CH264Conversion>();
        bind(enc, dec);
        // The first argument of Initialize picks the direction: true makes this object an encoder,
        // false makes the other one a decoder.
        c.initEncoder = [enc](VideoEndoerSorceFormat f) {
            return enc->Initialize(true, kWidth, kHeight, f, kGop, kRate, 8, 0, 0);
        };
        c.initDecoder = [dec] { return dec->Initialize(false, kWidth, kHeight, 2, 0, 0, 8, 0, 0); };
    } else {
        auto enc = std::make_shared<CMPEG4Conversion>();
        auto dec = std::make_shared<CMPEG4Conversion>();
        bind(enc, dec);
        c.initEncoder = [enc](VideoEndoerSorceFormat f) {
            return enc->Initialize(true, kWidth, kHeight, f, kGop, kRate, 8, 0);
        };
        c.initDecoder = [dec] { return dec->Initialize(false, kWidth, kHeight, 2, 8, 0, 8, 0); };
    }
    return c;
}

// A frame of smooth shading with a soft bright disc that moves from frame to frame and a little
// fixed-pattern texture, as a camera sees a scene; BGR24.
std::vector<std::uint8_t> NaturalFrame(int frame) {
    std::vector<std::uint8_t> bgr(kPixelBytes);
    // The disc moves 2 pixels right and 1 down per frame, from (20, 30) to (42, 41) in the last of
    // the 12, so its centre stays inside the picture and each frame differs from the one before.
    const double cx = 20 + 2.0 * frame, cy = 30 + frame;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const double d = std::hypot(x - cx, y - cy);
            // Brightness peaks at 90 and falls to 90 / e about 11 pixels from the centre; there is
            // no hard edge to cost the codecs quality.
            const double disc = 90 * std::exp(-d * d / 120);
            // From -5 to 5, and dependent on position alone, so the texture stands still while the
            // disc moves over it.
            const int texture = ((x * 7 + y * 13) % 11) - 5;
            std::uint8_t* p = &bgr[3 * (std::size_t(y) * kWidth + x)];
            p[0] = static_cast<std::uint8_t>(std::clamp(60 + x + disc * 0.5 + texture, 0.0, 255.0));
            p[1] = static_cast<std::uint8_t>(std::clamp(80 + y + disc + texture, 0.0, 255.0));
            // The terms could add up to 120 + 63 + 90 + 5 = 278. Converting a double beyond 255 to
            // a byte is undefined, so the clamp has to come before the cast.
            p[2] = static_cast<std::uint8_t>(
                std::clamp(120 + (x + y) / 2 + disc + texture, 0.0, 255.0));
        }
    }
    return bgr;
}

struct Planes {
    std::vector<std::uint8_t> y, u, v;
};

Planes ToPlanes(const std::vector<std::uint8_t>& bgr) {
    // 4:2:0 layout: 4096 luma samples, and 1024 in each chroma plane, one for every 2 x 2 pixels.
    Planes p{std::vector<std::uint8_t>(kWidth * kHeight),
             std::vector<std::uint8_t>(kWidth * kHeight / 4),
             std::vector<std::uint8_t>(kWidth * kHeight / 4)};
    EXPECT_TRUE(CIppImageConverter::BGR24PackedToYUV420P(kWidth, kHeight, bgr.data(), p.y.data(),
                                                         p.u.data(), p.v.data(), false));
    return p;
}

// Peak signal-to-noise ratio in decibels over all bytes. The 30 dB used as the limit means a mean
// squared error of about 65, or roughly 8 levels. The floor of 1e-9 avoids dividing by zero for
// equal images. The second image must be at least as long as the first.
double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return 10 * std::log10(255.0 * 255.0 * double(a.size()) / std::max(sum, 1e-9));
}

// The grey a mono frame shows: its Y plane in all three samples.
std::vector<std::uint8_t> GreyBgr(const std::vector<std::uint8_t>& luma) {
    std::vector<std::uint8_t> bgr(kPixelBytes);
    // The luma is taken as full-range grey with no conversion, so level 160 is shown as 160, 160,
    // 160.
    for (std::size_t i = 0; i < luma.size(); ++i)
        bgr[3 * i] = bgr[3 * i + 1] = bgr[3 * i + 2] = luma[i];
    return bgr;
}

std::uint32_t U32At(const std::uint8_t* p) {
    // Little-endian. The top byte is widened to unsigned first, because shifting a value of 128 or
    // more by 24 would run into the sign bit of int.
    return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t{p[3]} << 24;
}
std::uint16_t U16At(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Flat grey frames, the levels a studio-range mix-up would move most.
TEST(VideoCodecsMonoTest, GreyLevelsComeBackAsTheyWent) {
    // Squeezing full range into studio range would turn 0 into 16 and 255 into 235, far outside
    // the tolerance of 2 used below.
    constexpr std::uint8_t kLevels[] = {0, 20, 160, 255};
    for (const Kind kind : {Kind::kH264, Kind::kHevc, Kind::kMpeg4}) {
        Coder coder = MakeCoder(kind);
        ASSERT_TRUE(coder.initEncoder(kVideoSourceMono));
        std::vector<std::vector<std::uint8_t>> records;
        for (const std::uint8_t level : kLevels) {
            const std::vector<std::uint8_t> luma(kPixelBytes / 3, level);
            std::vector<std::uint8_t> record(kRecordCapacity);
            // A mono source has no chroma, so the U and V pointers are null.
            ASSERT_GT(coder.encode(record.data(), luma.data(), nullptr, nullptr, record.size()), 0);
            // The first header field is the length of the whole record, header included. Trimming
            // to it makes size() the true block size for decoding.
            record.resize(U32At(record.data()));
            records.push_back(std::move(record));
        }
        ASSERT_TRUE(coder.initDecoder());
        // Four frames fit in one group of five, so the records must be decoded in the order they
        // were coded.
        for (std::size_t n = 0; n < records.size(); ++n) {
            std::vector<std::uint8_t> pixels(kPixelBytes);
            ASSERT_TRUE(coder.decode(int(n), records[n].data(), pixels.data(), records[n].size(),
                                     pixels.size()));
            // Looks at the first byte, the first byte of row 32 and the last byte, which covers
            // the top, middle and bottom of a flat picture.
            for (const std::size_t at : {std::size_t{0}, pixels.size() / 2, pixels.size() - 1})
                EXPECT_NEAR(pixels[at], kLevels[n], 2)
                    << "codec " << int(kind) << ", level " << int(kLevels[n]);
        }
    }
}

struct CodecCase {
    const char* name;
    Kind kind;
    bool mono;
};

class VideoCodecsTest : public testing::TestWithParam<CodecCase> {
  protected:
    // Codes the whole stream and then opens the decoder, so each test starts with 12 records and a
    // decoder that has seen none of them. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        coder_ = MakeCoder(GetParam().kind);
        ASSERT_TRUE(coder_.initEncoder(GetParam().mono ? kVideoSourceMono : kVideoSourceYUV420));
        for (int n = 0; n < kFrames; ++n) {
            const std::vector<std::uint8_t> bgr = NaturalFrame(n);
            Planes planes = ToPlanes(bgr);
            // A mono stream carries no colour, so its reference is the grey of the Y plane; a
            // colour stream is compared with the original frame.
            shown_.push_back(GetParam().mono ? GreyBgr(planes.y) : bgr);
            std::vector<std::uint8_t> record(kRecordCapacity);
            const int size =
                GetParam().mono
                    ? coder_.encode(record.data(), planes.y.data(), nullptr, nullptr, record.size())
                    : coder_.encode(record.data(), planes.y.data(), planes.u.data(),
                                    planes.v.data(), record.size());
            ASSERT_GT(size, 0) << "frame " << n;
            // The header gives the length here because the value returned for HEVC is not a size.
            record.resize(U32At(record.data()));
            records_.push_back(std::move(record));
        }
        ASSERT_TRUE(coder_.initDecoder());
    }

    // Expects success and returns the pixels even if decoding failed, so that the caller's own
    // comparison still runs.
    std::vector<std::uint8_t> Decode(int n, const std::vector<std::uint8_t>& record) {
        std::vector<std::uint8_t> pixels(kPixelBytes);
        EXPECT_TRUE(coder_.decode(n, record.data(), pixels.data(), record.size(), pixels.size()))
            << "frame " << n;
        return pixels;
    }

    Coder coder_;
    // Entry n here and entry n of shown_ belong to the same source frame.
    std::vector<std::vector<std::uint8_t>> records_;
    std::vector<std::vector<std::uint8_t>> shown_;
};

TEST_P(VideoCodecsTest, OneRecordPerFrameWithKeyFramesExactlyOpeningEveryGop) {
    for (int n = 0; n < kFrames; ++n) {
        const std::vector<std::uint8_t>& r = records_[n];
        const bool key = n % kGop == 0;  // frames 1, 6 and 11
        // The checks read up to byte 12: 8 header bytes, a 4-byte start code and the first byte of
        // the unit after it.
        ASSERT_GT(r.size(), 12u);
        EXPECT_EQ(U16At(&r[4]) != 0, key) << "frame " << n;
        EXPECT_EQ(U16At(&r[6]), n % kGop) << "frame " << n;
        const std::uint8_t* payload = &r[8];
        if (GetParam().kind == Kind::kMpeg4) {
            // VOS and VOL headers before every I-VOP; a VOP start code otherwise.
            const std::uint8_t code = key ? 0xB0 : 0xB6;
            // The MPEG-4 start code is 0, 0, 1 followed by a code byte, so the fourth byte alone
            // tells a key frame from the rest.
            EXPECT_EQ(std::vector<std::uint8_t>(payload, payload + 4),
                      (std::vector<std::uint8_t>{0, 0, 1, code}))
                << "frame " << n;
            continue;
        }
        EXPECT_EQ(std::vector<std::uint8_t>(payload, payload + 4),
                  (std::vector<std::uint8_t>{0, 0, 0, 1}))
            << "frame " << n;
        // Key frames start with their parameter sets: SPS for H.264, VPS for HEVC.
        const int nalType =
            GetParam().kind == Kind::kH264 ? payload[4] & 0x1F : payload[4] >> 1 & 0x3F;
        // H.264 keeps the type in the low 5 bits of the first byte: 0x67 gives 7. HEVC keeps it in
        // the 6 bits above the lowest one: 0x40 gives 32.
        const int parameterSet = GetParam().kind == Kind::kH264 ? 7 : 32;
        EXPECT_EQ(nalType == parameterSet, key) << "frame " << n;
    }
}

TEST_P(VideoCodecsTest, RoundTripKeepsTheFrameAndAGopStartDecodesAlikeByteForByte) {
    std::vector<std::vector<std::uint8_t>> sequential;
    for (int n = 0; n < kFrames; ++n) {
        // Frames are decoded in stream order because those inside a group refer to earlier
        // pictures. Passing n + 1 keeps the first index apart from the 0 that means none.
        sequential.push_back(Decode(n + 1, records_[n]));
        EXPECT_EQ(coder_.lastDecoded(), n + 1);
        EXPECT_GT(Psnr(shown_[n], sequential[n]), 30.0) << "frame " << n;
    }
    coder_.release();
    EXPECT_EQ(coder_.lastDecoded(), 0);
    // After the release, decoding starts at frame 5, a key frame. Equal bytes show that nothing
    // from frames 0 to 4 is needed, neither for that group nor for the next.
    for (int n = kGop; n < kFrames; ++n)
        EXPECT_EQ(Decode(n + 1, records_[n]), sequential[n]) << "frame " << n;
}

TEST_P(VideoCodecsTest, ARecordLongerThanItsBlockOrAPictureBeyondTheCapacityWritesNothing) {
    const std::vector<std::uint8_t> untouched(kPixelBytes, 0xA5);
    std::vector<std::uint8_t> pixels = untouched;
    const std::vector<std::uint8_t>& r = records_[0];
    // The header claims one byte more than the block is said to hold.
    EXPECT_FALSE(coder_.decode(1, r.data(), pixels.data(), r.size() - 1, pixels.size()));
    // The record is complete, but the picture needs one byte more than the buffer offers.
    EXPECT_FALSE(coder_.decode(1, r.data(), pixels.data(), r.size(), pixels.size() - 1));
    // Seven bytes cannot hold even the 8-byte header.
    EXPECT_FALSE(coder_.decode(1, r.data(), pixels.data(), 7, pixels.size()));
    EXPECT_EQ(pixels, untouched);
    // Refused records must not count as decoded frames, so the index stays at 0.
    EXPECT_EQ(coder_.lastDecoded(), 0);
}

TEST_P(VideoCodecsTest, DamagedPayloadsFailOrDecodeWithinTheBuffer) {
    std::vector<std::uint8_t> pixels(kPixelBytes);
    std::vector<std::uint8_t> damaged = records_[0];
    // Starts at 12 to keep the header and the first start code whole; the damage then reaches the
    // codec instead of being turned away by the size checks.
    for (std::size_t i = 12; i < damaged.size(); i += 3)
        damaged[i] = static_cast<std::uint8_t>(damaged[i] * 31 + 7);
    // The result is left unchecked, since a decoder may either reject damaged data or conceal it.
    // What matters is that the call returns and stays inside the buffer.
    coder_.decode(1, damaged.data(), pixels.data(), damaged.size(), pixels.size());
    std::vector<std::uint8_t> noise(200);
    // Neighbouring bytes differ by 37 modulo 256, so two zeros never meet in the payload and it
    // cannot contain a start code.
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<std::uint8_t>(i * 37 + 11);
    // The length of 200 fits in one byte. A matching size field gets the noise past the length
    // check and on to the decoder.
    noise[0] = static_cast<std::uint8_t>(noise.size());
    noise[1] = noise[2] = noise[3] = 0;
    EXPECT_FALSE(coder_.decode(2, noise.data(), pixels.data(), noise.size(), pixels.size()));
    // The decoder starts again at the next key frame.
    coder_.release();
    // Frame 0 is a key frame, so it must decode well whatever the bad input left behind.
    EXPECT_GT(Psnr(shown_[0], Decode(1, records_[0])), 30.0);
}

INSTANTIATE_TEST_SUITE_P(Codecs, VideoCodecsTest,
                         testing::Values(CodecCase{"H264Colour", Kind::kH264, false},
                                         CodecCase{"H264Mono", Kind::kH264, true},
                                         CodecCase{"HevcColour", Kind::kHevc, false},
                                         CodecCase{"HevcMono", Kind::kHevc, true},
                                         CodecCase{"Mpeg4Colour", Kind::kMpeg4, false},
                                         CodecCase{"Mpeg4Mono", Kind::kMpeg4, true}),
                         testing_support::CaseName());

// Payloads written by another encoder may use 3-byte start codes.
using AnnexBTest = VideoCodecsTest;

TEST_P(AnnexBTest, ThreeByteStartCodesDecodeLikeFourByteOnes) {
    std::vector<std::uint8_t> expected = Decode(1, records_[0]);
    // Starts with the old 8-byte header; its size field is put right once the new length is known.
    std::vector<std::uint8_t> shortCodes(records_[0].begin(), records_[0].begin() + 8);
    const std::vector<std::uint8_t>& r = records_[0];
    // Leaves out the first zero of each 0, 0, 0, 1, which makes it 0, 0, 1. The bound on i + 3
    // keeps the look-ahead inside the record.
    for (std::size_t i = 8; i < r.size(); ++i) {
        const bool longCode =
            i + 3 < r.size() && r[i] == 0 && r[i + 1] == 0 && r[i + 2] == 0 && r[i + 3] == 1;
        if (!longCode) shortCodes.push_back(r[i]);
    }
    // Makes sure at least one start code was shortened; otherwise the test would compare a record
    // with itself.
    ASSERT_LT(shortCodes.size(), r.size());
    const auto size = static_cast<std::uint32_t>(shortCodes.size());
    // The size field has to match the shortened record, because a header claiming more than the
    // block holds is refused.
    std::memcpy(shortCodes.data(), &size, 4);
    // The first decode moved the decoder on, so it is reset to give both versions the same
    // starting state.
    coder_.release();
    EXPECT_EQ(Decode(1, shortCodes), expected);
}

// MPEG-4 is left out because its start codes have three bytes already.
INSTANTIATE_TEST_SUITE_P(Codecs, AnnexBTest,
                         testing::Values(CodecCase{"H264", Kind::kH264, false},
                                         CodecCase{"Hevc", Kind::kHevc, false}),
                         testing_support::CaseName());

TEST(VideoCodecCapacity, ARecordAndItsTimeStampMustFitOrNothingIsWritten) {
    video_test::FakeVideoCodecBackend fake;
    // Fixes each payload at 100 bytes, so the limit can be tested to the exact byte.
    fake.packetBytes = [](int) { return std::size_t{100}; };
    CH264Conversion encoder;
    ASSERT_TRUE(encoder.Initialize(true, kWidth, kHeight, kVideoSourceMono, kGop, 0, 8, 0, 0));
    const std::vector<std::uint8_t> luma(kWidth * kHeight, 77);
    std::vector<std::uint8_t> record(200, 0xEE);
    // One byte short of the 8 + 100 + 8 = 116 that are needed.
    EXPECT_LT(encoder.EncodeImage(record.data(), luma.data(), nullptr, nullptr, 115), 0);
    EXPECT_EQ(record, std::vector<std::uint8_t>(200, 0xEE));
    // 8 header bytes, the 100 payload bytes, and 8 left for the time stamp.
    EXPECT_EQ(encoder.EncodeImage(record.data(), luma.data(), nullptr, nullptr, 116), 108);
    EXPECT_EQ(U32At(&record[0]), 108u);
    EXPECT_EQ(U16At(&record[6]), 1);  // the failed frame was coded all the same
    EXPECT_EQ(record[8], 'F');
    // The first byte after the record is untouched: the room for the time stamp is required but
    // not filled here.
    EXPECT_EQ(record[108], 0xEE);
}

// What the simulated hardware encoder hands over, as a sequencer would see it.
class RecordingCallback : public CVideoEncoderCallback {
  public:
    struct Frame {
        std::thread::id thread;
        std::uint8_t keyFlag;
        std::uint32_t keyValue;
        std::uint16_t gopOffset;
        std::vector<std::uint8_t> payload;
    };

    // Runs on the encoder's thread. It takes the lock before adding to the list and copies the
    // payload, so the test does not rely on the buffer after the call returns.
    void OnEncodedFrame(std::uint8_t keyFlag, std::uint32_t keyValue, std::uint16_t gopOffset,
                        const std::uint8_t* data, std::uint32_t length) override {
        const std::lock_guard hold(lock);
        frames.push_back({std::this_thread::get_id(), keyFlag, keyValue, gopOffset,
                          std::vector<std::uint8_t>(data, data + length)});
    }

    std::recursive_mutex lock;  // the sequencer's lock
    std::vector<Frame> frames;
};

struct AsyncCase {
    const char* name;
    Kind kind;
};

class HardwareEncoderTest : public testing::TestWithParam<AsyncCase> {};

TEST_P(HardwareEncoderTest, FramesArriveOnAnotherThreadInOrderAfterEncodeReturned) {
    const jpeg_test::SimulatedGpuBackend gpu(true);
    RecordingCallback callback;
    CH264Conversion h264;
    CHEVCEncoder hevc;
    const bool isHevc = GetParam().kind == Kind::kHevc;
    // Starts as true so that the check further down proves that SetHDAccelEncoder changed it.
    bool synchronous = true;
    if (isHevc) {
        // The device and the callback are set before Initialize, which opens the encoder with that
        // choice.
        hevc.SetHDAccelEncoder(2, synchronous, 0, &callback);
        ASSERT_TRUE(hevc.Initialize(kWidth, kHeight, kVideoSourceYUV420, kGop, 500000, 8, 0));
    } else {
        h264.SetHDAccelEncoder(4, synchronous, 0, &callback);
        ASSERT_TRUE(
            h264.Initialize(true, kWidth, kHeight, kVideoSourceYUV420, kGop, 500000, 8, 0, 0));
    }
    ASSERT_FALSE(synchronous);
    std::vector<std::uint8_t> firstFrame;
    for (int n = 0; n < kFrames; ++n) {
        Planes planes = ToPlanes(NaturalFrame(n));
        // Held as the sequencer holds its lock across the call: a delivery inside the call
        // on this thread would get through the recursive lock and show up here.
        const std::lock_guard hold(callback.lock);
        const std::size_t before = callback.frames.size();
        // No record buffer and a capacity of 0, because the output goes to the callback; success
        // means only that the frame was accepted.
        const bool queued =
            isHevc ? hevc.EncodeImage(nullptr, planes.y.data(), planes.u.data(), planes.v.data(), 0)
                   : h264.EncodeImage(nullptr, planes.y.data(), planes.u.data(), planes.v.data(),
                                      0) > 0;
        EXPECT_TRUE(queued);
        // While this thread holds the lock no other thread can add a frame, so a higher count
        // would mean a delivery from inside the call.
        EXPECT_EQ(callback.frames.size(), before);
        // The planes are copied: the caller reuses its buffers at once.
        std::fill(planes.y.begin(), planes.y.end(), 0);
    }
    // Frames may still be under way after the last call. The encoder must have delivered all 12 by
    // the time this returns, and the list is read without the lock from here on.
    isHevc ? hevc.UnInitialize() : h264.UnInitialize(true);
    ASSERT_EQ(callback.frames.size(), std::size_t{kFrames});
    for (int n = 0; n < kFrames; ++n) {
        const RecordingCallback::Frame& f = callback.frames[n];
        EXPECT_NE(f.thread, std::this_thread::get_id());
        // The offsets have to run 0 to 4 and start again, which also shows that the frames came in
        // the order they were queued.
        EXPECT_EQ(f.gopOffset, n % kGop) << "frame " << n;
        EXPECT_EQ(f.keyFlag != 0, n % kGop == 0) << "frame " << n;
        EXPECT_EQ(f.keyValue != 0, n % kGop == 0) << "frame " << n;
    }
    // The delivered payloads are the stream: the first one decodes to the first frame.
    const std::vector<std::uint8_t>& payload = callback.frames[0].payload;
    // The callback gets the payload without a header, so one is built here for the decoder. Only
    // the size is filled in; the key and offset fields stay zero.
    std::vector<std::uint8_t> record(8 + payload.size());
    const auto size = static_cast<std::uint32_t>(record.size());
    std::memcpy(record.data(), &size, 4);
    std::memcpy(record.data() + 8, payload.data(), payload.size());
    std::vector<std::uint8_t> pixels(kPixelBytes);
    if (isHevc) {
        CHEVCDecoder decoder;
        ASSERT_TRUE(decoder.Initialize(kWidth, kHeight, 8, 0));
        EXPECT_GT(
            decoder.DecodeImage(1, record.data(), pixels.data(), record.size(), pixels.size()), 0);
    } else {
        CH264Conversion decoder;
        ASSERT_TRUE(decoder.Initialize(false, kWidth, kHeight, 2, 0, 0, 8, 0, 0));
        EXPECT_TRUE(
            decoder.DecodeImage(1, record.data(), pixels.data(), record.size(), pixels.size()));
    }
    // The luma was overwritten right after queuing, so a good match also shows that the encoder
    // worked from its own copy.
    EXPECT_GT(Psnr(NaturalFrame(0), pixels), 30.0);
}

INSTANTIATE_TEST_SUITE_P(Codecs, HardwareEncoderTest,
                         testing::Values(AsyncCase{"H264", Kind::kH264},
                                         AsyncCase{"Hevc", Kind::kHevc}),
                         testing_support::CaseName());

// One choice of device and surroundings, with the mode that SetHDAccelEncoder is expected to
// report in synchronous.
struct DeviceCase {
    const char* name;
    GPU_DEVICE_TYPE type;
    int gpu;  // 0 no device backend, 1 devices without video encoders, 2 with them
    bool withCallback;
    bool synchronous;
};

class EncoderDeviceTest : public testing::TestWithParam<DeviceCase> {};

TEST_P(EncoderDeviceTest, OnlyAReportedHardwareEncoderMakesCodingAsynchronous) {
    const DeviceCase& c = GetParam();
    std::unique_ptr<jpeg_test::SimulatedGpuBackend> gpu;
    // Held by pointer because the backend must exist for some cases only, and then until the end
    // of the test.
    if (c.gpu != 0) gpu = std::make_unique<jpeg_test::SimulatedGpuBackend>(c.gpu == 2);
    RecordingCallback callback;
    CH264Conversion encoder;
    // Starts as the opposite of the expected value, so the check fails if the call leaves it
    // alone.
    bool synchronous = !c.synchronous;
    encoder.SetHDAccelEncoder(c.type, synchronous, 0, c.withCallback ? &callback : nullptr);
    EXPECT_EQ(synchronous, c.synchronous);
    // The choice survives the UnInitialize and Initialize of the first frame.
    video_test::FakeVideoCodecBackend fake;
    ASSERT_TRUE(encoder.UnInitialize(true));
    ASSERT_TRUE(encoder.Initialize(true, kWidth, kHeight, kVideoSourceMono, kGop, 0, 8, 0, 0));
    const std::vector<std::uint8_t> luma(kWidth * kHeight, 1);
    std::vector<std::uint8_t> record(kRecordCapacity);
    // A synchronous encoder writes into the record. An asynchronous one gets no buffer and reports
    // through the callback.
    EXPECT_GT(encoder.EncodeImage(c.synchronous ? record.data() : nullptr, luma.data(), nullptr,
                                  nullptr, c.synchronous ? record.size() : 0),
              0);
    // Closing the encoder brings out the queued frame, so the callback's list can be counted
    // afterwards.
    encoder.UnInitialize(true);
    EXPECT_EQ(callback.frames.size(), c.synchronous ? 0u : 1u);
}

// The first four cases each lack one requirement: a hardware device type, a device backend, a
// video encoder on the device, or a callback. The last has them all and is the only asynchronous
// one.
INSTANTIATE_TEST_SUITE_P(Devices, EncoderDeviceTest,
                         testing::Values(DeviceCase{"Cpu", kGpuDeviceCpu, 2, true, true},
                                         DeviceCase{"NoDevices", 2, 0, true, true},
                                         DeviceCase{"NoVideoEncoder", 2, 1, true, true},
                                         DeviceCase{"NoCallback", 2, 2, false, true},
                                         DeviceCase{"HardwareEncoder", 5, 2, true, false}),
                         testing_support::CaseName());

TEST(FakeVideoCodec, RecordsHaveTheExactSizesAndFieldsAsked) {
    video_test::FakeVideoCodecBackend fake;
    // The payload grows by one byte per frame, from 10 to 13, so a size carried over from an
    // earlier frame would show.
    fake.packetBytes = [](int n) { return std::size_t(10 + n); };
    CMPEG4Conversion encoder;
    CMPEG4Conversion decoder;
    ASSERT_TRUE(encoder.Initialize(true, kWidth, kHeight, kVideoSourceMono, 3, 0, 8, 0));
    ASSERT_TRUE(decoder.Initialize(false, kWidth, kHeight, 2, 8, 0, 8, 0));
    std::vector<std::uint8_t> record(kRecordCapacity);
    std::vector<std::uint8_t> pixels(kPixelBytes);
    // With groups of 3, the fourth frame opens a second group: its record has 8 + 10 + 3 = 21
    // bytes, key field 1 and offset 0.
    for (int n = 0; n < 4; ++n) {
        const std::vector<std::uint8_t> luma(kWidth * kHeight, static_cast<std::uint8_t>(40 + n));
        ASSERT_TRUE(
            encoder.EncodeImage(record.data(), luma.data(), nullptr, nullptr, record.size()));
        EXPECT_EQ(U32At(&record[0]), 8u + 10 + n);
        EXPECT_EQ(U16At(&record[4]), n % 3 == 0 ? 1 : 0);
        EXPECT_EQ(U16At(&record[6]), n % 3);
        ASSERT_TRUE(
            decoder.DecodeImage(n + 1, record.data(), pixels.data(), record.size(), pixels.size()));
        // The simulated codec hands back the grey level it was given, so each picture can be
        // traced to its own record and must match exactly.
        EXPECT_EQ(pixels, std::vector<std::uint8_t>(kPixelBytes, 40 + n));
    }
}

}  // namespace
