// The program's view (the Qt pane over the toolkit-free core) as a user meets it: the paint path
// of 8-bit Bayer frames of the demo scene (read, demosaic, scale and timestamp text, into the
// window's image), timed frame by frame, 1920x1080 into a 1280x720 view and 4096x3000
// into a 1920x1080 one, from the disk and from memory, beside the same frames read alone and
// the same pipeline built from OpenCV calls (the same read, then cvtColor, resize, putText and
// a copy into a pixmap) in the same run, repetitions interleaved (bench/view_paint.h); and the
// opening of a 10 000-frame raw sequence. Targets: 1080p at least 200 frames a second with the 99th
// percentile under 10 ms, 4096x3000 at least 60 frames a second, from the disk at least 0.9 of
// the frame reads' rate, from memory at least twice the OpenCV pipeline's rate, and the open
// under 0.2 s.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/ratio_reporter.h"
#include "bench/summary.h"
#include "bench/view_paint.h"
#include "platform/testing/TestSupport.h"
#include "tests/support/RawSequence.h"
#include "viewer/widgets/ChildView.h"

namespace {

using bench_support::PaintRun;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kLongSequenceFrames = 10000;

std::wstring g_longSequence;

void BM_Paint(benchmark::State& state, std::string name, PaintRun run) {
    const bench_support::PaintCase& paint = run.paint;
    CChildView view;
    view.resize(paint.viewWidth, paint.viewHeight);
    if (!view.OpenFile(bench_support::PaintSequence(run))) {
        return state.SkipWithError("open failed");
    }
    view.Core().SetTimestampFormat(bench_support::kPaintTimestampFormat);
    // The window's backing store: one image kept from frame to frame, as a window keeps it, in
    // the format of the toolkit's raster backing stores (offscreen, and X11 windows of depth 24).
    QImage window(paint.viewWidth, paint.viewHeight, QImage::Format_RGB32);
    bench_support::TimePaints(state, name, [&](std::uint32_t frame) {
        view.Core().GoToFrame(frame);
        view.render(&window);
        return window.width() == paint.viewWidth;
    });
}

// The OpenCV pipeline's view copied into a pixmap, as the pane's image is.
void BM_OpenCVPaint([[maybe_unused]] benchmark::State& state, [[maybe_unused]] std::string name,
                    [[maybe_unused]] PaintRun run) {
#ifdef TARNEL_HAVE_OPENCV
    const bench_support::PaintCase& paint = run.paint;
    bench_support::PaintThroughOpenCv(state, name, run, [&](const cv::Mat& view) {
        const QPixmap shown =
            QPixmap::fromImage(QImage(view.data, view.cols, view.rows,
                                      static_cast<qsizetype>(view.step), QImage::Format_RGB32));
        return shown.width() == paint.viewWidth;
    });
#endif
}

void BM_OpenLongRawSequence(benchmark::State& state) {
    for (auto _ : state) {
        CChildView view;
        const Clock::time_point start = Clock::now();
        const bool opened = view.OpenFile(g_longSequence);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!opened || view.Core().GetFrameCount() != kLongSequenceFrames) {
            state.SkipWithError("open failed");
        }
    }
}

BENCHMARK(BM_OpenLongRawSequence)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const testing_support::TempRegistry registry;  // the settings store, away from the user's
    const bench_support::PaintFolders folders;
    const testing_support::TempDir& folder = folders.disk;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("XDG_RUNTIME_DIR", folder.Path().c_str(), 0);
    QApplication application(argc, argv);

    g_longSequence = folder.File(L"long.seq");
    if (!testing_support::WriteRawSequence(
            g_longSequence, {.frames = kLongSequenceFrames, .width = 32, .height = 16})) {
        std::fprintf(stderr, "bench_viewer_program: the long sequence was not written\n");
        return 1;
    }
    if (!bench_support::WritePaintSequences(folders)) return 1;
    bench_support::RegisterPaints("Paint", BM_Paint, BM_OpenCVPaint);

    bench_support::RatioReporter reporter;
    bench_support::RunBenchmarks(argc, argv, reporter, true);
    bench_support::ReportPaints("Paint");
    bench_support::ReportRatio("Open of a 10 000-frame raw sequence: 0.2 s / open time",
                               0.2 / reporter.Seconds("BM_OpenLongRawSequence"), 1.0);
    reporter.ReportSpreads();
    bench_support::ReportLoad();
    benchmark::Shutdown();
    return 0;
}
