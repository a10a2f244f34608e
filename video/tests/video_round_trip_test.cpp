// Round trips through the H.264, HEVC and MPEG-4 sequencers, disk and memory, with the real
// codecs, on the caller's thread and through the (simulated) hardware encoder's thread:
// pictures come back above 30 dB, the frame count and every timestamp exactly, and a frame
// read in the middle of a GOP after a jump equals the same frame read in order.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/testing/CaseNames.h"
#include "tests/support/SimulatedGpu.h"
#include "video/tests/sequencer_test_support.h"

namespace {

using namespace sequencer_test;
using testing_support::PrintTo;

constexpr std::uint32_t kWidth = 96, kHeight = 64;
constexpr unsigned kFrames = 12;
constexpr std::int32_t kGop = 5;

struct RoundTripCase {
    const char* name;
    VideoCodec codec;
    bool inMemory;
    bool asynchronous;
};

class VideoRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// Frames an asynchronous encoder still holds arrive on its thread; wait for them.
void WaitForCount(YSequencer& sequencer, std::uint32_t count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (sequencer.GetFrameCount() < count && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TEST_P(VideoRoundTrip, PicturesTimestampsAndRandomAccess) {
    const RoundTripCase& c = GetParam();
    testing_support::TempDir dir;
    std::unique_ptr<jpeg_test::SimulatedGpuBackend> gpu;
    if (c.asynchronous) gpu = std::make_unique<jpeg_test::SimulatedGpuBackend>(true);
    VideoTarget target = MakeVideoTarget(c.codec, c.inMemory, dir, kGop, c.asynchronous ? 2 : 1,
                                         c.asynchronous ? 0 : -1);
    std::vector<std::unique_ptr<CQuorinImage>> sources;
    for (unsigned n = 1; n <= kFrames; ++n) {
        sources.push_back(std::make_unique<CQuorinImage>());
        FillNaturalFrame(*sources.back(), kWidth, kHeight, n);
        ASSERT_TRUE(target.sequencer->WriteFrame(sources.back().get()))
            << "frame " << n << " error " << target.sequencer->GetLastErrorCode();
    }
    YSequencer* reader = target.sequencer.get();
    std::unique_ptr<VideoDiskSequencer> reopened = MakeDiskSequencer(c.codec);
    if (c.inMemory) {
        WaitForCount(*reader, kFrames);
    } else {
        // Close delivers what the encoder still holds, then the file is read afresh.
        ASSERT_TRUE(target.sequencer->Close());
        bool readOnly = true;
        ASSERT_TRUE(reopened->Open(target.path, false, false, readOnly, false));
        reader = reopened.get();
    }
    ASSERT_EQ(reader->GetFrameCount(), kFrames);

    CQuorinImage image;
    std::vector<std::vector<std::uint8_t>> sequential;
    for (unsigned n = 1; n <= kFrames; ++n) {
        SCOPED_TRACE(testing::Message() << "frame " << n);
        ASSERT_TRUE(reader->ReadFrame(&image, n)) << reader->GetLastErrorCode();
        const std::size_t bytes = std::size_t{kWidth} * kHeight * 3;
        ASSERT_EQ(image.GetImageInfo()->imageFormat, 200u);
        const std::uint8_t* pixels = image.GetImageData()->plane0;
        EXPECT_GT(Psnr(pixels, sources[n - 1]->GetImageData()->plane0, bytes), 30.0);
        EXPECT_EQ(image.GetImageData()->timestamp, sources[n - 1]->GetImageData()->timestamp);
        std::int32_t s = 0;
        std::uint16_t ms = 0, us = 0;
        ASSERT_TRUE(reader->GetFrameTimestamp(n, s, ms, us));
        EXPECT_EQ((FrameTimestamp{s, ms, us}), sources[n - 1]->GetImageData()->timestamp);
        sequential.emplace_back(pixels, pixels + bytes);
    }
    // Frames 8 and 4 lie inside their GOPs: each read after a jump decodes from the GOP start.
    for (const unsigned n : {8u, 4u, 9u}) {
        ASSERT_TRUE(reader->ReadFrame(&image, n));
        const std::uint8_t* pixels = image.GetImageData()->plane0;
        EXPECT_EQ(std::vector<std::uint8_t>(pixels, pixels + sequential[n - 1].size()),
                  sequential[n - 1])
            << "frame " << n;
        EXPECT_EQ(image.GetImageData()->timestamp, sources[n - 1]->GetImageData()->timestamp);
    }
    for (auto& source : sources)
        source->Release(true);
    image.Release(true);
}

using enum VideoCodec;

INSTANTIATE_TEST_SUITE_P(Paths, VideoRoundTrip,
                         testing::Values(RoundTripCase{"H264DiskSynchronous", H264, false, false},
                                         RoundTripCase{"H264DiskAsynchronous", H264, false, true},
                                         RoundTripCase{"H264MemorySynchronous", H264, true, false},
                                         RoundTripCase{"H264MemoryAsynchronous", H264, true, true},
                                         RoundTripCase{"HevcDiskSynchronous", Hevc, false, false},
                                         RoundTripCase{"HevcDiskAsynchronous", Hevc, false, true},
                                         RoundTripCase{"HevcMemorySynchronous", Hevc, true, false},
                                         RoundTripCase{"HevcMemoryAsynchronous", Hevc, true, true},
                                         RoundTripCase{"Mpeg4Disk", Mpeg4, false, false},
                                         RoundTripCase{"Mpeg4Memory", Mpeg4, true, false}),
                         testing_support::CaseName());

}  // namespace
