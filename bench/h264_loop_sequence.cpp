// The H.264 loop sequencer on disk against the H.264 sequencer on disk in the same run, on
// 1920x1088 frames of a moving natural-looking scene, GOPs of 30:
//   - loop recording: a loop of 60 frames (a fixed frame size of 4 MB per GOP record) recorded
//     three times over, against the H.264 sequencer writing the same 180 frames one record
//     after another, frame by frame in turns; the ratio is the H.264 sequencer's time over ours
//     (target: at least 0.9);
//   - reading a frame of a cached GOP (the next frame, decoded alone) and of an uncached GOP
//     (the last frame of the other GOP: its record loaded and decoded from its first frame),
//     against the H.264 sequencer reading the same frames (target: at least 0.9 each).
// Files go to $TARNEL_TEST_TMP (a real disk in the build tree), else the current folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bench/ratio_reporter.h"
#include "bench/summary.h"
#include "bench/video_direct.h"
#include "platform/Text.h"
#include "video/SequencerDiskH264.h"
#include "video/SequencerDiskH264Loop.h"

namespace {

using namespace video_bench;

constexpr int kLoopFrames = 60;
constexpr int kPasses = 3;
constexpr std::int32_t kFixedSize = 4 << 20;

std::filesystem::path g_folder;

std::wstring Path(const std::string& name) {
    return platform::Utf8ToWide((g_folder / name).string());
}

bool CreateLoop(CQuorinSequencerDiskH264Loop& loop, const std::string& name) {
    if (!loop.Create(Path(name), kGop, kRate, false, 1, -1, false)) return false;
    loop.SetFixedFrameSize(true, kFixedSize);
    return true;
}

void LoopRecording(benchmark::State& state) {
    SceneImages scene;
    double oursSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        CQuorinSequencerDiskH264Loop ours;
        CQuorinSequencerDiskH264 plain;
        if (!CreateLoop(ours, "loop.seq") ||
            !plain.Create(Path("plain.seq"), kGop, kRate, false, 1, -1, false)) {
            state.SkipWithError("cannot set up");
            return;
        }
        double iteration = 0;
        for (int n = 0; n < kLoopFrames * kPasses; ++n) {
            if (n % kLoopFrames == 0) ours.SetWriteIndex(1);
            CQuorinImage& frame = scene.images[n % kSceneFrames];
            const double o = Alternate(
                n, [&] { return ours.WriteFrame(&frame); },
                [&] { return plain.WriteFrame(&frame); }, plainSeconds);
            if (o < 0) state.SkipWithError("writing failed");
            iteration += std::max(o, 0.0);
        }
        if (ours.GetFrameCount() != kLoopFrames) state.SkipWithError("the loop did not wrap");
        oursSeconds += iteration;
        state.SetIterationTime(iteration);
    }
    state.counters["fps"] =
        kLoopFrames * kPasses * static_cast<double>(state.iterations()) / oursSeconds;
    state.counters["ratio"] = plainSeconds / oursSeconds;
}

// Both sequences the reads use, written once with the same two GOPs.
bool WriteReadFixture() {
    static const bool written = [] {
        SceneImages scene;
        CQuorinSequencerDiskH264Loop loop;
        CQuorinSequencerDiskH264 plain;
        if (!CreateLoop(loop, "read-loop.seq") ||
            !plain.Create(Path("read-plain.seq"), kGop, kRate, false, 1, -1, false)) {
            return false;
        }
        for (int n = 0; n < kLoopFrames; ++n) {
            CQuorinImage& frame = scene.images[n % kSceneFrames];
            if (!loop.WriteFrame(&frame) || !plain.WriteFrame(&frame)) return false;
        }
        return loop.Close() && plain.Close();
    }();
    return written;
}

// Reads the frame `next` picks through either class, in turns.
template <class Next>
void Reading(benchmark::State& state, Next next) {
    CQuorinSequencerDiskH264Loop ours;
    CQuorinSequencerDiskH264 plain;
    bool readOnly = true;
    if (!WriteReadFixture() || !ours.Open(Path("read-loop.seq"), false, false, readOnly, false) ||
        !plain.Open(Path("read-plain.seq"), false, false, readOnly, false)) {
        state.SkipWithError("cannot set up");
        return;
    }
    CQuorinImage oursImage, plainImage;
    ours.ReadFrame(&oursImage, 1);
    plain.ReadFrame(&plainImage, 1);
    double oursSeconds = 0, plainSeconds = 0;
    std::uint32_t frame = 1;
    int n = 0;
    for (auto _ : state) {
        frame = next(frame);
        const double o = Alternate(
            n++, [&] { return ours.ReadFrame(&oursImage, frame); },
            [&] { return plain.ReadFrame(&plainImage, frame); }, plainSeconds);
        if (o < 0) state.SkipWithError("reading failed");
        oursSeconds += std::max(o, 0.0);
        state.SetIterationTime(std::max(o, 0.0));
    }
    oursImage.Release(true);
    plainImage.Release(true);
    state.counters["ms"] = 1000.0 * oursSeconds / static_cast<double>(state.iterations());
    state.counters["ratio"] = plainSeconds / oursSeconds;
}

void CachedGopRead(benchmark::State& state) {
    // The next frame of the first GOP, whose record the cache holds.
    Reading(state, [](std::uint32_t frame) { return frame % kGop + 1; });
}

void UncachedGopRead(benchmark::State& state) {
    // The last frames of the two GOPs in turn: each read loads the other GOP's record.
    Reading(state, [](std::uint32_t frame) { return frame == kGop ? 2 * kGop : kGop; });
}

}  // namespace

BENCHMARK(LoopRecording)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3);
BENCHMARK(CachedGopRead)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(UncachedGopRead)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
    g_folder = bench_support::DiskRoot() / ("h264-loop-sequence-" + std::to_string(::getpid()));
    std::filesystem::create_directories(g_folder);
    bench_support::RatioReporter reporter;
    bench_support::RunBenchmarks(argc, argv, reporter, true);
    bench_support::ReportValue("H.264 loop recording of 1920x1088 frames, 3 x a loop of 60",
                               reporter.Counter("LoopRecording", "fps"), "frames/s");
    bench_support::ReportRatio("H.264 loop recording: H.264 sequencer time / ours",
                               reporter.Counter("LoopRecording", "ratio"), 0.9);
    bench_support::ReportValue("H.264 loop read of a frame in a cached GOP",
                               reporter.Counter("CachedGopRead", "ms"), "ms");
    bench_support::ReportRatio("H.264 loop cached-GOP read: H.264 sequencer time / ours",
                               reporter.Counter("CachedGopRead", "ratio"), 0.9);
    bench_support::ReportValue("H.264 loop read of the last frame of an uncached GOP",
                               reporter.Counter("UncachedGopRead", "ms"), "ms");
    bench_support::ReportRatio("H.264 loop uncached-GOP read: H.264 sequencer time / ours",
                               reporter.Counter("UncachedGopRead", "ratio"), 0.9);
    bench_support::ReportLoad();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
    return 0;
}
