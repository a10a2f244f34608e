// CQuorinImage::Copy between images of equal ImageInfo against a plain memcpy of the same bytes,
// for an HD 8-bit frame and a 12-megapixel 16-bit frame. After the runs it prints the Copy
// bandwidth as a ratio of memcpy's, and checks that steady-state Copy allocates nothing (the
// destination keeps its buffer and no operator new happens inside the timed loop).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "bench/allocation_count.h"
#include "seqlib/Codes.h"
#include "seqlib/Image.h"

namespace {

struct Frame {
    const char* name;
    std::uint32_t width, height, bitDepth;
};
constexpr Frame kFrames[] = {{"1920x1080x8", 1920, 1080, 8}, {"4096x3000x16", 4096, 3000, 16}};

constexpr int kRepetitions = 9;

bool g_allocationFree = true;

void BM_Copy(benchmark::State& state, Frame frame) {
    CQuorinImage source, destination;
    source.Allocate(frame.width, frame.height, frame.bitDepth, frame.bitDepth, kFormatMono);
    const std::size_t bytes = source.GetImageInfo()->imageSize;
    std::memset(source.GetImageData()->plane0, 0x5A, bytes);
    destination.Copy(source);  // the first copy allocates; the ones measured must not
    const std::uint8_t* buffer = destination.GetImageData()->plane0;
    const std::int64_t newCallsBefore = bench_support::g_newCalls.load();
    for (auto _ : state) {
        destination.Copy(source);
        benchmark::DoNotOptimize(destination.GetImageData()->plane0);
        benchmark::ClobberMemory();
    }
    const std::int64_t newCalls = bench_support::g_newCalls.load() - newCallsBefore;
    const bool kept = destination.GetImageData()->plane0 == buffer;
    if (!kept || newCalls != 0) g_allocationFree = false;
    state.counters["allocations"] = static_cast<double>(newCalls + (kept ? 0 : 1));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes));
    source.Release(true);
    destination.Release(true);
}

void BM_Memcpy(benchmark::State& state, Frame frame) {
    const std::size_t bytes = std::size_t{frame.width} * frame.height * frame.bitDepth / 8;
    const std::size_t bufferBytes = seqlib::ImageBufferSize(bytes + 8);
    std::uint8_t* from = seqlib::AllocateImageBlock(bufferBytes);
    std::uint8_t* to = seqlib::AllocateImageBlock(bufferBytes);
    std::memset(from, 0x5A, bufferBytes);
    std::memset(to, 0, bufferBytes);
    for (auto _ : state) {
        std::memcpy(to, from, bytes);
        benchmark::DoNotOptimize(to);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes));
    seqlib::FreeImageBlock(from);
    seqlib::FreeImageBlock(to);
}

// Keeps the console output and remembers the median bandwidth of each benchmark's repetitions
// for the ratios (the median keeps a busy machine's outliers out of them).
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            const auto counter = run.counters.find("bytes_per_second");
            if (counter != run.counters.end())
                bandwidth[run.run_name.function_name] = counter->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> bandwidth;
};

}  // namespace

int main(int argc, char** argv) {
    for (const Frame& frame : kFrames) {
        benchmark::RegisterBenchmark((std::string("Copy/") + frame.name).c_str(), BM_Copy, frame)
            ->Repetitions(kRepetitions)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark((std::string("memcpy/") + frame.name).c_str(), BM_Memcpy,
                                     frame)
            ->Repetitions(kRepetitions)
            ->ReportAggregatesOnly(true);
    }
    // Repetitions of both benchmarks run interleaved, so that a change in the machine's load
    // falls on both sides of the ratio; a flag given on the command line still wins.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const Frame& frame : kFrames) {
        const auto copy = reporter.bandwidth.find(std::string("Copy/") + frame.name);
        const auto plain = reporter.bandwidth.find(std::string("memcpy/") + frame.name);
        if (copy == reporter.bandwidth.end() || plain == reporter.bandwidth.end()) continue;
        std::printf("%-14s Copy %.2f GB/s, memcpy %.2f GB/s, ratio %.3f (target >= 0.9)\n",
                    frame.name, copy->second / 1e9, plain->second / 1e9,
                    copy->second / plain->second);
    }
    std::printf("steady-state Copy allocations: %s\n", g_allocationFree ? "none" : "FOUND");
    benchmark::Shutdown();
    return g_allocationFree ? 0 : 1;
}
