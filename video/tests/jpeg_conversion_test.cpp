// Frames whose layout the JPEG encoder does not take are converted before they are encoded:
// written through both JPEG sequencers, on the processor and on the simulated GPU device, with
// the program's converters installed, they read back, and their records decode with TurboJPEG,
// as 8-bit grey or BGR close to the source. Without the converters such a frame is refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/testing/TestSupport.h"
#include "seqlib/Codes.h"
#include "seqlib/ErrorDetect.h"
#include "seqlib/FrameConversion.h"
#include "seqlib/compressed/SequencerDiskJPEG.h"
#include "seqlib/compressed/SequencerRAMJPEG.h"
#include "tests/support/JpegDecode.h"
#include "tests/support/JpegTestFrames.h"
#include "tests/support/OwnedImage.h"
#include "video/VideoSequenceClasses.h"
#include "video/tests/jpeg_gpu_support.h"

namespace {

using jpeg_gpu_test::kGpuMode;
using jpeg_gpu_test::kGpuType;
using jpeg_gpu_test::WaitForFrames;
using testing_support::OwnedImage;

constexpr std::uint32_t kWidth = 64;
constexpr std::uint32_t kHeight = 48;

// A source layout: its channels in storage order, as indices into B-G-R (3 for a filler).
struct Layout {
    const char* name;
    std::uint32_t format, bitDepth, realBitDepth;
    std::vector<int> channels;
};

const Layout kLayouts[] = {
    {"mono16 real 12", kFormatMono, 16, 12, {0}},
    {"bayer16 real 10", kFormatMonoBayer, 16, 10, {0}},
    {"bgr48 real 12", kFormatBgr, 48, 12, {0, 1, 2}},
    {"bgr48 real 16", kFormatBgr, 48, 16, {0, 1, 2}},
    {"bgrx", kFormatBgrx, 32, 8, {0, 1, 2, 3}},
    {"rgb", kFormatRgb, 24, 8, {2, 1, 0}},
};

// The 8-bit value of channel `c` (B-G-R order) at (x, y): a smooth ramp.
std::uint8_t Value(std::uint32_t x, std::uint32_t y, int c) {
    return static_cast<std::uint8_t>(x * 2 + y + static_cast<std::uint32_t>(c) * 30);
}

// The source frame: every 8-bit value widened to the layout's real bit depth.
void MakeSource(CQuorinImage& image, const Layout& layout, std::uint32_t seed) {
    ASSERT_TRUE(
        image.Allocate(kWidth, kHeight, layout.bitDepth, layout.realBitDepth, layout.format));
    const std::size_t samples = layout.channels.size();
    const bool wide = layout.bitDepth / samples == 16;
    std::uint8_t* out = image.GetImageData()->plane0;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            for (std::size_t s = 0; s < samples; ++s) {
                const int c = layout.channels[s];
                const std::uint32_t v = c == 3 ? 0xFF : Value(x, y, c);
                const std::size_t at = (std::size_t{y} * kWidth + x) * samples + s;
                if (wide) {
                    const auto wideValue =
                        static_cast<std::uint16_t>((v << (layout.realBitDepth - 8)) |
                                                   (v & ((1u << (layout.realBitDepth - 8)) - 1)));
                    std::memcpy(out + at * 2, &wideValue, 2);
                } else {
                    out[at] = static_cast<std::uint8_t>(v);
                }
            }
        }
    }
    image.SetTimestamp(seed, 0, 0);
}

// What the frame reads back as: 8-bit grey or B-G-R.
std::vector<std::uint8_t> Expected(const Layout& layout) {
    const bool grey = layout.channels.size() == 1;
    std::vector<std::uint8_t> expected;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            for (int c = 0; c < (grey ? 1 : 3); ++c)
                expected.push_back(Value(x, y, c));
        }
    }
    return expected;
}

// Either JPEG sequencer, encoding on the processor or on the simulated device 0 of GPU type 2.
struct ClassCase {
    const char* name;
    bool onDevice;
    std::function<std::unique_ptr<YSequencer>(const std::wstring& path, bool onDevice)> make;
};

std::unique_ptr<YSequencer> MakeDisk(const std::wstring& path, bool onDevice) {
    auto sequencer = std::make_unique<CQuorinSequencerDiskJPEG>();
    EXPECT_TRUE(!onDevice || sequencer->SetDevice(kGpuType, 0, kGpuMode, 0));
    EXPECT_TRUE(sequencer->Create(path, true, 95, false, false));
    return sequencer;
}

std::unique_ptr<YSequencer> MakeMemory(const std::wstring&, bool onDevice) {
    auto sequencer = std::make_unique<CQuorinSequencerRAMJPEG>();
    EXPECT_TRUE(!onDevice || sequencer->SetDevice(kGpuType, 0, kGpuMode, 0));
    EXPECT_TRUE(sequencer->Create(95, false));
    return sequencer;
}

const ClassCase kClasses[] = {
    {"disk", false, &MakeDisk},
    {"memory", false, &MakeMemory},
    {"disk on the device", true, &MakeDisk},
    {"memory on the device", true, &MakeMemory},
};

using JpegConversionTest = jpeg_gpu_test::SimulatedDeviceTest;

