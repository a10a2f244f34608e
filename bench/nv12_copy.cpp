// The encoder's per-frame host copy of a planar 4:2:0 1920x1080 picture into an NV12 input
// buffer (luma rows at the buffer's pitch, then U and V interleaved) against a memcpy of the
// same bytes. Both walk rings of frames larger than the caches. After the runs it prints the
// copy's bandwidth as a ratio of memcpy's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/summary.h"
#include "gpu/cuda/Nv12Copy.h"
#include "tests/support/SceneFrames.h"

namespace {

// Times a planar to NV12 conversion and a plain memcpy over rings of eight pictures, then divides
// the two bandwidths. Both benchmarks draw their pixels from Sources and count the same picture
// bytes, so the ratio reflects only the cost of interleaving and of the row pitch. All buffers are
// prepared before the timed loops.
constexpr std::int32_t kWidth = 1920;
constexpr std::int32_t kHeight = 1080;
constexpr std::uint32_t kPitch = 2048;  // as the driver lays out a 1920-wide input buffer
constexpr std::size_t kRing = 8;
// Full-size luma plus two quarter-size chroma planes: 1920 x 1080 x 3 / 2 = 3,110,400 bytes.
constexpr std::size_t kFrameBytes = std::size_t{kWidth} * kHeight * 3 / 2;
constexpr int kRepetitions = 9;

struct Planar {
    std::vector<std::uint8_t> y, u, v;
};

// Seeds run from 1 to 8, with chroma at 101 to 108 and 201 to 208, so no two planes share a seed.
std::vector<Planar> Sources() {
    std::vector<Planar> frames;
    for (std::uint32_t seed = 1; seed <= kRing; ++seed) {
        frames.push_back(
            {testing_support::SceneFrame({kWidth, kHeight, 1, 1, 255}, seed),
             testing_support::SceneFrame({kWidth / 2, kHeight / 2, 1, 1, 255}, seed + 100),
             testing_support::SceneFrame({kWidth / 2, kHeight / 2, 1, 1, 255}, seed + 200)});
    }
    return frames;
}

void BM_Nv12Copy(benchmark::State& state) {
    const std::vector<Planar> sources = Sources();
    // Sized by the pitch, not the width: 1080 luma rows and 540 interleaved chroma rows of 2048
    // bytes. Filling them here also touches the pages before timing starts.
    std::vector<std::vector<std::uint8_t>> buffers(
        kRing, std::vector<std::uint8_t>(std::size_t{kPitch} * kHeight * 3 / 2, 0));
    std::size_t next = 0;
    for (auto _ : state) {
        const Planar& from = sources[next % kRing];
        cuda::CopyPlanarToNv12(from.y.data(), from.u.data(), from.v.data(), kWidth, kHeight,
                               buffers[next % kRing].data(), kPitch);
        // Together with the clobber, this makes the compiler treat the written buffer as observed,
        // so the copy cannot be dropped.
        benchmark::DoNotOptimize(buffers[next % kRing].data());
        benchmark::ClobberMemory();
        ++next;
    }
    // Leaves out the 128 padding bytes of each row, which keeps the figure comparable with
    // memcpy's.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kFrameBytes));
}

// Joins the three planes into one block first, so that each frame is a single contiguous copy of
// kFrameBytes.
void BM_Memcpy(benchmark::State& state) {
    std::vector<std::vector<std::uint8_t>> sources;
    for (const Planar& frame : Sources()) {
        std::vector<std::uint8_t> bytes(frame.y);
        bytes.insert(bytes.end(), frame.u.begin(), frame.u.end());
        bytes.insert(bytes.end(), frame.v.begin(), frame.v.end());
        sources.push_back(std::move(bytes));
    }
    std::vector<std::vector<std::uint8_t>> buffers(kRing, std::vector<std::uint8_t>(kFrameBytes));
    std::size_t next = 0;
    for (auto _ : state) {
        std::memcpy(buffers[next % kRing].data(), sources[next % kRing].data(), kFrameBytes);
        benchmark::DoNotOptimize(buffers[next % kRing].data());
        benchmark::ClobberMemory();
        ++next;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kFrameBytes));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("Nv12Copy/1920x1080", BM_Nv12Copy)
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("memcpy/1920x1080", BM_Memcpy)
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true);
    bench_support::RatioReporter reporter;
    bench_support::RunBenchmarks(argc, argv, reporter, true);
    // Both lookups must use the names registered above; the ratio's target is half of memcpy's
    // bandwidth.
    bench_support::ReportRatio(
        "Nv12Copy/1920x1080: bandwidth / memcpy's",
        reporter.Bandwidth("Nv12Copy/1920x1080") / reporter.Bandwidth("memcpy/1920x1080"), 0.5);
    reporter.ReportSpreads();
    bench_support::ReportLoad();
    benchmark::Shutdown();
    return 0;
}
