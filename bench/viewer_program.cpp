// The program's view (the Qt pane over the toolkit-free core) as a user meets it: the paint path
// of 8-bit Bayer frames of the demo scene (read, demosaic, scale, timestamp text and the copy
// into the window's image), timed frame by frame, 1920x1080 into a 1280x720 view and 4096x3000
// into a 1920x1080 one, beside the same pipeline built from OpenCV calls (the same read, then
// cvtColor, resize, putText and the same copy) in the same run, repetitions interleaved; and
// the opening of a 10 000-frame raw sequence. Targets: 1080p at least 200 frames a second with
// the 99th percentile under 10 ms, 4096x3000 at least 60 frames a second, at least twice the
// OpenCV pipeline's rate, and the open under 0.2 s.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/summary.h"
#include "platform/Text.h"
#include "platform/ThreadPool.h"
#include "platform/testing/TestSupport.h"
#include "tests/support/RawSequence.h"
#include "tools/DemoSequence.h"
#include "viewer/core/StatusText.h"
#include "viewer/core/TimestampText.h"
#include "viewer/widgets/ChildView.h"

#ifdef TARNEL_HAVE_OPENCV
#include <QImage>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "seqlib/Sequence.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kPaintFrames = 20;
constexpr std::uint32_t kLongSequenceFrames = 10000;
constexpr int kRepetitions = 3;

// A paint case: the sequence's frame size and the view's size.
struct PaintCase {
    const char* name;
    std::uint32_t width, height;
    int viewWidth, viewHeight;
    double targetFps;
    std::optional<double> p99LimitMs;
};

const PaintCase kPaintCases[] = {
    {"1920x1080 Bayer into 1280x720", 1920, 1080, 1280, 720, 200, 10.0},
    {"4096x3000 Bayer into 1920x1080", 4096, 3000, 1920, 1080, 60, std::nullopt},
};

std::map<std::string, std::wstring> g_paintSequences;  // by case name
std::wstring g_longSequence;
// Milliseconds of every frame painted, by benchmark name.
std::map<std::string, std::vector<double>> g_paintMs;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_Paint(benchmark::State& state, std::string name, PaintCase paint) {
    CChildView view;
    view.resize(paint.viewWidth, paint.viewHeight);
    if (!view.OpenFile(g_paintSequences[paint.name])) return state.SkipWithError("open failed");
    view.Core().SetTimestampFormat(7);
    std::uint32_t frame = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        view.Core().GoToFrame(frame++ % kPaintFrames + 1);
        const QPixmap shown = view.grab();
        const double seconds = SecondsSince(start);
        state.SetIterationTime(seconds);
        g_paintMs[name].push_back(1e3 * seconds);
        if (shown.width() != paint.viewWidth) state.SkipWithError("the view was not painted");
    }
}

#ifdef TARNEL_HAVE_OPENCV
// The same frames through OpenCV: read, demosaic to BGRA, fit into the view by nearest
// neighbour, white around it, the timestamp text, and the copy into a pixmap.
void BM_OpenCVPaint(benchmark::State& state, std::string name, PaintCase paint) {
    YSequence sequence;
    if (!sequence.Open(g_paintSequences[paint.name].c_str())) {
        return state.SkipWithError("open failed");
    }
    cv::setNumThreads(static_cast<int>(platform::PixelThreads()));
    YImage& image = *YImage::CreateImage();
    struct DeleteImage {
        YImage* image;
        ~DeleteImage() { YImage::DeleteImage(image); }
    } deleteImage{&image};
    cv::Mat bgra;
    cv::Mat view(paint.viewHeight, paint.viewWidth, CV_8UC4);
    const viewer::Size drawn = viewer::FittedSize(
        {static_cast<std::int32_t>(paint.width), static_cast<std::int32_t>(paint.height)},
        {paint.viewWidth, paint.viewHeight});
    std::uint32_t frame = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (!sequence.ReadFrame(image, frame++ % kPaintFrames + 1)) {
            return state.SkipWithError("read failed");
        }
        const cv::Mat raw(static_cast<int>(image.GetHeight()), static_cast<int>(image.GetWidth()),
                          CV_8UC1, image.GetData());
        cv::cvtColor(raw, bgra, cv::COLOR_BayerBG2BGRA);
        view.setTo(cv::Scalar(255, 255, 255, 255));
        cv::resize(bgra, view(cv::Rect(0, 0, drawn.width, drawn.height)),
                   cv::Size(drawn.width, drawn.height), 0, 0, cv::INTER_NEAREST);
        const std::wstring text =
            viewer::FormatTimestamp(7,
                                    {image.GetTimestampSeconds(), image.GetTimestampMilliseconds(),
                                     image.GetTimestampMicroseconds()},
                                    {});
        cv::putText(view, platform::WideToUtf8(text), cv::Point(8, 24), cv::FONT_HERSHEY_SIMPLEX,
                    0.7, cv::Scalar(0, 0, 0, 255), 2);
        const QPixmap shown =
            QPixmap::fromImage(QImage(view.data, view.cols, view.rows,
                                      static_cast<qsizetype>(view.step), QImage::Format_RGB32));
        const double seconds = SecondsSince(start);
        state.SetIterationTime(seconds);
        g_paintMs[name].push_back(1e3 * seconds);
        if (shown.width() != paint.viewWidth) state.SkipWithError("nothing was painted");
    }
}
#endif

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