TEST_F(JpegConversionTest, ConvertedFramesReadBackAndDecodeCloseToTheSource) {
    for (const ClassCase& sequenceClass : kClasses) {
        for (const Layout& layout : kLayouts) {
            SCOPED_TRACE(std::string(sequenceClass.name) + " " + layout.name);
            const std::unique_ptr<YSequencer> sequencer =
                sequenceClass.make(dir_.File(L"converted.seq"), sequenceClass.onDevice);
            for (std::uint32_t seed : {1u, 2u}) {
                OwnedImage source;
                MakeSource(source.image, layout, seed);
                ASSERT_TRUE(sequencer->WriteFrame(&source.image)) << sequencer->GetLastErrorCode();
                // Queued to the device, not left to the processor.
                EXPECT_EQ(sequencer->IsAsyncCompressionActive(), sequenceClass.onDevice);
                // The caller's frame is left as it was.
                EXPECT_EQ(source->GetImageInfo()->imageFormat, layout.format);
                EXPECT_EQ(source->GetImageInfo()->bitDepth, layout.bitDepth);
            }
            ASSERT_TRUE(WaitForFrames(*sequencer, 2));
            const bool grey = layout.channels.size() == 1;
            const std::vector<std::uint8_t> expected = Expected(layout);
            OwnedImage read;
            ASSERT_TRUE(sequencer->ReadFrame(&read.image, 2)) << sequencer->GetLastErrorCode();
            const ImageInfo& info = *read->GetImageInfo();
            EXPECT_EQ(info.bitDepth, grey ? 8u : 24u);
            EXPECT_EQ(IsMonoFormat(info.imageFormat), grey);
            EXPECT_EQ(read->GetImageData()->timestamp.seconds, 2);
            const std::vector<std::uint8_t> pixels(read.Pixels(), read.Pixels() + expected.size());
            EXPECT_LT(jpeg_test::MeanAbsError(pixels, expected), 3.0);
            // The record itself, decoded by TurboJPEG.
            const ImageData& data = *read->GetImageData();
            ASSERT_NE(data.userData, nullptr);
            std::uint32_t length = 0;
            std::memcpy(&length, data.userData, sizeof length);
            const std::optional<jpeg_test::Decoded> decoded =
                jpeg_test::DecodeStream(data.userData + 4, length - 4);
            ASSERT_TRUE(decoded.has_value());
            EXPECT_EQ(decoded->grey, grey);
            EXPECT_EQ(decoded->width, static_cast<int>(kWidth));
            EXPECT_EQ(decoded->height, static_cast<int>(kHeight));
            EXPECT_LT(jpeg_test::MeanAbsError(decoded->pixels, expected), 3.0);
            EXPECT_TRUE(sequencer->Close());
        }
    }
}

// YUV 4:2:2, which the device takes as it is and the processor through a conversion, reads back
// as BGR from either: a mid-grey frame stays mid-grey.
TEST_F(JpegConversionTest, YuvFramesReadBackAsBgr) {
    for (const ClassCase& sequenceClass : kClasses) {
        SCOPED_TRACE(sequenceClass.name);
        const std::unique_ptr<YSequencer> sequencer =
            sequenceClass.make(dir_.File(L"yuv.seq"), sequenceClass.onDevice);
        OwnedImage source;
        ASSERT_TRUE(source->Allocate(kWidth, kHeight, 16, 8, kFormatYuv422));
        std::memset(source.Pixels(), 128, source->GetImageInfo()->imageSize);
        ASSERT_TRUE(sequencer->WriteFrame(&source.image)) << sequencer->GetLastErrorCode();
        EXPECT_EQ(sequencer->IsAsyncCompressionActive(), sequenceClass.onDevice);
        ASSERT_TRUE(WaitForFrames(*sequencer, 1));
        OwnedImage read;
        ASSERT_TRUE(sequencer->ReadFrame(&read.image, 1)) << sequencer->GetLastErrorCode();
        EXPECT_EQ(read->GetImageInfo()->imageFormat, kFormatBgr);
        EXPECT_EQ(read->GetImageInfo()->bitDepth, 24u);
        const std::vector<std::uint8_t> pixels(read.Pixels(),
                                               read.Pixels() + std::size_t{kWidth} * kHeight * 3);
        EXPECT_LT(jpeg_test::MeanAbsError(pixels, std::vector<std::uint8_t>(pixels.size(), 128)),
                  8.0);
        EXPECT_TRUE(sequencer->Close());
    }
}

// Without the program's converters, a frame the encoder does not take as it is cannot be coded:
// 15, and nothing is stored.
TEST_F(JpegConversionTest, FrameNeedingAConversionWithoutConvertersIsRefused) {
    seqlib::InstallFrameConversion(nullptr);
    for (const ClassCase& sequenceClass : kClasses) {
        SCOPED_TRACE(sequenceClass.name);
        const std::unique_ptr<YSequencer> sequencer =
            sequenceClass.make(dir_.File(L"refused.seq"), sequenceClass.onDevice);
        OwnedImage source;
        MakeSource(source.image, kLayouts[0], 1);
        EXPECT_FALSE(sequencer->WriteFrame(&source.image));
        EXPECT_EQ(sequencer->GetLastErrorCode(), kErrUnsupportedConversion);
        EXPECT_EQ(sequencer->GetFrameCount(), 0u);
        EXPECT_TRUE(sequencer->Close()) << sequencer->GetLastErrorCode();
    }
    RegisterVideoSequenceClasses();  // the converters again
}

}  // namespace
