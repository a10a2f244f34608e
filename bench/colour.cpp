// Colour processing as the viewer uses it: a YImageColorProcessing built, run on one 1920x1080
// 8-bit Bayer frame and destroyed, per frame (target: at least 200 frames a second), beside the
// same demosaic through an object kept alive, which shows what building one costs. And a 1D
// look-up table applied in place to a 1080p BGR 24-bit frame, timed beside a memcpy of the
// frame in the same iteration ("vs_memcpy": the copy's time over the table's).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/summary.h"
#include "imaging/ImageLutProcessing.h"
#include "imaging/YImageColorProcessing.h"
#include "seqlib/Codes.h"
#include "seqlib/YImage.h"

namespace {

constexpr std::uint32_t kWidth = 1920, kHeight = 1080;

bool MakeFrame(CQuorinImage& image, std::uint32_t bitDepth, std::uint32_t format) {
    if (!image.Allocate(kWidth, kHeight, bitDepth, 8, format)) return false;
    std::mt19937 random(5);
    std::uint8_t* p = image.GetImageData()->plane0;
    for (std::uint32_t i = 0; i < image.GetImageInfo()->imageSize; ++i)
        p[i] = static_cast<std::uint8_t>(random());
    return true;
}

void Frames(benchmark::State& state) {
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Demosaics the frame once an iteration, through a processing object built for each frame or
// through one kept alive.
void Demosaic(benchmark::State& state, bool buildEachFrame) {
    CQuorinImage raw, colour;
    if (!MakeFrame(raw, 8, kFormatMonoBayer)) return state.SkipWithError("no memory");
    YImage source(&raw), output(&colour);
    const auto process = [&](YImageColorProcessing& processing) {
        processing.EnableBayer(true);
        processing.SetBayerPattern(2);
        if (!processing.Process(&source, &output)) state.SkipWithError("process failed");
    };
    YImageColorProcessing kept;
    for (auto _ : state) {
        if (buildEachFrame) {
            YImageColorProcessing processing;
            process(processing);
        } else {
            process(kept);
        }
    }
    Frames(state);
    raw.Release(true);
    colour.Release(true);
}

void BM_BuildProcessDestroy(benchmark::State& state) {
    Demosaic(state, true);
}
void BM_ProcessOnly(benchmark::State& state) {
    Demosaic(state, false);
}

// What building and destroying one costs on its own.
void BM_BuildDestroy(benchmark::State& state) {
    for (auto _ : state) {
        YImageColorProcessing processing;
        benchmark::DoNotOptimize(processing.GetImpl());
    }
}

void BM_Lut1DInPlace(benchmark::State& state) {
    CQuorinImage frame, unused;
    if (!MakeFrame(frame, 24, kFormatBgr)) return state.SkipWithError("no memory");
    CQuorinImageLutProcessing lut;
    lut.SetPreDefinedLut(1);
    const std::size_t bytes = frame.GetImageInfo()->imageSize;
    std::vector<std::uint8_t> copy(bytes);
    bool inPlace = true;
    lut.ApplyToBGR24(&frame, &unused, false, &inPlace);  // builds the table
    if (!inPlace || lut.GetLastErrorCode() != 0) return state.SkipWithError("not in place");

    using Clock = std::chrono::steady_clock;
    double applied = 0, copied = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        lut.ApplyToBGR24(&frame, &unused, false, &inPlace);
        const auto t1 = Clock::now();
        std::memcpy(copy.data(), frame.GetImageData()->plane0, bytes);
        benchmark::DoNotOptimize(copy.data());
        const auto t2 = Clock::now();
        applied += std::chrono::duration<double>(t1 - t0).count();
        copied += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["vs_memcpy"] = applied > 0 ? copied / applied : 0;
    state.counters["rebuilds"] = lut.RebuildCount();
    Frames(state);
    frame.Release(true);
}

}  // namespace

BENCHMARK(BM_BuildProcessDestroy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildDestroy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lut1DInPlace)->Unit(benchmark::kMillisecond)->UseManualTime();

int main(int argc, char** argv) {
    bench_support::RatioReporter reporter;
    bench_support::RunBenchmarks(argc, argv, reporter);
    constexpr double kFramesPerSecond = 200;
    bench_support::ReportRatio("BM_BuildProcessDestroy 1920x1080 Bayer: frames/s / 200 frames/s",
                               reporter.Counter("BM_BuildProcessDestroy", "fps") / kFramesPerSecond,
                               1.0);
    bench_support::ReportValue("BM_ProcessOnly 1920x1080 Bayer",
                               reporter.Counter("BM_ProcessOnly", "fps"), "frames/s");
    bench_support::ReportValue("BM_BuildDestroy", 1e6 * reporter.Seconds("BM_BuildDestroy"), "us");
    bench_support::ReportRatio("BM_Lut1DInPlace 1080p BGR24: memcpy's time / the table's",
                               reporter.Counter("BM_Lut1DInPlace", "vs_memcpy"));
    benchmark::Shutdown();
    return 0;
}
