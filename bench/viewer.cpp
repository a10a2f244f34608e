// The viewer's paint path. The view's core without a window: 8-bit Bayer frames of the demo
// scene read, demosaiced, fitted into the surface and the timestamp text drawn on them, frame by
// frame, 1920x1080 into 1280x720 and 4096x3000 into 1920x1080, from the disk and from memory,
// beside the same frames read alone and the same pipeline built from OpenCV calls, repetitions
// interleaved (bench/view_paint.h; targets: 1080p at least 200 frames a second with the 99th
// percentile under 10 ms, 4096x3000 at least 60 frames a second, from the disk at least 0.9 of
// the frame reads' rate, from memory at least twice the OpenCV pipeline's rate). And the drawing
// calls alone: Draw (zoom 100) and DrawStretched of a 1920x1080 BGRx frame into a 1920x1200
// and a 1280x720 surface, each timed beside a memcpy of the surface's bytes in the same
// iteration, split into the same row bands on the same pixel threads as the draw. "vs_memcpy"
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
#include "bench/view_paint.h"
#include "imaging/Viewer.h"
#include "platform/Bitmap.h"
#include "platform/DeviceContext.h"
#include "platform/Font.h"
#include "platform/ThreadPool.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/Codes.h"
#include "viewer/core/SequenceView.h"

namespace {

using bench_support::PaintRun;

class NoWindow : public viewer::ViewHost {
    void RequestRepaint() override {}
    void PlaybackStateChanged() override {}
    void MarkersReloaded() override {}
};

// The core composes the frame into the surface; the timestamp is drawn on it as the window
// does (20-pixel Arial, white on black).
void BM_Compose(benchmark::State& state, std::string name, PaintRun run) {
    const bench_support::PaintCase& paint = run.paint;
    NoWindow window;
    viewer::SequenceView view(window);
    platform::Bitmap surface;
    if (!view.OpenFile(bench_support::PaintSequence(run)) ||
        !surface.Create(paint.viewWidth, paint.viewHeight)) {
        return state.SkipWithError("open failed");
    }
    view.SetTimestampFormat(bench_support::kPaintTimestampFormat);
    platform::DeviceContext context(&surface);
    context.SelectFont(platform::Font::Create(
        {-20, platform::FW_NORMAL, platform::ANTIALIASED_QUALITY, L"Arial"}));
    context.SetTextColor(platform::MakeColorRef(255, 255, 255));
    context.SetBkColor(platform::MakeColorRef(0, 0, 0));
    bench_support::TimePaints(state, name, [&](std::uint32_t frame) {
        view.GoToFrame(frame);
        view.Compose(surface);
        platform::RECT all{0, 0, paint.viewWidth, paint.viewHeight};
        return context.DrawTextW(view.TimestampText(), all, platform::DT_SINGLELINE) > 0;
    });
}

// The OpenCV pipeline's view is the result, as the surface is.
void BM_OpenCVCompose([[maybe_unused]] benchmark::State& state, [[maybe_unused]] std::string name,
                      [[maybe_unused]] PaintRun run) {
#ifdef TARNEL_HAVE_OPENCV
    bench_support::PaintThroughOpenCv(state, name, run, [](const cv::Mat&) { return true; });
#endif
}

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
    const testing_support::TempRegistry registry;  // the settings store, away from the user's
    const bench_support::PaintFolders folders;
    if (!bench_support::WritePaintSequences(folders)) return 1;
    bench_support::RegisterPaints("Compose", BM_Compose, BM_OpenCVCompose);

    bench_support::RatioReporter reporter;
    bench_support::RunBenchmarks(argc, argv, reporter, true);
    bench_support::ReportPaints("Compose");
    for (const char* name :
         {"BM_DrawBgrx/1920/1200", "BM_DrawBgrx/1280/720", "BM_DrawStretchedBgrx/1920/1200",
          "BM_DrawStretchedBgrx/1280/720", "BM_DrawStretchedMono16/1920/1200"}) {
        bench_support::ReportRatio(std::string(name) + ": memcpy's time / the draw's",
                                   reporter.Counter(name, "vs_memcpy"));
    }
    reporter.ReportSpreads();
    bench_support::ReportLoad();
    benchmark::Shutdown();
    return 0;
}
