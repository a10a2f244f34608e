// The asynchronous disk sequencer's sustained write rate against the disk it writes to. Each
// run rewrites a batch of frames of an already written file and ends when the last frame is on
// disk (every write ended, the file synced). Frames hold a natural scene mosaicked with sensor
// noise. Beside it the same batch as a plain O_DIRECT pwrite loop of the same block size and
// offsets, and through the synchronous buffered raw disk sequencer. HD 8-bit and 12-megapixel
// 16-bit frames, 2, 8 and 16 write slots. The ratios of the median rates (targets: at least 0.95
// of the plain loop, above 1.3 of the buffered sequencer) and the latency of a WriteFrame that
// had to wait for a free slot are printed after the runs.
//
// Files go to $TARNEL_TEST_TMP (a real disk in the build tree), else the current folder.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/camera_frame.h"
#include "bench/ratio_reporter.h"
#include "bench/summary.h"
#include "platform/AlignedBuffer.h"
#include "platform/File.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/Codes.h"
#include "seqlib/SequencerDisk.h"
#include "seqlib/SequencerDiskAsync.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Frame {
    const char* name;
    std::uint32_t width, height, bitDepth;
    std::uint32_t batch;  // frames per run, about 1 GB
};
constexpr Frame kFrames[] = {{"1920x1080x8", 1920, 1080, 8, 512},
                             {"4096x3000x16", 4096, 3000, 16, 40}};
constexpr std::int32_t kSlotCounts[] = {2, 8, 16};
constexpr int kRepetitions = 7;

std::filesystem::path g_folder;

std::wstring PathOf(const std::string& name) {
    return platform::Utf8ToWide((g_folder / name).string());
}

std::uint32_t StrideOf(const Frame& frame) {
    const std::uint64_t size = std::uint64_t{frame.width} * frame.height * frame.bitDepth / 8;
    return static_cast<std::uint32_t>(platform::RoundUpToAlignment(size + 8, 8192));
}

void FillFrame(CQuorinImage& image, const Frame& frame) {
    bench_support::FillCameraFrame(image, frame.width, frame.height, frame.bitDepth);
}

// The data of the file reaches the disk (a no-op for what O_DIRECT wrote).
void SyncFile(const std::wstring& path) {
    platform::File file;
    if (file.Open(path, platform::FileAccess::Read, platform::FileCreation::OpenExisting)) {
        file.Flush();
    }
}

// Bytes per second of every run, by benchmark name.
std::map<std::string, std::vector<double>> g_rates;

void Finish(benchmark::State& state, const std::string& name, Clock::time_point start,
            const Frame& frame) {
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const std::int64_t bytes = std::int64_t{frame.batch} * StrideOf(frame);
    state.SetIterationTime(seconds);
    state.SetBytesProcessed(bytes);
    g_rates[name].push_back(static_cast<double>(bytes) / seconds);
}

std::string AsyncName(const Frame& frame, std::int32_t slots) {
    return std::string("AsyncWrite/") + frame.name + "/slots:" + std::to_string(slots);
}
std::string PlainName(const Frame& frame) {
    return std::string("PlainDirectPwrite/") + frame.name;
}
std::string BufferedName(const Frame& frame) {
    return std::string("BufferedSequencerWrite/") + frame.name;
}

// Latencies (ms) of the WriteFrame calls that waited for a slot, by benchmark name.
std::map<std::string, std::vector<double>> g_waitLatencies;

void BM_AsyncWrite(benchmark::State& state, Frame frame, std::int32_t slots) {
    platform::Registry::CurrentUser().SetDword(L"Software\\Tessal", L"OverlapSize",
                                               static_cast<std::uint32_t>(slots));
    const std::wstring path = PathOf(std::string("async-") + frame.name + ".seq");
    CQuorinImage image;
    FillFrame(image, frame);
    if (!std::filesystem::exists(g_folder / (std::string("async-") + frame.name + ".seq"))) {
        // Written once, so that every run rewrites frames the file already holds.
        CQuorinSequencerDiskAsync first;
        first.Create(path, 1, static_cast<std::int32_t>(frame.batch + 1));
        for (std::uint32_t n = 0; n < frame.batch; ++n)
            first.WriteFrame(&image);
        first.Close();
    }
    std::vector<double>& waits = g_waitLatencies[AsyncName(frame, slots)];
    for (auto _ : state) {
        CQuorinSequencerDiskAsync sequence;
        bool readOnly = false;
        if (!sequence.Open(path, readOnly, 1)) {
            state.SkipWithError("open failed");
            break;
        }
        // Every slot takes one frame before the clock starts (its buffer is made on first
        // use); Truncate past the last frame only waits for those writes.
        for (std::int32_t n = 0; n < slots; ++n)
            sequence.WriteFrame(&image);
        sequence.Truncate(frame.batch + 1);
        sequence.SetWriteIndex(1);
        const Clock::time_point start = Clock::now();
        for (std::uint32_t n = 0; n < frame.batch; ++n) {
            const Clock::time_point before = Clock::now();
            if (!sequence.WriteFrame(&image)) state.SkipWithError("write failed");
            // Once every slot has been used, each further write first waits for one.
            if (n >= static_cast<std::uint32_t>(slots)) {
                waits.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - before).count());
            }
        }
        // The run ends when the last frame is on disk; closing (header, cut back, the slots
        // freed) comes after.
        sequence.Truncate(frame.batch + 1);
        SyncFile(path);
        Finish(state, AsyncName(frame, slots), start, frame);
        sequence.Close();
    }
    image.Release(true);
}

