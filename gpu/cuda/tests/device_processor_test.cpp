// The batches of a device processor on the stand-in: each list a batch passes through, the
// closing of a filling batch at 1023 jobs, a batch waiting for a frame buffer, a frame waiting
// for a batch, un-initialisation while a delivery runs, and a frame whose coded data would
// overrun the batch's output buffer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gpu/cuda/BufferPool.h"
#include "gpu/cuda/DeviceProcessor.h"
#include "gpu/cuda/Exports.h"
#include "gpu/cuda/JpegCompressor.h"
#include "gpu/cuda/tests/EncoderFixture.h"
#include "gpu/reference/ReferenceEncoder.h"
#include "tests/support/LibjpegOracle.h"

namespace cuda {
namespace {

using cuda_test::CudaJpegTest;
using cuda_test::Deliveries;
using cuda_test::kComputeStream;
using cuda_test::kDownloadStream;
using cuda_test::kUploadStream;
using cuda_test::TestPicture;
using Lists = CudaDeviceProcessor::ListCounts;
using namespace std::chrono_literals;

// Holding one stream after another walks frames through every list: free, filling,
// uploading, uploaded (taken by the compute pass), computing, finished (taken by delivery),
// free again; the frames arrive in the order they were staged. Each held state is one the
// threads cannot leave, so no step depends on timing.
TEST_F(CudaJpegTest, BatchesPassThroughEveryListInTurn) {
    void* encoder = Init(256, 128, 100);
    ASSERT_NE(encoder, nullptr);
    const std::vector<std::uint8_t> picture = TestPicture(256, 128, 1);
    SimulatedRuntime& runtime = standIn_.Runtime();
    const std::int32_t qualities[] = {30, 80, 50, 90};
    ASSERT_TRUE(ListsBecome(Lists{.free = 4}));

    // While an upload runs, the next frame's batch stays filling.
    runtime.HoldStream(kUploadStream, true);
    ASSERT_TRUE(cuda_JpegEncode(encoder, 256, 128, qualities[0], picture.data(), nullptr, 0));
    EXPECT_TRUE(ListsBecome(Lists{.free = 3, .uploading = 1}));
    ASSERT_TRUE(cuda_JpegEncode(encoder, 256, 128, qualities[1], picture.data(), nullptr, 0));
    EXPECT_TRUE(ListsBecome(Lists{.free = 2, .filling = 1, .uploading = 1}));
    runtime.HoldStream(kUploadStream, false);
    ASSERT_TRUE(deliveries_.WaitFor(2));
    EXPECT_TRUE(ListsBecome(Lists{.free = 4}));

    // The third frame's pass waits on the compute stream; the fourth goes up meanwhile.
    runtime.HoldStream(kUploadStream, true);
    runtime.HoldStream(kComputeStream, true);
    runtime.HoldStream(kDownloadStream, true);
    ASSERT_TRUE(cuda_JpegEncode(encoder, 256, 128, qualities[2], picture.data(), nullptr, 0));
    EXPECT_TRUE(ListsBecome(Lists{.free = 3, .uploading = 1}));
    runtime.HoldStream(kUploadStream, false);
    EXPECT_TRUE(ListsBecome(Lists{.free = 3}));
    runtime.HoldStream(kUploadStream, true);
    ASSERT_TRUE(cuda_JpegEncode(encoder, 256, 128, qualities[3], picture.data(), nullptr, 0));
    EXPECT_TRUE(ListsBecome(Lists{.free = 2, .uploading = 1}));

    // The pass ends and its download waits; the fourth batch, up now, waits for the download
    // stream to be idle.
    runtime.HoldStream(kComputeStream, false);
    EXPECT_TRUE(ListsBecome(Lists{.free = 2, .uploading = 1, .computing = 1}));
    runtime.HoldStream(kUploadStream, false);
    EXPECT_TRUE(ListsBecome(Lists{.free = 2, .uploaded = 1, .computing = 1}));

    // The third frame's delivery waits in the callback while the fourth finishes.
    deliveries_.Hold(true);
    runtime.HoldStream(kDownloadStream, false);
    EXPECT_TRUE(deliveries_.WaitForEntered(3));
    EXPECT_TRUE(ListsBecome(Lists{.free = 2, .finished = 1}));

    deliveries_.Hold(false);
    ASSERT_TRUE(deliveries_.WaitFor(std::size(qualities)));
    EXPECT_TRUE(ListsBecome(Lists{.free = 4}));
    EXPECT_TRUE(cuda_JpegEncoder_UnInit(encoder));

    gpu::ReferenceSettings settings;
    settings.width = 256;
    settings.height = 128;
    for (std::size_t i = 0; i < std::size(qualities); ++i) {
        const auto reference =
            gpu::ReferenceEncoder::Create(settings)->Encode(picture, qualities[i]);
        ASSERT_GE(deliveries_.streams[i].size(), reference.size() - 2);
        EXPECT_TRUE(
            std::equal(reference.begin(), reference.end() - 2, deliveries_.streams[i].begin()))
            << i;
    }
}

// A unit whose frames the device leaves empty: they are never delivered.
class EmptyFrameUnit final : public CudaCalculateUnit {
  public:
    void Run(CudaBatch&, CudaJob&, std::int32_t) override {}
    void Deliver(const std::uint8_t*, std::int32_t, const std::uint8_t*, std::int32_t,
                 const std::uint8_t*, std::int32_t) override {
        ++delivered;
    }
    std::atomic<std::int32_t> delivered{0};
};

// The per-pass size table has room for 1023 jobs: the 1024th small frame opens a new batch.
TEST_F(CudaJpegTest, AFillingBatchClosesAt1023Jobs) {
    EmptyFrameUnit unit;
    unit.processor = &Processor();
    const std::uint8_t pixels[4] = {1, 2, 3, 4};
    standIn_.Runtime().HoldStream(kUploadStream, true);
    for (int i = 0; i < 1 + kMaxJobsPerBatch + 1; ++i) {
        auto job = std::make_unique<CudaJob>();
        job->unit = &unit;
        ASSERT_TRUE(Processor().Stage(std::move(job), pixels, 4, 4)) << i;
    }
    EXPECT_EQ(Processor().BatchListCounts(), (Lists{.free = 1, .filling = 2, .uploading = 1}));
    EXPECT_EQ(unit.PendingJobs(), 1 + kMaxJobsPerBatch + 1);
    standIn_.Runtime().HoldStream(kUploadStream, false);
    EXPECT_TRUE(ListsBecome(Lists{.free = 4}));
    EXPECT_TRUE(cuda_test::Eventually([&] { return unit.PendingJobs() == 0; }));
    EXPECT_EQ(unit.delivered, 0);
}

// With no output buffer to lend, the batch stays filling and the upload is tried again; the
// frame is cancelled at un-initialisation without a callback.
TEST_F(CudaJpegTest, WithoutAFreeFrameBufferTheBatchWaitsFilling) {
    ASSERT_TRUE(cuda_Device_Unload(device_));
    // The pool allocates the six input buffers first, then the six output buffers.
    standIn_.Runtime().InjectFailure("Malloc", kCudaErrorMemoryAllocation, kFrameBufferCount,
                                     kFrameBufferCount);
    device_ = cuda_Device_Load(0);
    ASSERT_NE(device_, nullptr);
    void* encoder = Init(256, 128, 100);
    ASSERT_NE(encoder, nullptr);
    testing_support::DebugCapture capture;
    const std::vector<std::uint8_t> picture = TestPicture(256, 128, 1);
    ASSERT_TRUE(cuda_JpegEncode(encoder, 256, 128, 75, picture.data(), nullptr, 0));
    EXPECT_TRUE(ListsBecome(Lists{.free = 3, .filling = 1}));
    EXPECT_TRUE(cuda_test::Eventually([&] {
        return capture.Joined().find(
                   L"***CCudaDeviceProcesser::CopytoDevice: no enough buffer***") !=
               std::wstring::npos;
    }));
    EXPECT_TRUE(cuda_JpegEncoder_UnInit(encoder));
    EXPECT_EQ(deliveries_.Count(), 0u);
}

// While every batch is taken, a frame waits for one to be freed; when none is freed within the
// wait's limit the frame is refused with the failed wait's line, and nothing hangs.
TEST_F(CudaJpegTest, AFrameWaitsForAFreeBatchWithinALimit) {
    constexpr std::int32_t kSide = 1500;  // two frames do not fit one batch
    void* encoder = Init(kSide, kSide, 100);
    ASSERT_NE(encoder, nullptr);
    const std::vector<std::uint8_t> picture = TestPicture(kSide, kSide, 1);
    standIn_.Runtime().HoldStream(kUploadStream, true);
    for (int i = 0; i < kBatchCount; ++i) {
        ASSERT_TRUE(cuda_JpegEncode(encoder, kSide, kSide, 75, picture.data(), nullptr, 0)) << i;
    }
    EXPECT_TRUE(ListsBecome(Lists{.filling = 3, .uploading = 1}));
    testing_support::DebugCapture capture;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(cuda_JpegEncode(encoder, kSide, kSide, 75, picture.data(), nullptr, 0));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 4s);
    EXPECT_NE(
        capture.Joined().find(L"***************WaitReadyForRead*************************** 1"),
        std::wstring::npos);
    standIn_.Runtime().HoldStream(kUploadStream, false);
    ASSERT_TRUE(deliveries_.WaitFor(kBatchCount));
    EXPECT_TRUE(cuda_JpegEncoder_UnInit(encoder));
}

// Un-initialisation that times out while a frame is being delivered waits for that delivery;
// nothing is called back once it has returned.
TEST_F(CudaJpegTest, UnInitWaitsForADeliveryInProgress) {
    void* encoder = Init(256, 128, 100);
    ASSERT_NE(encoder, nullptr);
    const std::vector<std::uint8_t> picture = TestPicture(256, 128, 1);
    deliveries_.Hold(true);
    ASSERT_TRUE(cuda_JpegEncode(encoder, 256, 128, 75, picture.data(), nullptr, 0));
    ASSERT_TRUE(deliveries_.WaitForEntered(1));

    std::atomic<bool> returned{false};
    std::thread uninit([&] {
        EXPECT_TRUE(cuda_JpegEncoder_UnInit(encoder));
        returned = true;
    });
    std::this_thread::sleep_for(250ms);  // past the 100 ms of waiting for pending frames
    EXPECT_FALSE(returned);
    deliveries_.Hold(false);
    uninit.join();
    EXPECT_EQ(deliveries_.Count(), 1u);
    EXPECT_TRUE(ListsBecome(Lists{.free = 4}));
}

// A noise frame at quality 100 codes to more than a batch's output buffer holds: that frame
// fails without a callback, and the frame after it in the same batch is delivered intact.
TEST_F(CudaJpegTest, CodedDataBeyondTheOutputBufferFailsOnlyThatFrame) {
    constexpr std::int32_t kNoiseSide = 1400;
    Deliveries noiseDeliveries;
    void* noisy = cuda_JpegEncoder_Init(device_, kNoiseSide, kNoiseSide, 100, 0, 8, false, 2,
                                        reinterpret_cast<gpu::UserValue>(&noiseDeliveries),
                                        &Deliveries::Callback, false);
    void* plain = Init(256, 128, 100);
    ASSERT_NE(noisy, nullptr);
    ASSERT_NE(plain, nullptr);
    std::vector<std::uint8_t> noise(static_cast<std::size_t>(kNoiseSide) * kNoiseSide);
    std::mt19937 random(7);
    for (std::uint8_t& sample : noise)
        sample = static_cast<std::uint8_t>(random());
    gpu::ReferenceSettings settings;
    settings.width = settings.height = kNoiseSide;
    ASSERT_GT(gpu::ReferenceEncoder::Create(settings)->Encode(noise, 100).size(),
              Processor().Pool().Sizes().outputBytes);
    const std::vector<std::uint8_t> picture = TestPicture(256, 128, 1);

    standIn_.Runtime().HoldStream(kUploadStream, true);
    ASSERT_TRUE(cuda_JpegEncode(plain, 256, 128, 75, picture.data(), nullptr, 0));
    ASSERT_TRUE(cuda_JpegEncode(noisy, kNoiseSide, kNoiseSide, 100, noise.data(), nullptr, 0));
    ASSERT_TRUE(cuda_JpegEncode(plain, 256, 128, 75, picture.data(), nullptr, 0));
    EXPECT_TRUE(ListsBecome(Lists{.free = 2, .filling = 1, .uploading = 1}));
    standIn_.Runtime().HoldStream(kUploadStream, false);
    ASSERT_TRUE(deliveries_.WaitFor(2));
    EXPECT_TRUE(ListsBecome(Lists{.free = 4}));
    EXPECT_EQ(noiseDeliveries.Count(), 0u);
    EXPECT_EQ(static_cast<CJPEGCompressor*>(noisy)->PendingJobs(), 0);
    EXPECT_TRUE(cuda_JpegEncoder_UnInit(noisy));
    EXPECT_TRUE(cuda_JpegEncoder_UnInit(plain));
    for (const auto& stream : deliveries_.streams) {
        const auto image = jpeg_test::LibjpegDecompress(stream, JCS_GRAYSCALE);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->warnings, 0);
        EXPECT_EQ(image->width, 256);
    }
}

}  // namespace
}  // namespace cuda
