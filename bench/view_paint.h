// What the viewer's two display-path benchmarks share (the core without its window, and the
// program's pane): the paint cases with their targets, the 8-bit Bayer demo-scene sequences
// they read, the time of every painted frame and the figures printed from them, and the two
// anchors run beside them: the same frames read alone (the storage's limit), and the same
// pipeline built from OpenCV calls (the same read, then cvtColor, resize and putText on the
// same number of pixel threads).
//
// Every case runs twice: with its sequence on the disk, as a user steps through a recording,
// and with it in memory (a RAM file system), where reading costs little and the pixel work
// decides. On this disk a frame's read takes longer than its paint: the view, which reads the
// next frame while it paints, runs at the disk's pace there, and is held to it; its rate
// against the OpenCV pipeline, which reads and then paints, is held to its target in memory.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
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
#include "seqlib/Sequence.h"
#include "tools/DemoSequence.h"
#include "viewer/core/StatusText.h"
#include "viewer/core/TimestampText.h"

#ifdef TARNEL_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace bench_support {

// A paint case: the sequence's frame size, the view's size and the targets.
struct PaintCase {
    const char* name;
    std::uint32_t width, height;
    int viewWidth, viewHeight;
    double targetFps;
    std::optional<double> p99LimitMs;
};

inline const PaintCase kPaintCases[] = {
    {"1920x1080 Bayer into 1280x720", 1920, 1080, 1280, 720, 200, 10.0},
    {"4096x3000 Bayer into 1920x1080", 4096, 3000, 1920, 1080, 60, std::nullopt},
};

// Where a case's sequence lies.
enum class Storage { kDisk, kMemory };
inline constexpr Storage kStorages[] = {Storage::kDisk, Storage::kMemory};

inline const char* StorageName(Storage storage) {
    return storage == Storage::kDisk ? "from the disk" : "from memory";
}

// The RAM file system the in-memory sequences are written to.
inline std::filesystem::path MemoryRoot() {
    return "/dev/shm";
}

// A case read from one storage.
struct PaintRun {
    PaintCase paint;
    Storage storage;
    // "<case>, <storage>": the name of the case's benchmarks after the pipeline's.
    std::string Name() const { return std::string(paint.name) + ", " + StorageName(storage); }
};

inline constexpr std::uint32_t kPaintFrames = 20;
inline constexpr int kPaintRepetitions = 3;
// The timestamp format painted: days, hours, minutes, seconds and milliseconds.
inline constexpr std::int32_t kPaintTimestampFormat = 7;

// The sequence of every run, by run name.
inline std::map<std::string, std::wstring>& PaintSequences() {
    static std::map<std::string, std::wstring> paths;
    return paths;
}

inline const std::wstring& PaintSequence(const PaintRun& run) {
    return PaintSequences()[run.Name()];
}

// The folders the sequences are written to, removed when the benchmark ends.
struct PaintFolders {
    testing_support::TempDir disk{DiskRoot()};
    testing_support::TempDir memory{MemoryRoot()};
};

// Writes the demo sequence of every run into its folder; false, with the reason printed, when
// one could not be written.
inline bool WritePaintSequences(const PaintFolders& folders) {
    for (const PaintCase& paint : kPaintCases) {
        for (const Storage storage : kStorages) {
            const PaintRun run{paint, storage};
            const testing_support::TempDir& folder =
                storage == Storage::kDisk ? folders.disk : folders.memory;
            const std::wstring path = folder.File(platform::Utf8ToWide(paint.name) + L".seq");
            demo::DemoSettings settings;
            settings.frames = kPaintFrames;
            settings.width = paint.width;
            settings.height = paint.height;
            std::wstring error;
            if (!demo::WriteDemoSequence(path, settings, error)) {
                std::fprintf(stderr, "the paint sequences were not written: %s\n",
                             platform::WideToUtf8(error).c_str());
                return false;
            }
            PaintSequences()[run.Name()] = path;
        }
    }
    return true;
}

// Milliseconds of every frame painted, by benchmark name.
inline std::map<std::string, std::vector<double>>& PaintTimes() {
    static std::map<std::string, std::vector<double>> times;
    return times;
}

// The frame shown at `step` when a user steps through the sequence forward to its end, back
// to its start, and so on (1, 2, ..., N, N - 1, ..., 1, 2, ...).
inline std::uint32_t SteppedFrame(std::uint32_t step) {
    const std::uint32_t turn = step % (2 * (kPaintFrames - 1));
    return (turn < kPaintFrames ? turn : 2 * (kPaintFrames - 1) - turn) + 1;
}

// Times `paint(frame)` (true when it painted) frame by frame, stepping through the sequence.
template <class Paint>
void TimePaints(benchmark::State& state, const std::string& name, Paint&& paint) {
    using Clock = std::chrono::steady_clock;
    std::uint32_t step = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const bool painted = paint(SteppedFrame(step++));
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        PaintTimes()[name].push_back(1e3 * seconds);
        if (!painted) {
            state.SkipWithError("nothing was painted");
            break;
        }
    }
}

// The same frames read alone, in the same order, through the same facade.
inline void BM_FrameReads(benchmark::State& state, std::string name, PaintRun run) {
    YSequence sequence;
    if (!sequence.Open(PaintSequence(run).c_str())) {
        return state.SkipWithError("open failed");
    }
    YImage* image = YImage::CreateImage();
    TimePaints(state, name, [&](std::uint32_t frame) { return sequence.ReadFrame(*image, frame); });
    YImage::DeleteImage(image);
}

