// The H.264/HEVC decode exports over the stand-in parser and decoder, the display queue with
// threads, and the real loaders on this machine, which has no NVIDIA driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "gpu/cuda/VideoExports.h"
#include "gpu/cuda/tests/FakeVideoDrivers.h"
#include "platform/testing/CaseNames.h"

namespace cuda {
namespace {

using cuda_test::FakeStreamRecord;
using cuda_test::FakeVideoDrivers;
using testing_support::PrintTo;

// One callback as the tests see it. The bytes are copied during the callback because the decoder
// reuses its buffers, so the two pointers serve only to compare addresses between deliveries.
struct Delivery {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint8_t* picture = nullptr;
    std::uint8_t* second = nullptr;
    std::vector<std::uint8_t> bytes;
    bool secondEmpty = false;
};

struct DecodeRun {
    std::vector<Delivery> deliveries;
    std::int32_t pitch = 2048;
};

void Collect(gpu::UserValue context, std::int32_t width, std::int32_t height, std::uint8_t* picture,
             std::uint8_t* second) {
    auto& run = *reinterpret_cast<DecodeRun*>(context);
    // NV12 holds a full-height luma plane and a half-height chroma plane at the same pitch: 2048 x
    // 1080 x 3 / 2 = 3,317,760 bytes.
    const std::size_t bytes = std::size_t(run.pitch) * std::size_t(height) * 3 / 2;
    // The flag starts true and the loop below clears it at the first nonzero byte. That loop reads
    // as many bytes from the second buffer as from the picture, so both must have the full size.
    Delivery delivery{width, height, picture, second, {picture, picture + bytes}, true};
    for (std::size_t i = 0; i < bytes; ++i)
        delivery.secondEmpty = delivery.secondEmpty && second[i] == 0;
    run.deliveries.push_back(std::move(delivery));
}

FakeStreamRecord Sequence(std::uint32_t codedWidth, std::uint32_t codedHeight,
                          std::int32_t displayWidth, std::int32_t displayHeight,
                          cudaVideoCodec codec = cudaVideoCodec_H264,
                          cudaVideoChromaFormat chroma = cudaVideoChromaFormat_420) {
    FakeStreamRecord record;
    record.kind = FakeStreamRecord::Kind::Sequence;
    record.codec = codec;
    record.codedWidth = codedWidth;
    record.codedHeight = codedHeight;
    record.displayWidth = displayWidth;
    record.displayHeight = displayHeight;
    record.chroma = chroma;
    return record;
}

// Leaves the record's kind at its default and sets the surface index alone, so a sequence has to
// be sent ahead of the first picture.
FakeStreamRecord Picture(std::int32_t index) {
    FakeStreamRecord record;
    record.pictureIndex = index;
    return record;
}

// Hands the records to the decoder as one chunk and decodes it.
void DecodeChunk(void* decoder, const std::vector<FakeStreamRecord>& records) {
    std::vector<std::uint8_t> bytes(records.size() * sizeof(FakeStreamRecord));
    std::memcpy(bytes.data(), records.data(), bytes.size());
    // A failed ASSERT returns from this helper but not from the test that called it.
    ASSERT_TRUE(
        cuda_H264Decode_SetData(decoder, bytes.data(), static_cast<std::int32_t>(bytes.size())));
    // The decoder holds its own copy of the chunk.
    std::fill(bytes.begin(), bytes.end(), std::uint8_t{0xEE});
    // Decoding goes through the HEVC export even for handles made by the H.264 init, which holds
    // the two names to the same handle type and behaviour.
    EXPECT_EQ(cuda_HEVCDecode(decoder), 0);
}

struct DecoderBench {
    DecoderBench() : drivers(fake) {}
    void* Init(std::int32_t width = 1920, std::int32_t height = 1080) {
        return cuda_H264Decode_Init(0, width, height, Collect,
                                    reinterpret_cast<gpu::UserValue>(&run));
    }
    // Meant to be called after UnInit. The parser and the lock must have been destroyed exactly
    // once, while decoders, streams and contexts are compared with the number created.
    void ExpectAllReleased() const {
        EXPECT_EQ(fake.parsersDestroyed, 1);
        EXPECT_EQ(fake.decodersDestroyed, fake.decodersCreated);
        EXPECT_EQ(fake.streamsDestroyed, fake.streamsCreated);
        EXPECT_EQ(fake.locksDestroyed, 1);
        EXPECT_EQ(fake.contextsDestroyed, fake.contextsCreated);
    }

