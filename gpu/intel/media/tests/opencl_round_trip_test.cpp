// A frame encoded through the OpenCL JPEG encoder's exports on the test machine's OpenCL
// platform and decoded through the Intel JPEG decoder: the pixels come back.
#include "EncoderHarness.h"
#include "FakeMfx.h"
#include "gpu/intel/media/IntelExports.h"
#include "gpu/intel/media/MediaSdk.h"
#include "tests/support/JpegTestFrames.h"
#include "tests/support/SceneFrames.h"

namespace gpu::intel {
namespace {

// Gathers the luma rows without their padding, so samples can be compared directly with the
// tightly packed grey frame that was encoded.
struct Grey {
    std::uint32_t width = 0;
    std::vector<std::uint8_t> samples;
    static void Collect(UserValue context, std::int32_t width, std::int32_t height,
                        std::int32_t layout, std::uint8_t* luma, std::uint8_t*, std::uint8_t*) {
        auto* self = reinterpret_cast<Grey*>(context);
        EXPECT_EQ(layout, 2);  // monochrome: the luma plane only
        // The callback passes no pitch; rows start at multiples of the width rounded up to 32,
        // which for 640 is 640 itself.
        const std::uint32_t pitch = AlignUp(width, 32);
        for (std::int32_t y = 0; y < height; ++y) {
            self->samples.insert(self->samples.end(), luma + std::size_t(y) * pitch,
                                 luma + std::size_t(y) * pitch + width);
        }
    }
};

class OpenClRoundTripTest : public PoclUnitTest {
  protected:
    // Puts the fake media runtime back to its defaults before the test body opens a decoder.
    OpenClRoundTripTest() { fake_mfx::Reset(); }
};

TEST_F(OpenClRoundTripTest, AFrameOfTheOpenClEncoderDecodesThroughTheIntelDecoder) {
    constexpr std::int32_t kWidth = 640, kHeight = 480;
    const auto frame = testing_support::SceneFrame({kWidth, kHeight, 1, 1, 255});
    void* encoder = Init(kWidth, kHeight, 100);
    ASSERT_NE(encoder, nullptr);
    ASSERT_TRUE(Opencl_JpegEncode(encoder, kWidth, kHeight, 90, frame.data(), nullptr, 0));
    // The encoded stream arrives through streams_ and not from the encode call, so the test waits
    // for it before closing the encoder. The results are a local copy and stay usable afterwards;
    // checking them after the close keeps a failed ASSERT from leaving the encoder open.
    const auto results = streams_.WaitFor(1);
    EXPECT_TRUE(Opencl_JpegEncoder_UnInit(encoder));
    ASSERT_EQ(results.size(), 1u);
    ASSERT_GT(results[0].length, 0);

    // Its address is the decoder's callback context, so it has to outlive the decoder.
    Grey decoded;
    void* decoder = Intel_JPEGDecode_Init(0, &Grey::Collect, reinterpret_cast<UserValue>(&decoded));
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(Intel_JPEGDecode(decoder, results[0].bytes.data(), results[0].length), 0);
    EXPECT_TRUE(Intel_JPEGDecode_UnInit(decoder));
    EXPECT_LT(jpeg_test::MeanAbsError(decoded.samples, frame), 3.0);
}

}  // namespace
}  // namespace gpu::intel