BENCHMARK(BM_OpenLongRawSequence)->UseManualTime()->Unit(benchmark::kMillisecond);

void RegisterPaints() {
    for (const PaintCase& paint : kPaintCases) {
        const auto add = [&](const std::string& name, auto function) {
            benchmark::RegisterBenchmark(name.c_str(), function, name, paint)
                ->Iterations(5 * kPaintFrames)
                ->Repetitions(kRepetitions)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        add(std::string("Paint ") + paint.name, BM_Paint);
#ifdef TARNEL_HAVE_OPENCV
        add(std::string("OpenCV pipeline ") + paint.name, BM_OpenCVPaint);
#endif
    }
}

// Frames a second over every painted frame of the benchmark; not a number when none ran.
double FramesPerSecond(const std::string& name) {
    const std::vector<double>& ms = g_paintMs[name];
    return double(ms.size()) / (std::accumulate(ms.begin(), ms.end(), 0.0) / 1e3);
}

void ReportPaint(const PaintCase& paint) {
    const std::string ours = std::string("Paint ") + paint.name;
    const double fps = FramesPerSecond(ours);
    char target[32];
    std::snprintf(target, sizeof target, "%.0f frames/s", paint.targetFps);
    bench_support::ReportRatio(ours + ": frames/s / " + target, fps / paint.targetFps, 1.0);
    const double p99 = bench_support::Percentile(g_paintMs[ours], 0.99);
    if (paint.p99LimitMs) {
        bench_support::ReportRatio(ours + ": 10 ms / p99 paint time", *paint.p99LimitMs / p99, 1.0);
    } else {
        bench_support::ReportValue(ours + ": p99 paint time", p99, "ms");
    }
    bench_support::ReportValue(ours + ": median paint time",
                               bench_support::Percentile(g_paintMs[ours], 0.5), "ms");
    bench_support::ReportRatio(ours + ": frames/s / the OpenCV pipeline's",
                               fps / FramesPerSecond(std::string("OpenCV pipeline ") + paint.name),
                               2.0);
}

}  // namespace

int main(int argc, char** argv) {
    const testing_support::TempRegistry registry;  // the settings store, away from the user's
    const testing_support::TempDir folder(bench_support::DiskRoot());
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("XDG_RUNTIME_DIR", folder.Path().c_str(), 0);
    QApplication application(argc, argv);

    g_longSequence = folder.File(L"long.seq");
    std::wstring error;
    bool written = testing_support::WriteRawSequence(
        g_longSequence, {.frames = kLongSequenceFrames, .width = 32, .height = 16});
    for (const PaintCase& paint : kPaintCases) {
        const std::wstring path = folder.File(platform::Utf8ToWide(paint.name) + L".seq");
        demo::DemoSettings settings;
        settings.frames = kPaintFrames;
        settings.width = paint.width;
        settings.height = paint.height;
        written = written && demo::WriteDemoSequence(path, settings, error);
        g_paintSequences[paint.name] = path;
    }
    if (!written) {
        std::fprintf(stderr, "bench_viewer_program: the sequences were not written: %s\n",
                     platform::WideToUtf8(error).c_str());
        return 1;
    }
    RegisterPaints();

    bench_support::RatioReporter reporter;
    bench_support::RunBenchmarks(argc, argv, reporter, true);
    for (const PaintCase& paint : kPaintCases)
        ReportPaint(paint);
    bench_support::ReportRatio("Open of a 10 000-frame raw sequence: 0.2 s / open time",
                               0.2 / reporter.Seconds("BM_OpenLongRawSequence"), 1.0);
    reporter.ReportSpreads();
    bench_support::ReportLoad();
    benchmark::Shutdown();
    return 0;
}
