// CQuorinImage::Copy between images of equal ImageInfo against a plain memcpy of the same bytes,
// for an HD 8-bit frame and a 12-megapixel 16-bit frame. After the runs it prints the Copy
// bandwidth as a ratio of memcpy's, and checks that steady-state Copy allocates nothing (the
// destination keeps its buffer and no operator new happens inside the timed loop).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench/allocation_count.h"
#include "bench/ratio_reporter.h"
#include "bench/summary.h"
#include "seqlib/Codes.h"
#include "seqlib/Image.h"

namespace {

struct Frame {
    const char* name;
    std::uint32_t width, height, bitDepth;
};
constexpr Frame kFrames[] = {{"1920x1080x8", 1920, 1080, 8}, {"4096x3000x16", 4096, 3000, 16}};

constexpr int kRepetitions = 9;

// Allocations in the timed loops of every Copy run (a replaced buffer counts as one).
std::int64_t g_allocations = 0;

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
    const bool kept = destination.GetImageData()->plane0 == buffer;
    const std::int64_t allocations =
        bench_support::g_newCalls.load() - newCallsBefore + (kept ? 0 : 1);
    g_allocations += allocations;
    state.counters["allocations"] = static_cast<double>(allocations);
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
    bench_support::RatioReporter reporter;
    bench_support::RunBenchmarks(argc, argv, reporter, true);
    for (const Frame& frame : kFrames) {
        bench_support::ReportRatio(std::string("Copy/") + frame.name + ": bandwidth / memcpy's",
                                   reporter.Bandwidth(std::string("Copy/") + frame.name) /
                                       reporter.Bandwidth(std::string("memcpy/") + frame.name),
                                   0.9);
    }
    bench_support::ReportAllocations("Copy: allocations in steady state", g_allocations);
    benchmark::Shutdown();
    return 0;
}
