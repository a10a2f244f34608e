// The compression queue behind the imaging library's GPU JPEG encoder (the simulated device):
// frames queued on one thread come back as records, on the device's thread, that decode to the
// frames they were queued with.
#include <gtest/gtest.h>

#include "pixmorph/ImageFormat.h"
#include "pixmorph/JpegDecoder.h"
#include "pixmorph/JpegEncoder.h"
#include "seqlib/tests/jpeg_queue_support.h"
#include "tests/support/JpegTestFrames.h"
#include "tests/support/SimulatedGpu.h"

namespace {

constexpr std::uint32_t kWidth = 64;
constexpr std::uint32_t kHeight = 40;

// Queue calls onPrepare, which hands the pixels to the encoder. The encoder was given the manager
// in Initialize, so its streams reach the manager, whose worker passes finished records to the
// client.
TEST(JpegQueueOnGpuEncoder, RecordsDecodeToTheFramesTheyWereQueuedWith) {
    jpeg_test::SimulatedGpuBackend backend;
    CGPUProcessStruct device = jpeg_test::SimulatedGpuBackend::LoadDevice();
    jpeg_queue_test::RecordingClient client;
    CJpegAsyncCompressManager manager;
    CIppJpegEncoder encoder;

    CJPEGIppImageInitParam param;
    param.quality = 95;
    JPEG_ENCODER kind = JPEG_ENCODER_GPU;
    ASSERT_TRUE(encoder.Initialize(param, kWidth, kHeight, 8, 8, FORMAT_MONO, kind, false, 0,
                                   &device, &manager));
    // Initialize has to leave the kind as it was asked for, or the test would pass without the GPU
    // path having run.
    ASSERT_EQ(kind, JPEG_ENCODER_GPU);
    client.onPrepare = [&](const CQuorinImage* source, CompressQueueItem* item) {
        const ImageInfo& info = *source->GetImageInfo();
        return encoder.Encode(info.width, info.height, info.bitDepth, info.realBitDepth,
                              info.imageFormat, nullptr, nullptr, source->GetImageData()->plane0,
                              item, 0, nullptr, 0);
    };
    ASSERT_TRUE(manager.Start(0, &client));

    constexpr int kFrames = 40;
    std::vector<std::vector<std::uint8_t>> frames;
    for (int i = 0; i < kFrames; ++i) {
        frames.push_back(jpeg_test::Gradient(kWidth, kHeight, 1, std::uint32_t(i)));
        CQuorinImage image;
        ASSERT_TRUE(image.Allocate(kWidth, kHeight, 8, 8, FORMAT_MONO));
        std::copy(frames.back().begin(), frames.back().end(), image.GetImageData()->plane0);
        // The seconds carry the frame number: PrepareFrame copies them to the item's image, and
        // WriteFrame stores them as `number`.
        image.SetTimestamp(i, 0, 0);
        ASSERT_TRUE(manager.Queue(&image, nullptr, 0));
        // The source is released while its record may still be outstanding, so nothing may need
        // its pixels after Queue; `frames` keeps a copy for the comparison.
        image.Release(true);
    }
    // Stop drops frames whose stream is not back yet, so the test waits for the last one first.
    ASSERT_TRUE(client.WaitForWritten(kFrames));
    manager.Stop();
    encoder.UnInitialize();

    const auto written = client.WrittenFrames();
    ASSERT_EQ(written.size(), std::size_t{kFrames});
    CIppJpegDecoder decoder;
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_EQ(written[i].number, i);
        std::vector<std::uint8_t> pixels(frames[i].size());
        // The record goes in whole, with the four-byte length word in front of the JPEG data.
        ASSERT_TRUE(decoder.DecodeJpegData(written[i].record.data(),
                                           std::uint32_t(written[i].record.size()), pixels.data(),
                                           std::uint32_t(pixels.size())));
        // JPEG is lossy, so the check allows a mean difference below 3 grey levels instead of
        // asking for equal pixels.
        EXPECT_LT(jpeg_test::MeanAbsError(pixels, frames[i]), 3.0) << "frame " << i;
    }
}

}  // namespace
