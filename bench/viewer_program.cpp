// The program's view (the Qt pane over the toolkit-free core) as a user meets it: the paint path
// of a 1920x1080 8-bit Bayer frame of the demo scene into a 1280x720 view (read, demosaic,
// scale, timestamp text and the copy into the window's image), timed frame by frame, and the
// opening of a 10 000-frame raw sequence. Targets: at least 100 frames a second with the 99th
// percentile under 10 ms, and the open under 0.2 s.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/summary.h"
#include "platform/Text.h"
#include "platform/testing/TestSupport.h"
#include "tests/support/RawSequence.h"
#include "tools/DemoSequence.h"
#include "viewer/widgets/ChildView.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kPaintFrames = 20;
constexpr std::uint32_t kLongSequenceFrames = 10000;

std::wstring g_paintSequence;
std::wstring g_longSequence;
// Milliseconds of every frame painted.
std::vector<double> g_paintMs;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_PaintFullHdBayerInto720p(benchmark::State& state) {
    CChildView view;
    view.resize(1280, 720);
    if (!view.OpenFile(g_paintSequence)) return state.SkipWithError("open failed");
    view.Core().SetTimestampFormat(7);
    std::uint32_t frame = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        view.Core().GoToFrame(frame++ % kPaintFrames + 1);
        const QPixmap shown = view.grab();
        const double seconds = SecondsSince(start);
        state.SetIterationTime(seconds);
        g_paintMs.push_back(1e3 * seconds);
        if (shown.width() != 1280) state.SkipWithError("the view was not painted");
    }
}

void BM_OpenLongRawSequence(benchmark::State& state) {
    for (auto _ : state) {
        CChildView view;
        const Clock::time_point start = Clock::now();
        const bool opened = view.OpenFile(g_longSequence);
        state.SetIterationTime(SecondsSince(start));
        if (!opened || view.Core().GetFrameCount() != kLongSequenceFrames) {
            state.SkipWithError("open failed");
        }
    }
}

}  // namespace

BENCHMARK(BM_PaintFullHdBayerInto720p)
    ->Iterations(10 * kPaintFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenLongRawSequence)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    const testing_support::TempRegistry registry;  // the settings store, away from the user's
    const testing_support::TempDir folder(bench_support::DiskRoot());
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("XDG_RUNTIME_DIR", folder.Path().c_str(), 0);
    QApplication application(argc, argv);

    g_paintSequence = folder.File(L"hd.seq");
    g_longSequence = folder.File(L"long.seq");
    demo::DemoSettings hd;
    hd.frames = kPaintFrames;
    hd.width = 1920;
    hd.height = 1080;
    std::wstring error;
    if (!demo::WriteDemoSequence(g_paintSequence, hd, error) ||
        !testing_support::WriteRawSequence(
            g_longSequence, {.frames = kLongSequenceFrames, .width = 32, .height = 16})) {
        std::fprintf(stderr, "bench_viewer_program: the sequences were not written: %s\n",
                     platform::WideToUtf8(error).c_str());
        return 1;
    }

    bench_support::RatioReporter reporter;
    bench_support::RunBenchmarks(argc, argv, reporter);
    const double paintSeconds = std::accumulate(g_paintMs.begin(), g_paintMs.end(), 0.0) / 1e3;
    bench_support::ReportRatio("Paint 1920x1080 Bayer into 1280x720: frames/s / 100 frames/s",
                               double(g_paintMs.size()) / paintSeconds / 100, 1.0);
    bench_support::ReportRatio("Paint 1920x1080 Bayer into 1280x720: 10 ms / p99 paint time",
                               10 / bench_support::Percentile(g_paintMs, 0.99), 1.0);
    bench_support::ReportValue("Paint 1920x1080 Bayer into 1280x720: median paint time",
                               bench_support::Percentile(g_paintMs, 0.5), "ms");
    bench_support::ReportRatio("Open of a 10 000-frame raw sequence: 0.2 s / open time",
                               0.2 / reporter.Seconds("BM_OpenLongRawSequence"), 1.0);
    benchmark::Shutdown();
    return 0;
}