void BM_PlainDirect(benchmark::State& state, Frame frame) {
    const std::uint32_t stride = StrideOf(frame);
    const std::string path = (g_folder / (std::string("plain-") + frame.name + ".bin")).string();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_DIRECT, 0644);
    platform::AlignedBuffer buffer(stride);
    if (fd < 0 || buffer.empty()) {
        state.SkipWithError("open failed");
        return;
    }
    CQuorinImage image;
    FillFrame(image, frame);
    std::memset(buffer.data(), 0, stride);
    std::memcpy(buffer.data(), image.GetImageData()->plane0, image.GetImageInfo()->imageSize);
    image.Release(true);
    const auto writeBatch = [&] {
        for (std::uint32_t n = 0; n < frame.batch; ++n) {
            const off_t offset = static_cast<off_t>(8192 + std::uint64_t{n} * stride);
            if (::pwrite(fd, buffer.data(), stride, offset) != static_cast<ssize_t>(stride)) {
                state.SkipWithError("write failed");
            }
        }
    };
    writeBatch();
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        writeBatch();
        ::fsync(fd);
        Finish(state, PlainName(frame), start, frame);
    }
    ::close(fd);
}

void BM_BufferedSequencer(benchmark::State& state, Frame frame) {
    const std::wstring path = PathOf(std::string("buffered-") + frame.name + ".seq");
    CQuorinImage image;
    FillFrame(image, frame);
    CQuorinSequencerDisk sequence;
    sequence.Create(path, false);
    for (std::uint32_t n = 0; n < frame.batch; ++n)
        sequence.WriteFrame(&image);
    sequence.Close();
    SyncFile(path);
    for (auto _ : state) {
        bool readOnly = false;
        if (!sequence.Open(path, readOnly, 0)) {
            state.SkipWithError("open failed");
            break;
        }
        sequence.SetWriteIndex(1);
        const Clock::time_point start = Clock::now();
        for (std::uint32_t n = 0; n < frame.batch; ++n) {
            if (!sequence.WriteFrame(&image)) state.SkipWithError("write failed");
        }
        SyncFile(path);
        Finish(state, BufferedName(frame), start, frame);
        sequence.Close();
    }
    image.Release(true);
}

}  // namespace

int main(int argc, char** argv) {
    const testing_support::TempRegistry registry;  // the settings store, away from the user's
    const testing_support::TempDir folder(bench_support::DiskRoot());
    g_folder = folder.Path();

    const auto add = [](const std::string& name, auto function, auto... arguments) {
        benchmark::RegisterBenchmark(name.c_str(), function, arguments...)
            ->Iterations(1)
            ->Repetitions(kRepetitions)
            ->ReportAggregatesOnly(true)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    for (const Frame& frame : kFrames) {
        for (std::int32_t slots : kSlotCounts)
            add(AsyncName(frame, slots), BM_AsyncWrite, frame, slots);
        add(PlainName(frame), BM_PlainDirect, frame);
        add(BufferedName(frame), BM_BufferedSequencer, frame);
    }

    bench_support::RatioReporter reporter;
    bench_support::RunBenchmarks(argc, argv, reporter, true);
    using bench_support::Percentile;
    const auto median = [](const std::string& name) { return Percentile(g_rates[name], 0.5); };
    for (const Frame& frame : kFrames) {
        for (std::int32_t slots : kSlotCounts) {
            const std::string name = AsyncName(frame, slots);
            bench_support::ReportRatio(name + ": rate / plain O_DIRECT pwrite's",
                                       median(name) / median(PlainName(frame)), 0.95);
            bench_support::ReportRatio(name + ": rate / buffered sequencer's",
                                       median(name) / median(BufferedName(frame)), 1.3);
            const std::vector<double>& waits = g_waitLatencies[name];
            bench_support::ReportValue(name + ": WriteFrame that waited for a slot, median",
                                       Percentile(waits, 0.5), "ms");
            bench_support::ReportValue(name + ": WriteFrame that waited for a slot, p99",
                                       Percentile(waits, 0.99), "ms");
        }
    }
    benchmark::Shutdown();
    return 0;
}
