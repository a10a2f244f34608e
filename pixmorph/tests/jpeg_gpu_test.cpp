// Encoder kind 2 on the simulated GPU device: images are encoded on the device's thread and
// each stream arrives once, in order, as head, body and tail through the callback.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "pixmorph/ImageFormat.h"
#include "pixmorph/IppImageConverter.h"
#include "pixmorph/JpegEncoder.h"
#include "tests/support/JpegDecode.h"
#include "tests/support/JpegTestFrames.h"
#include "tests/support/SimulatedGpu.h"

namespace {

constexpr std::uint32_t kWidth = 48;
constexpr std::uint32_t kHeight = 32;

// Keeps every delivery as one stream, and the piece lengths.
class Collector : public CJPegEncoderCallback {
  public:
    struct Delivery {
        std::vector<std::uint8_t> head, body, tail;
        // Joins the pieces in stream order. The callback's parameters start with the body, so that
        // order must not be carried over here.
        std::vector<std::uint8_t> Stream() const {
            std::vector<std::uint8_t> all(head);
            all.insert(all.end(), body.begin(), body.end());
            all.insert(all.end(), tail.begin(), tail.end());
            return all;
        }
    };
    void OnEncodedData(const std::uint8_t* body, std::int32_t bodyLength, const std::uint8_t* head,
                       std::int32_t headLength, const std::uint8_t* tail,
                       std::int32_t tailLength) override {
        // The callback runs on the device's thread while the test thread may be reading, so both
        // go through this mutex.
        std::lock_guard lock(mutex_);
        // The bytes are copied into vectors, so the deliveries do not depend on the encoder's
        // buffers once the callback has returned.
        deliveries_.push_back(
            {{head, head + headLength}, {body, body + bodyLength}, {tail, tail + tailLength}});
    }
    // Returns a copy made under the lock; a reference would let the caller read the list while a
    // delivery is being added.
    std::vector<Delivery> Deliveries() {
        std::lock_guard lock(mutex_);
        return deliveries_;
    }

  private:
    std::mutex mutex_;
    std::vector<Delivery> deliveries_;
};

class JpegGpuEncoder : public testing::Test {
  protected:
    // Succeeds only if Initialize also left the kind at GPU, so a switch to the processor encoder
    // would fail the test instead of passing unnoticed.
    bool SetUpGpu(std::uint32_t format, std::uint32_t bitDepth) {
        CJPEGIppImageInitParam param;
        param.quality = 92;
        JPEG_ENCODER kind = JPEG_ENCODER_GPU;
        const bool ok = encoder_.Initialize(param, kWidth, kHeight, bitDepth, 8, format, kind,
                                            false, 0, &device_, &collector_);
        return ok && kind == JPEG_ENCODER_GPU;
    }

