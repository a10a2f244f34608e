// The memory sequencer's WriteFrame and ReadFrame of 1920x1080x8 frames against a plain memcpy
// of the same bytes into as many distinct buffers, in the same run. After the runs it prints
// both bandwidths as ratios of memcpy's, and checks that writing into preallocated blocks
// allocates nothing (no heap block and no operator new).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/allocation_count.h"
#include "bench/ratio_reporter.h"
#include "bench/summary.h"
#include "seqlib/SequencerRAM.h"

namespace {

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;
constexpr std::uint32_t kFrames = 32;  // 64 MB: more than the caches hold
constexpr int kRepetitions = 7;

class HeapVisibleRAM : public CQuorinSequencerRAM {
  public:
    using CQuorinSequencerRAM::Heap;
};

void MakeFrame(CQuorinImage& image) {
    image.Allocate(kWidth, kHeight, 8, 8, kFormatMono);
    std::memset(image.GetImageData()->plane0, 0x5A, image.GetImageInfo()->imageSize);
}

std::int64_t FrameBytes() {
    return std::int64_t{kWidth} * kHeight;
}

void BM_WriteFrame(benchmark::State& state) {
    HeapVisibleRAM sequence;
    sequence.Create();
    sequence.Preallocate(kWidth * kHeight, kFrames);
    CQuorinImage image;
    MakeFrame(image);
    for (auto _ : state) {
        if (sequence.GetWriteIndex() > kFrames) sequence.SetWriteIndex(1);
        sequence.WriteFrame(&image);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * FrameBytes());
    image.Release(true);
}

void BM_ReadFrame(benchmark::State& state) {
    CQuorinSequencerRAM sequence;
    sequence.Create();
    CQuorinImage image;
    MakeFrame(image);
    for (std::uint32_t i = 0; i < kFrames; ++i)
        sequence.WriteFrame(&image);
    std::uint32_t frame = 0;
    for (auto _ : state) {
        sequence.ReadFrame(&image, frame % kFrames + 1);
        ++frame;
        benchmark::DoNotOptimize(image.GetImageData()->plane0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * FrameBytes());
    image.Release(true);
}

// The plain copy of a frame between one buffer and kFrames distinct ones: into them, as the
// writes go, or out of them, as the reads go.
void BM_Memcpy(benchmark::State& state, bool intoMany) {
    const std::size_t bytes = static_cast<std::size_t>(FrameBytes());
    const std::size_t bufferBytes = seqlib::ImageBufferSize(bytes + 8);
    std::uint8_t* single = seqlib::AllocateImageBlock(bufferBytes);
    std::memset(single, 0x5A, bufferBytes);
    std::vector<std::uint8_t*> many(kFrames);
    for (auto& buffer : many) {
        buffer = seqlib::AllocateImageBlock(bufferBytes);
        std::memset(buffer, 0x5A, bufferBytes);
    }
    std::uint32_t frame = 0;
    for (auto _ : state) {
        std::uint8_t* other = many[frame++ % kFrames];
        std::memcpy(intoMany ? other : single, intoMany ? single : other, bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * FrameBytes());
    seqlib::FreeImageBlock(single);
    for (std::uint8_t* buffer : many)
        seqlib::FreeImageBlock(buffer);
}

// Writes kFrames frames into a fresh preallocated pool: the operator new calls and heap blocks
// that took, and one more when a write failed or left a preallocated block unused.
std::int64_t AllocationsOfPreallocatedWrites() {
    HeapVisibleRAM sequence;
    sequence.Create();
    sequence.Preallocate(kWidth * kHeight, kFrames);
    CQuorinImage image;
    MakeFrame(image);
    const std::size_t blocksBefore = sequence.Heap()->BlockCount();
    const std::int64_t newCallsBefore = bench_support::g_newCalls.load();
    bool written = true;
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        written = sequence.WriteFrame(&image) && written;
    }
    const std::int64_t allocations =
        bench_support::g_newCalls.load() - newCallsBefore +
        static_cast<std::int64_t>(sequence.Heap()->BlockCount() - blocksBefore) +
        (written && sequence.GetPreallocatedCount() == 0 ? 0 : 1);
    image.Release(true);
    return allocations;
}

}  // namespace

int main(int argc, char** argv) {
    struct Pair {
        const char* name;
        void (*body)(benchmark::State&);
        bool intoMany;  // the memcpy it is compared with
    };
    const Pair pairs[] = {{"WriteFrame", BM_WriteFrame, true}, {"ReadFrame", BM_ReadFrame, false}};
    const auto memcpyName = [](bool intoMany) {
        return std::string(intoMany ? "memcpy_into_many" : "memcpy_out_of_many") + "/1920x1080x8";
    };
    for (const Pair& pair : pairs) {
        benchmark::RegisterBenchmark((std::string(pair.name) + "/1920x1080x8").c_str(), pair.body)
            ->Repetitions(kRepetitions)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark(memcpyName(pair.intoMany).c_str(), BM_Memcpy, pair.intoMany)
            ->Repetitions(kRepetitions)
            ->ReportAggregatesOnly(true);
    }
    bench_support::RatioReporter reporter;
    bench_support::RunBenchmarks(argc, argv, reporter, true);

    for (const Pair& pair : pairs) {
        const std::string name = std::string(pair.name) + "/1920x1080x8";
        bench_support::ReportRatio(
            name + ": bandwidth / memcpy's",
            reporter.Bandwidth(name) / reporter.Bandwidth(memcpyName(pair.intoMany)), 0.8);
    }
    bench_support::ReportAllocations("WriteFrame into preallocated blocks: allocations",
                                     AllocationsOfPreallocatedWrites());
    benchmark::Shutdown();
    return 0;
}
