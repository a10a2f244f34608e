// The viewer's paint path: Draw (zoom 100) and DrawStretched of a 1920x1080 BGRx frame into a
// 1920x1200 and a 1280x720 surface, each timed beside a memcpy of the surface's bytes in the
// same iteration, split into the same row bands on the same pixel threads as the draw. "vs_memcpy"
// is the copy's time over the draw's (1.0: as fast as copying the destination once with the
// same threads; no target is set). Also a 1080p 16-bit mono frame, which is converted
// first.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/summary.h"
#include "imaging/Viewer.h"
#include "platform/Bitmap.h"
#include "platform/DeviceContext.h"
#include "platform/ThreadPool.h"
#include "seqlib/Codes.h"

namespace {

enum class Call { kDraw, kStretched };

void Paint(benchmark::State& state, Call call, std::uint32_t format, std::uint32_t bitDepth) {
    const auto surfaceWidth = static_cast<std::int32_t>(state.range(0));
    const auto surfaceHeight = static_cast<std::int32_t>(state.range(1));
    CQuorinImage frame;
    if (!frame.Allocate(1920, 1080, bitDepth, bitDepth == 16 ? 12 : 8, format)) {
        state.SkipWithError("no memory");
        return;
    }
    std::mt19937 random(3);
    std::uint8_t* pixels = frame.GetImageData()->plane0;
    for (std::uint32_t i = 0; i < frame.GetImageInfo()->imageSize; ++i)
        pixels[i] = static_cast<std::uint8_t>(random() & (bitDepth == 16 && i % 2 ? 0x0F : 0xFF));
    platform::Bitmap surface;
    surface.Create(surfaceWidth, surfaceHeight);
    platform::DeviceContext dc(&surface);
    CQuorinViewer viewer;
    const std::size_t pitch = surface.Pitch();
    const std::size_t bytes = pitch * static_cast<std::size_t>(surfaceHeight);
    std::vector<std::uint8_t> copy(bytes);

    using Clock = std::chrono::steady_clock;
    double drawn = 0, copied = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const bool ok = call == Call::kDraw
                            ? viewer.Draw(&dc, &frame, 0, 0)
                            : viewer.DrawStretched(&dc, &frame, 0, 0, surfaceWidth, surfaceHeight);
        const auto t1 = Clock::now();
        // The copy runs in the same row bands on the same threads as the draw's pixel work.
        platform::ForEachRowBand(static_cast<std::size_t>(surfaceHeight), surfaceWidth,
                                 [&](std::size_t begin, std::size_t end) {
                                     std::memcpy(copy.data() + begin * pitch,
                                                 surface.Row(static_cast<std::int32_t>(begin)),
                                                 (end - begin) * pitch);
                                     return true;
                                 });
        benchmark::DoNotOptimize(copy.data());
        const auto t2 = Clock::now();
        if (!ok) state.SkipWithError("draw failed");
        drawn += std::chrono::duration<double>(t1 - t0).count();
        copied += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["vs_memcpy"] = drawn > 0 ? copied / drawn : 0;
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    frame.Release(true);
}

void BM_DrawBgrx(benchmark::State& state) {
    Paint(state, Call::kDraw, kFormatBgrx, 32);
}
void BM_DrawStretchedBgrx(benchmark::State& state) {
    Paint(state, Call::kStretched, kFormatBgrx, 32);
}
void BM_DrawStretchedMono16(benchmark::State& state) {
    Paint(state, Call::kStretched, kFormatMono, 16);
}

}  // namespace

BENCHMARK(BM_DrawBgrx)->Args({1920, 1200})->Args({1280, 720})->UseManualTime();
BENCHMARK(BM_DrawStretchedBgrx)->Args({1920, 1200})->Args({1280, 720})->UseManualTime();
BENCHMARK(BM_DrawStretchedMono16)->Args({1920, 1200})->UseManualTime();

int main(int argc, char** argv) {
    bench_support::RatioReporter reporter;
    bench_support::RunBenchmarks(argc, argv, reporter);
    for (const char* name :
         {"BM_DrawBgrx/1920/1200", "BM_DrawBgrx/1280/720", "BM_DrawStretchedBgrx/1920/1200",
          "BM_DrawStretchedBgrx/1280/720", "BM_DrawStretchedMono16/1920/1200"}) {
        bench_support::ReportRatio(std::string(name) + ": memcpy's time / the draw's",
                                   reporter.Counter(name, "vs_memcpy"));
    }
    benchmark::Shutdown();
    return 0;
}