    // Members are constructed in this order and destroyed in reverse. The backend therefore exists
    // before LoadDevice is called for the next member, and it outlives the device and the encoder.
    jpeg_test::SimulatedGpuBackend backend_;
    CGPUProcessStruct device_ = jpeg_test::SimulatedGpuBackend::LoadDevice();
    Collector collector_;
    CIppJpegEncoder encoder_;  // last: its device delivers into the collector
};

TEST_F(JpegGpuEncoder, DeliversEveryImageOnceInOrderAsHeadBodyAndTail) {
    ASSERT_TRUE(device_.IsLoaded());
    ASSERT_TRUE(SetUpGpu(FORMAT_MONO, 8));
    constexpr int kFrames = 20;  // more than the device holds at once
    std::vector<std::vector<std::uint8_t>> frames;
    for (int i = 0; i < kFrames; ++i) {
        frames.push_back(jpeg_test::Gradient(kWidth, kHeight, 1, static_cast<std::uint32_t>(i)));
        // On the GPU path the stream arrives through the callback, so the output pointer is not a
        // record buffer and its capacity is 0. The integer goes out of scope after each iteration,
        // and the tests below pass null instead.
        int token = i;
        ASSERT_TRUE(encoder_.Encode(kWidth, kHeight, 8, 8, FORMAT_MONO, nullptr, nullptr,
                                    frames.back().data(), &token, 0, nullptr, 0));
    }
    // Encode can return before its image has been delivered, so counting the deliveries before
    // this call could miss the last ones.
    encoder_.UnInitialize();  // delivers whatever the device still holds

    const auto deliveries = collector_.Deliveries();
    ASSERT_EQ(deliveries.size(), std::size_t{kFrames});
    for (int i = 0; i < kFrames; ++i) {
        const auto& d = deliveries[i];
        // Makes sure the head is long enough to index before its first two bytes are compared with
        // the SOI marker.
        ASSERT_GE(d.head.size(), 4u);
        EXPECT_EQ(d.head[0], 0xFF);
        EXPECT_EQ(d.head[1], 0xD8);
        // The tail is exactly the EOI marker, so the compressed data belongs in the body.
        EXPECT_EQ(d.tail, (std::vector<std::uint8_t>{0xFF, 0xD9}));
        const std::vector<std::uint8_t> stream = d.Stream();
        const auto decoded = jpeg_test::DecodeStream(stream.data(), stream.size());
        ASSERT_TRUE(decoded) << i;
        // Frame i was generated with i as its last argument, so comparing delivery i with frame i
        // is what checks the order.
        EXPECT_LT(jpeg_test::MeanAbsError(decoded->pixels, frames[i]), 3.0) << "frame " << i;
    }
}

TEST_F(JpegGpuEncoder, PutsTheExifSegmentJustBeforeSos) {
    ASSERT_TRUE(SetUpGpu(FORMAT_BGR, 24));
    const auto frame = jpeg_test::Gradient(kWidth, kHeight, 3);
    const std::uint8_t exif[] = {'E', 'x', 'i', 'f', 0, 0, 1, 2, 3};
    ASSERT_TRUE(encoder_.Encode(kWidth, kHeight, 24, 8, FORMAT_BGR, nullptr, nullptr, frame.data(),
                                nullptr, 0, exif, sizeof exif));
    encoder_.UnInitialize();
    const auto deliveries = collector_.Deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    const std::vector<std::uint8_t>& head = deliveries[0].head;
    // The APP1 marker and its length, high byte first: 9 EXIF bytes plus the length's own 2 give
    // 11.
    const std::vector<std::uint8_t> segment = {0xFF, 0xE1, 0, sizeof exif + 2};
    const auto at = std::search(head.begin(), head.end(), segment.begin(), segment.end());
    ASSERT_NE(at, head.end());
    // Steps over the 4 header bytes and the 9 EXIF bytes, so the SOS marker must begin 13 bytes
    // after the match. Anything placed between the two segments would fail the checks below.
    const auto sos = at + static_cast<std::ptrdiff_t>(segment.size() + sizeof exif);
    // Both marker bytes have to lie inside the head before they are read.
    ASSERT_LT(sos + 1, head.end());
    EXPECT_TRUE(std::equal(at + 4, sos, exif));
    EXPECT_EQ(sos[0], 0xFF);
    EXPECT_EQ(sos[1], 0xDA);
    const std::vector<std::uint8_t> stream = deliveries[0].Stream();
    EXPECT_TRUE(jpeg_test::DecodeStream(stream.data(), stream.size()));
}

TEST_F(JpegGpuEncoder, TakesTheDeviceLayoutsAndEncodesYuvAsColour) {
    // Initialized with one layout and then given seven, so the device path takes the layout from
    // each Encode call.
    ASSERT_TRUE(SetUpGpu(FORMAT_UVY422, 16));
    struct Case {
        std::uint32_t format, bitDepth;
        bool grey;
    };
    const Case accepted[] = {{FORMAT_MONO, 8, true},     {FORMAT_MONO_BAYER, 8, true},
                             {FORMAT_BGR, 24, false},    {FORMAT_RGB, 24, false},
                             {FORMAT_UVY444, 24, false}, {FORMAT_YUV422, 16, false},
                             {FORMAT_UVY422, 16, false}};
    // Four bytes per pixel cover the widest layout tried, including the BGRX call that is refused,
    // so one buffer serves them all.
    const std::vector<std::uint8_t> pixels(std::size_t{kWidth} * kHeight * 4, 128);
    for (const Case& c : accepted) {
        EXPECT_TRUE(encoder_.Encode(kWidth, kHeight, c.bitDepth, 8, c.format, nullptr, nullptr,
                                    pixels.data(), nullptr, 0, nullptr, 0))
            << c.format;
    }
    // The processor encoder takes BGRX but the device does not. The refused call must not produce
    // a delivery either, which the count below confirms.
    EXPECT_FALSE(encoder_.Encode(kWidth, kHeight, 32, 8, FORMAT_BGRX, nullptr, nullptr,
                                 pixels.data(), nullptr, 0, nullptr, 0));
    encoder_.UnInitialize();
    const auto deliveries = collector_.Deliveries();
    ASSERT_EQ(deliveries.size(), std::size(accepted));
    for (std::size_t i = 0; i < deliveries.size(); ++i) {
        const std::vector<std::uint8_t> stream = deliveries[i].Stream();
        const auto decoded = jpeg_test::DecodeStream(stream.data(), stream.size());
        ASSERT_TRUE(decoded) << accepted[i].format;
        // Deliveries are matched to the layouts by position, so this also relies on their arriving
        // in the order of the Encode calls.
        EXPECT_EQ(decoded->grey, accepted[i].grey) << accepted[i].format;
    }
}

TEST_F(JpegGpuEncoder, SuggestsTheDeviceLayouts) {
    ASSERT_TRUE(SetUpGpu(FORMAT_YUV422, 16));
    CJPEGIppImageInitParam param;
    std::uint32_t format = 0, depth = 0, real = 0;
    // YUV422 stays as it is here, whereas the processor kind suggests 24-bit BGR for it. BGRX goes
    // the other way: the processor keeps it, and the device asks for BGR.
    ASSERT_TRUE(encoder_.SuggestFormat(param, FORMAT_YUV422, 8, 16, format, depth, real));
    EXPECT_EQ(format, std::uint32_t{FORMAT_YUV422});
    EXPECT_EQ(depth, 16u);
    ASSERT_TRUE(encoder_.SuggestFormat(param, FORMAT_BGRX, 8, 32, format, depth, real));
    EXPECT_EQ(format, std::uint32_t{FORMAT_BGR});
    EXPECT_EQ(depth, 24u);
}

// A plain TEST without the fixture, so no simulated backend is created for it.
TEST(JpegGpuDevice, AnUnloadedDeviceGivesNoGpuEncoder) {
    CIppJpegEncoder encoder;
    Collector collector;
    CJPEGIppImageInitParam param;
    JPEG_ENCODER kind = JPEG_ENCODER_GPU;
    // Default-constructed and not passed to LoadDevice before Initialize. The collector is valid,
    // so the refusal comes from the device and not from a missing callback.
    CGPUProcessStruct unloaded;
    EXPECT_FALSE(encoder.Initialize(param, kWidth, kHeight, 8, 8, FORMAT_MONO, kind, false, 0,
                                    &unloaded, &collector));
    // Without the test backend the manager has no device to load.
    EXPECT_FALSE(GetGPUProcessManager()->LoadDevice(2, 0, &unloaded));
}

}  // namespace
