// Playback pacing on the memory sequencer in real time: fixed-rate playback at 25, 100 and 400
// frames per second and timestamp playback of frames stamped 40 and 10 ms apart. Each run
// records the time of every OnNewFrame and reports the p50 and p99 deviation of the intervals
// from the period, and the frames skipped. A paused playback (rate 0) reports the processor
// time it uses as a percentage of one core. Every run is one iteration of a few seconds.
// Targets: p99 deviation below 2 ms at 100 frames per second, paused playback below 1 % of a
// core.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/summary.h"
#include "platform/Event.h"
#include "seqlib/SequencerRAM.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kSecondsPerRun = 3.0;

// Records the time of each frame shown and stops playback after the wanted number.
class TimingClient final : public YSequencerCallbacks {
  public:
    explicit TimingClient(std::size_t frames) : wanted_(frames) {
        times_.reserve(frames);
        numbers_.reserve(frames);
    }
    void OnNewFrame(YImage* frame, std::uintptr_t, std::uintptr_t) override {
        times_.push_back(Clock::now());
        numbers_.push_back(frame->GetData()[0] | frame->GetData()[1] << 8);
    }
    void OnAfterFrame(bool* playing, std::uintptr_t, std::uintptr_t) override {
        if (times_.size() >= wanted_) *playing = false;
    }
    void OnPlaybackStopped(std::uintptr_t, std::uintptr_t) override { stopped_.Set(); }

    void WaitStopped() { stopped_.Wait(); }
    const std::vector<Clock::time_point>& Times() const { return times_; }
    const std::vector<int>& Numbers() const { return numbers_; }

  private:
    std::size_t wanted_;
    std::vector<Clock::time_point> times_;
    std::vector<int> numbers_;
    platform::Event stopped_{platform::Event::Reset::Manual};
};

// `count` small frames numbered in their first two pixels, stamped `stepMs` apart.
void FillSequence(CQuorinSequencerRAM& sequence, std::size_t count, std::int64_t stepMs) {
    sequence.Create();
    sequence.SetErrorReporting(true, false, false);  // no trace lines between the figures
    CQuorinImage image;
    image.Allocate(64, 64, 8, 8, kFormatMono);
    for (std::size_t i = 0; i < count; ++i) {
        image.GetImageData()->plane0[0] = static_cast<std::uint8_t>((i + 1) & 0xFF);
        image.GetImageData()->plane0[1] = static_cast<std::uint8_t>((i + 1) >> 8);
        const std::int64_t ms = static_cast<std::int64_t>(i) * stepMs;
        image.SetTimestamp(static_cast<std::int32_t>(1'000'000 + ms / 1000),
                           static_cast<std::uint16_t>(ms % 1000), 0);
        sequence.WriteFrame(&image);
    }
    image.Release(true);
}

// One playback of kSecondsPerRun at `fps`; the counters of the deviations from the period.
void MeasurePacing(benchmark::State& state, double fps, bool byTimestamp) {
    const auto frames = static_cast<std::size_t>(fps * kSecondsPerRun);
    for (auto _ : state) {
        CQuorinSequencerRAM sequence;
        // Timestamp playback paces by milliseconds: the frames are stamped 1000 / fps apart.
        FillSequence(sequence, 2 * frames, static_cast<std::int64_t>(std::lround(1000.0 / fps)));
        TimingClient client(frames);
        sequence.SetCallbacks(&client, 0, 0);
        sequence.SetPlaybackRate(fps);
        if (byTimestamp) {
            sequence.PlayByTimestamp();
        } else {
            sequence.Play();
        }
        client.WaitStopped();
        sequence.Stop();

        const double periodMs = byTimestamp ? std::lround(1000.0 / fps) : 1000.0 / fps;
        std::vector<double> deviations;
        const auto& times = client.Times();
        for (std::size_t i = 1; i < times.size(); ++i) {
            const double intervalMs =
                std::chrono::duration<double, std::milli>(times[i] - times[i - 1]).count();
            deviations.push_back(std::fabs(intervalMs - periodMs));
        }
        const auto& numbers = client.Numbers();
        state.counters["p50_dev_ms"] = bench_support::Percentile(deviations, 0.50);
        state.counters["p99_dev_ms"] = bench_support::Percentile(deviations, 0.99);
        double skipped = 0;
        for (std::size_t i = 1; i < numbers.size(); ++i) {
            skipped += std::max(numbers[i] - numbers[i - 1] - 1, 0);
        }
        state.counters["skipped"] = skipped;
    }
}

void BM_FixedRatePacing(benchmark::State& state) {
    MeasurePacing(state, static_cast<double>(state.range(0)), false);
}

void BM_TimestampPacing(benchmark::State& state) {
    MeasurePacing(state, static_cast<double>(state.range(0)), true);
}

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

void BM_PausedCpu(benchmark::State& state) {
    for (auto _ : state) {
        CQuorinSequencerRAM sequence;
        FillSequence(sequence, 10, 40);
        sequence.SetPlaybackRate(0.0);
        sequence.Play();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // past the start
        const double cpuBefore = ProcessCpuSeconds();
        const auto wallBefore = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(kSecondsPerRun));
        const double cpu = ProcessCpuSeconds() - cpuBefore;
        const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
        sequence.Stop();
        state.counters["cpu_percent_of_core"] = 100.0 * cpu / wall;
    }
}

}  // namespace

BENCHMARK(BM_FixedRatePacing)->Arg(25)->Arg(100)->Arg(400)->Iterations(1)->UseRealTime();
BENCHMARK(BM_TimestampPacing)->Arg(25)->Arg(100)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PausedCpu)->Iterations(1)->UseRealTime();

int main(int argc, char** argv) {
    bench_support::RatioReporter reporter;
    bench_support::RunBenchmarks(argc, argv, reporter);
    constexpr double kDeviationLimitMs = 2.0;
    const auto p99 = [&](const char* mode, int fps) {
        return reporter.Counter(std::string(mode) + "/" + std::to_string(fps), "p99_dev_ms");
    };
    bench_support::ReportRatio("Fixed-rate playback at 100 fps: 2 ms / p99 deviation",
                               kDeviationLimitMs / p99("BM_FixedRatePacing", 100), 1.0);
    for (const auto& [mode, label, fps] : {std::tuple{"BM_FixedRatePacing", "Fixed-rate", 25},
                                           std::tuple{"BM_FixedRatePacing", "Fixed-rate", 400},
                                           std::tuple{"BM_TimestampPacing", "Timestamp", 25},
                                           std::tuple{"BM_TimestampPacing", "Timestamp", 100}}) {
        bench_support::ReportValue(
            std::string(label) + " playback at " + std::to_string(fps) + " fps: p99 deviation",
            p99(mode, fps), "ms");
    }
    constexpr double kPausedLimitPercent = 1.0;
    bench_support::ReportRatio(
        "Paused playback: 1 % of a core / processor time used",
        kPausedLimitPercent / reporter.Counter("BM_PausedCpu", "cpu_percent_of_core"), 1.0);
    benchmark::Shutdown();
    return 0;
}