    // Declared before the scope object that is built from it, so it is constructed first and
    // destroyed last.
    FakeVideoDrivers fake;
    cuda_test::ScopedFakeVideoDrivers drivers;
    DecodeRun run;
};

TEST(NvcuvidDecoder, RealDriverMissingGivesNoDecoder) {
    // The test is skipped only when both libraries are present. With either one missing the init
    // has to fail, so the expectations below still hold.
    if (cuda_test::DriverLibraryPresent("libcuda.so.1") &&
        cuda_test::DriverLibraryPresent("libnvcuvid.so.1")) {
        GTEST_SKIP() << "the decoder is installed";
    }
    DecodeRun run;
    EXPECT_EQ(cuda_H264Decode_Init(0, 1920, 1080, Collect, reinterpret_cast<gpu::UserValue>(&run)),
              nullptr);
    EXPECT_EQ(cuda_HEVCDecode_Init(0, 1920, 1080, Collect, reinterpret_cast<gpu::UserValue>(&run)),
              nullptr);
}

struct RefusedInit {
    const char* name;
    void (*arrange)(FakeVideoDrivers&);
};

class NvcuvidInitRefused : public testing::TestWithParam<RefusedInit> {};

TEST_P(NvcuvidInitRefused, GivesNoHandle) {
    DecoderBench bench;
    // The fault has to be in place before Init, which is the call expected to meet it.
    GetParam().arrange(bench.fake);
    EXPECT_EQ(bench.Init(), nullptr);
    // Holds both when the init stops before making a context and when it makes one and destroys it
    // again.
    EXPECT_EQ(bench.fake.contextsDestroyed, bench.fake.contextsCreated);
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, NvcuvidInitRefused,
    testing::Values(
        RefusedInit{"ComputeOnlyDriver", [](FakeVideoDrivers& f) { f.computeOnlyDriver = 1; }},
        RefusedInit{"NoDecoderLibrary", [](FakeVideoDrivers& f) { f.cuvidMissing = true; }},
        RefusedInit{"NoCudaDriver", [](FakeVideoDrivers& f) { f.cudaMissing = true; }},
        RefusedInit{"NoSuchDevice", [](FakeVideoDrivers& f) { f.deviceCount = 0; }}),
    testing_support::CaseName{});

struct SurfaceCase {
    const char* name;
    std::int32_t width;
    std::int32_t height;
    std::uint32_t surfaces;
};

class NvcuvidSurfaces : public testing::TestWithParam<SurfaceCase> {};

// The expected counts fit a budget of 4096 x 4096 = 16,777,216 samples divided by the picture size
// and rounded down. 1920 x 1080 gives 8 and 3840 x 2160 gives 2, while 640 x 480 would give 54 and
// is capped at 20. Parser and decoder must be given the same count, since the parser hands out
// indices into the decoder's surfaces.
TEST_P(NvcuvidSurfaces, FillTheSampleBudgetUpToTwenty) {
    const SurfaceCase& c = GetParam();
    DecoderBench bench;
    void* decoder = bench.Init(c.width, c.height);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(bench.fake.decoderCreated.ulNumDecodeSurfaces, c.surfaces);
    EXPECT_EQ(bench.fake.parser.ulMaxNumDecodeSurfaces, c.surfaces);
    EXPECT_EQ(bench.fake.parser.ulMaxDisplayDelay, 1U);
    EXPECT_TRUE(cuda_H264Decode_UnInit(decoder));
}

INSTANTIATE_TEST_SUITE_P(Sizes, NvcuvidSurfaces,
                         testing::Values(SurfaceCase{"Hd1080", 1920, 1080, 8},
                                         SurfaceCase{"Vga", 640, 480, 20},
                                         SurfaceCase{"Uhd", 3840, 2160, 2},
                                         SurfaceCase{"Square4096", 4096, 4096, 1}),
                         testing_support::CaseName{});

TEST(NvcuvidDecoder, TheTwoInitsDifferOnlyInTheCodec) {
    DecoderBench bench;
    void* hevc =
        cuda_HEVCDecode_Init(0, 1280, 720, Collect, reinterpret_cast<gpu::UserValue>(&bench.run));
    ASSERT_NE(hevc, nullptr);
    const CUVIDDECODECREATEINFO hevcInfo = bench.fake.decoderCreated;
    EXPECT_EQ(hevcInfo.CodecType, cudaVideoCodec_HEVC);
    EXPECT_EQ(bench.fake.parser.CodecType, cudaVideoCodec_HEVC);
    EXPECT_TRUE(cuda_HEVCDecode_UnInit(hevc));
    void* h264 = bench.Init(1280, 720);
    ASSERT_NE(h264, nullptr);
    const CUVIDDECODECREATEINFO& h264Info = bench.fake.decoderCreated;
    EXPECT_EQ(h264Info.CodecType, cudaVideoCodec_H264);
    EXPECT_EQ(h264Info.ulWidth, hevcInfo.ulWidth);
    EXPECT_EQ(h264Info.ulHeight, hevcInfo.ulHeight);
    EXPECT_EQ(h264Info.ulNumDecodeSurfaces, hevcInfo.ulNumDecodeSurfaces);
    EXPECT_EQ(h264Info.OutputFormat, cudaVideoSurfaceFormat_NV12);
    EXPECT_EQ(h264Info.DeinterlaceMode, cudaVideoDeinterlaceMode_Adaptive);
    EXPECT_EQ(h264Info.ulNumOutputSurfaces, 2U);
    EXPECT_EQ(h264Info.ulCreationFlags, 1U);
    EXPECT_TRUE(cuda_H264Decode_UnInit(h264));
}

TEST(NvcuvidDecoder, DeliversEachPictureAsItsNv12CopyAtThePitch) {
    DecoderBench bench;
    // Has to equal the pitch in DecodeRun, which Collect uses to size its copy.
    bench.fake.decodePitch = 2048;
    void* decoder = bench.Init();
    ASSERT_NE(decoder, nullptr);
    // The coded height is rounded up to whole 16-line macroblocks: 1080 / 16 = 67.5, so 68 x 16 =
    // 1088. The target height stays at 1080, so the extra 8 lines do not reach the caller.
    EXPECT_EQ(bench.fake.decoderCreated.ulHeight, 1088U);
    EXPECT_EQ(bench.fake.decoderCreated.ulTargetHeight, 1080U);
    // The pitch is 0 until pictures have been decoded, so a caller cannot size its copy from it
    // straight after the init.
    EXPECT_EQ(cuda_H264Decode_GetPitch(decoder), 0);
    // A 1080-line H.264 stream is coded as 1088 lines.
    DecodeChunk(decoder, {Sequence(1920, 1088, 1920, 1080), Picture(0), Picture(1)});
    // This chunk carries no sequence record, so the format accepted in the first chunk must
    // persist between chunks.
    DecodeChunk(decoder, {Picture(2)});
    EXPECT_EQ(cuda_HEVCDecode_GetPitch(decoder), 2048);
    EXPECT_EQ(bench.fake.decoded, (std::vector<std::int32_t>{0, 1, 2}));
    ASSERT_EQ(bench.run.deliveries.size(), 3U);
    for (std::size_t i = 0; i < 3; ++i) {
        const Delivery& delivery = bench.run.deliveries[i];
        EXPECT_EQ(delivery.width, 1920);
        EXPECT_EQ(delivery.height, 1080);
        // Later deliveries reuse the buffers of the first; the second one is never written.
        EXPECT_EQ(delivery.picture, bench.run.deliveries[0].picture);
        EXPECT_EQ(delivery.second, bench.run.deliveries[0].second);
        EXPECT_TRUE(delivery.secondEmpty);
        ASSERT_EQ(delivery.bytes.size(), std::size_t{2048} * 1080 * 3 / 2);
        std::size_t wrong = 0;
        // Mismatches are counted and checked once per picture, as an expectation per byte would
        // run over three million times and could flood the log.
        for (std::size_t at = 0; at < delivery.bytes.size(); ++at)
            wrong += delivery.bytes[at] != cuda_test::FakeMappedByte(std::int32_t(i), at);
        EXPECT_EQ(wrong, 0U) << i;
    }
    EXPECT_EQ(bench.fake.maps, 3);
    EXPECT_EQ(bench.fake.unmaps, 3);
    EXPECT_EQ(bench.fake.contextLocks, bench.fake.contextUnlocks);
    EXPECT_TRUE(cuda_H264Decode_UnInit(decoder));
    bench.ExpectAllReleased();
}

struct RefusedStream {
    const char* name;
    FakeStreamRecord sequence;
};

class NvcuvidStreamRefused : public testing::TestWithParam<RefusedStream> {};

// The refusal is silent: DecodeChunk still expects the data to be taken and the decode to return
// 0. It shows only in the absence of decoded and delivered pictures, and the handle must still
// shut down fully.
TEST_P(NvcuvidStreamRefused, DecodesAndDeliversNothing) {
    DecoderBench bench;
    void* decoder = bench.Init();
    ASSERT_NE(decoder, nullptr);
    DecodeChunk(decoder, {GetParam().sequence, Picture(0), Picture(1)});
    EXPECT_TRUE(bench.fake.decoded.empty());
    EXPECT_TRUE(bench.run.deliveries.empty());
    EXPECT_TRUE(cuda_H264Decode_UnInit(decoder));
    bench.ExpectAllReleased();
}

// The decoder was created for H.264, 4:2:0, coded 1920 x 1088 and shown as 1920 x 1080. The second
// case matches the coded size and differs by 8 display lines, which is enough to be refused.
INSTANTIATE_TEST_SUITE_P(
    Formats, NvcuvidStreamRefused,
    testing::Values(
        RefusedStream{"OtherSize", Sequence(1280, 720, 1280, 720)},
        RefusedStream{"OtherDisplayHeight", Sequence(1920, 1088, 1920, 1088)},
        RefusedStream{"OtherCodec", Sequence(1920, 1088, 1920, 1080, cudaVideoCodec_HEVC)},
        RefusedStream{"OtherChroma", Sequence(1920, 1088, 1920, 1080, cudaVideoCodec_H264,
                                              cudaVideoChromaFormat_444)}),
    testing_support::CaseName{});

TEST(NvcuvidDisplayQueue, AFullQueueWaitsForAFreeEntry) {
    DisplayQueue queue;
    // Twenty records fill the queue. The first field is the surface index and the last the
    // timestamp, which the checks below use to follow the order.
    for (std::int32_t i = 0; i < 20; ++i)
        ASSERT_TRUE(queue.Enqueue({i % 20, 1, 0, 0, i}));
    std::atomic<bool> queued{false};
    std::thread producer([&] {
        // Surface 5 is still queued at this point, so the producer waits for a free entry and not
        // for that particular surface.
        EXPECT_TRUE(queue.Enqueue({5, 1, 0, 0, 20}));
        queued = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(queued.load());
    // Must come before the join: the producer is blocked until an entry is freed, so joining first
    // would hang.
    const auto first = queue.Dequeue();
    producer.join();
    EXPECT_TRUE(queued.load());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->timestamp, 0);
    std::int64_t expected = 1;
    // Dequeue returns an empty result once nothing is left, which ends the loop. Timestamps 1 to
    // 20 come out in order, leaving the counter at 21.
    while (const auto record = queue.Dequeue())
        EXPECT_EQ(record->timestamp, expected++);
    EXPECT_EQ(expected, 21);
}

TEST(NvcuvidDisplayQueue, EndingDecodingReleasesEveryWaiter) {
    DisplayQueue queue;
    for (std::int32_t i = 0; i < 20; ++i)
        ASSERT_TRUE(queue.Enqueue({i, 1, 0, 0, i}));
    std::atomic<int> refused{0};
    std::thread producer([&] { refused += queue.Enqueue({0, 1, 0, 0, 20}) ? 0 : 1; });
    // Surface 3 is among the twenty queued, so this thread has something to wait for while the
    // producer waits on the full queue.
    std::thread decoder([&] { refused += queue.WaitUntilFree(3) ? 0 : 1; });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Without this call neither thread could go on, as nothing is dequeued here, and both joins
    // would hang. Each woken call must report false, which makes two refusals.
    queue.EndDecoding();
    producer.join();
    decoder.join();
    EXPECT_EQ(refused.load(), 2);
    // Surfaces outside the queue are never waited for.
    EXPECT_FALSE(queue.WaitUntilFree(20));
    EXPECT_FALSE(queue.Enqueue({-1, 1, 0, 0, 0}));
}

}  // namespace
}  // namespace cuda