#ifdef TARNEL_HAVE_OPENCV
// The same frames through OpenCV: read, demosaic to BGRA, fit into the view by nearest
// neighbour, white around it and the timestamp text; then `show(view)` (a copy the program's
// pane makes, nothing headless).
template <class Show>
void PaintThroughOpenCv(benchmark::State& state, const std::string& name, const PaintRun& run,
                        Show&& show) {
    const PaintCase& paint = run.paint;
    YSequence sequence;
    if (!sequence.Open(PaintSequence(run).c_str())) {
        return state.SkipWithError("open failed");
    }
    cv::setNumThreads(static_cast<int>(platform::PixelThreads()));
    YImage* image = YImage::CreateImage();
    cv::Mat bgra;
    cv::Mat view(paint.viewHeight, paint.viewWidth, CV_8UC4);
    const viewer::Size drawn = viewer::FittedSize(
        {static_cast<std::int32_t>(paint.width), static_cast<std::int32_t>(paint.height)},
        {paint.viewWidth, paint.viewHeight});
    TimePaints(state, name, [&](std::uint32_t frame) {
        if (!sequence.ReadFrame(*image, frame)) return false;
        const cv::Mat raw(static_cast<int>(image->GetHeight()), static_cast<int>(image->GetWidth()),
                          CV_8UC1, image->GetData());
        cv::cvtColor(raw, bgra, cv::COLOR_BayerBG2BGRA);
        view.setTo(cv::Scalar(255, 255, 255, 255));
        cv::resize(bgra, view(cv::Rect(0, 0, drawn.width, drawn.height)),
                   cv::Size(drawn.width, drawn.height), 0, 0, cv::INTER_NEAREST);
        const std::wstring text = viewer::FormatTimestamp(
            kPaintTimestampFormat,
            {image->GetTimestampSeconds(), image->GetTimestampMilliseconds(),
             image->GetTimestampMicroseconds()},
            {});
        cv::putText(view, platform::WideToUtf8(text), cv::Point(8, 24), cv::FONT_HERSHEY_SIMPLEX,
                    0.7, cv::Scalar(0, 0, 0, 255), 2);
        return show(view);
    });
    YImage::DeleteImage(image);
}
#endif

// Registers "<ours> <run>" (`paint`) with the frame reads and the OpenCV pipeline (`anchor`)
// of every run, repetitions interleaved.
template <class Paint, class Anchor>
void RegisterPaints(const std::string& ours, Paint paint, [[maybe_unused]] Anchor anchor) {
    for (const PaintCase& paintCase : kPaintCases) {
        for (const Storage storage : kStorages) {
            const PaintRun run{paintCase, storage};
            const auto add = [&](const std::string& name, auto function) {
                benchmark::RegisterBenchmark(name.c_str(), function, name, run)
                    ->Iterations(5 * kPaintFrames)
                    ->Repetitions(kPaintRepetitions)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
            };
            add(ours + " " + run.Name(), paint);
            add("Frame reads " + run.Name(), BM_FrameReads);
#ifdef TARNEL_HAVE_OPENCV
            add("OpenCV pipeline " + run.Name(), anchor);
#endif
        }
    }
}

// The share of the frame reads' rate the view keeps when its sequence is on the disk.
inline constexpr double kDiskPace = 0.9;

// Frames a second over every painted frame of the benchmark; not a number when none ran.
inline double FramesPerSecond(const std::string& name) {
    const std::vector<double>& ms = PaintTimes()[name];
    return double(ms.size()) / (std::accumulate(ms.begin(), ms.end(), 0.0) / 1e3);
}

// The targets' figures of "<ours> <run>" for every run.
inline void ReportPaints(const std::string& ours) {
    for (const PaintCase& paint : kPaintCases) {
        for (const Storage storage : kStorages) {
            const PaintRun run{paint, storage};
            const std::string name = ours + " " + run.Name();
            const bool disk = storage == Storage::kDisk;
            const double fps = FramesPerSecond(name);
            char target[32];
            std::snprintf(target, sizeof target, "%.0f frames/s", paint.targetFps);
            ReportRatio(name + ": frames/s / " + target, fps / paint.targetFps, 1.0);
            const double p99 = Percentile(PaintTimes()[name], 0.99);
            if (paint.p99LimitMs) {
                ReportRatio(name + ": 10 ms / p99 paint time", *paint.p99LimitMs / p99, 1.0);
            } else {
                ReportValue(name + ": p99 paint time", p99, "ms");
            }
            ReportValue(name + ": median paint time", Percentile(PaintTimes()[name], 0.5), "ms");
            const double openCv = fps / FramesPerSecond("OpenCV pipeline " + run.Name());
            const double reads = fps / FramesPerSecond("Frame reads " + run.Name());
            const char* openCvFigure = ": frames/s / the OpenCV pipeline's";
            if (disk) {
                ReportRatio(name + openCvFigure, openCv);
                ReportRatio(name + ": frames/s / the frame reads' alone (the disk's limit)", reads,
                            kDiskPace);
            } else {
                ReportRatio(name + openCvFigure, openCv, 2.0);
                ReportRatio(name + ": frames/s / the frame reads' alone", reads);
            }
        }
    }
}

}  // namespace bench_support
