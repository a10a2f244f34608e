// Writing 100 000 frames of 3 items to a fixed-size and a variable-size metadata file, each
// iteration timed against a plain sequential write of the same record bytes (one positioned
// write per record, as a minimal writer of that file would do) in the same iteration; and
// opening a variable-size file whose index has to be rebuilt. Prints frames per second and the
// write bandwidth as a ratio of the plain write's (target >= 0.7).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/summary.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/MetadataFile.h"

namespace {

constexpr std::int32_t kFrames = 100000;
constexpr std::int32_t kRecordSize = 64;  // 8 + (8 + 4) + (8 + 12) + (8 + 16)

using Clock = std::chrono::steady_clock;

std::filesystem::path gFolder;

std::wstring PathOf(const char* name) {
    return platform::Utf8ToWide((gFolder / name).string());
}

std::unique_ptr<YMetadata> Item(std::int32_t type, std::size_t length) {
    auto item = std::make_unique<YMetadata>();
    item->SetType(type);
    const std::vector<std::uint8_t> value(length, 0x11);
    item->SetData(value.data(), value.size());
    return item;
}

// An integer, a 64-bit time and a GPS position.
FrameMetadata SampleFrame() {
    FrameMetadata frame;
    frame.AddItem(Item(4, 4));
    frame.AddItem(Item(33, 12));
    frame.AddItem(Item(35, 16));
    return frame;
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double WritePlain(const std::wstring& path) {
    const std::vector<std::uint8_t> record(kRecordSize, 0x22);
    const Clock::time_point start = Clock::now();
    platform::File file;
    if (!file.Open(path, platform::FileAccess::ReadWrite, platform::FileCreation::CreateAlways)) {
        std::abort();
    }
    for (std::int32_t n = 0; n < kFrames; ++n) {
        file.WriteExactAt(record.data(), record.size(), 256 + std::uint64_t(n) * kRecordSize);
    }
    file.Close();
    return Seconds(Clock::now() - start);
}

double WriteMetadata(const std::wstring& path, std::int32_t fixedRecordSize) {
    const FrameMetadata frame = SampleFrame();
    const Clock::time_point start = Clock::now();
    YMetadataFile file;
    if (!file.Create(path, fixedRecordSize, 0)) std::abort();
    for (std::int32_t n = 0; n < kFrames; ++n)
        file.WriteFrame(n, frame);
    file.Close();
    return Seconds(Clock::now() - start);
}

// Seconds of the metadata write and of the plain write, summed over every run of a benchmark.
std::map<std::string, std::pair<double, double>> gSeconds;

void BM_Write(benchmark::State& state, const char* name, std::int32_t fixedRecordSize) {
    double metadataSeconds = 0.0;
    double plainSeconds = 0.0;
    for (auto _ : state) {
        const double seconds = WriteMetadata(PathOf("bench.metadata"), fixedRecordSize);
        state.SetIterationTime(seconds);
        metadataSeconds += seconds;
        plainSeconds += WritePlain(PathOf("plain.bin"));
    }
    const double frames = double(kFrames) * double(state.iterations());
    state.counters["frames_per_s"] = frames / metadataSeconds;
    state.counters["ratio"] = plainSeconds / metadataSeconds;
    gSeconds[name].first += metadataSeconds;
    gSeconds[name].second += plainSeconds;
}

void BM_OpenWithRebuild(benchmark::State& state) {
    const std::wstring path = PathOf("rebuild.metadata");
    WriteMetadata(path, 0);
    for (auto _ : state) {
        state.PauseTiming();
        platform::File index;
        index.Open(platform::IndexStreamPath(path), platform::FileAccess::ReadWrite,
                   platform::FileCreation::CreateAlways);
        index.Close();
        state.ResumeTiming();
        YMetadataFile file;
        if (!file.Open(path) || file.GetFrameCount() != kFrames) std::abort();
        file.Close();
    }
    state.counters["frames_per_s"] = benchmark::Counter(
        double(kFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv) {
    const testing_support::TempRegistry registry;  // the settings store, away from the user's
    const testing_support::TempDir folder(bench_support::DiskRoot());
    gFolder = folder.Path();

    benchmark::RegisterBenchmark("Write/fixed", BM_Write, "Write/fixed", kRecordSize)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Write/variable", BM_Write, "Write/variable", 0)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("OpenWithRebuild", BM_OpenWithRebuild)
        ->Unit(benchmark::kMillisecond);
    bench_support::RatioReporter reporter;
    bench_support::RunBenchmarks(argc, argv, reporter);
    for (const char* name : {"Write/fixed", "Write/variable"}) {
        const std::pair<double, double> seconds = gSeconds[name];
        bench_support::ReportRatio(std::string(name) + ": bandwidth / a plain write's",
                                   seconds.second / seconds.first, 0.7);
        bench_support::ReportValue(std::string(name) + ": frames written",
                                   reporter.Counter(name, "frames_per_s"), "frames/s");
    }
    bench_support::ReportValue("OpenWithRebuild: index of 100 000 records rebuilt",
                               1e3 * reporter.Seconds("OpenWithRebuild"), "ms");
    benchmark::Shutdown();
    return 0;
}
