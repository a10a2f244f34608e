// The raw disk sequencer against the file system it writes to. Writes and reads of an HD 8-bit
// frame and a 12-megapixel 16-bit frame (a natural scene, mosaicked with sensor noise), buffered
// and unbuffered (O_DIRECT), each beside a plain pwrite/pread loop of the same block size,
// offsets and open mode on the same file system; writes are sustained across a fresh file of
// several GB. The ratios are printed after the runs. Also a sort by time of 400 HD frames beside
// a copy of the same file in 1 MiB transfers, and an open of 10 000 frames.
//
// Files go to $TARNEL_TEST_TMP (a real disk in the build tree), else the current folder.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bench/camera_frame.h"
#include "bench/ratio_reporter.h"
#include "bench/summary.h"
#include "platform/AlignedBuffer.h"
#include "platform/Text.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/Codes.h"
#include "seqlib/Sequence.h"
#include "seqlib/SequencerDisk.h"

namespace {

struct Frame {
    const char* name;
    std::uint32_t width, height, bitDepth;
    std::uint32_t framesInFile;  // frames are read cyclically over this many
};
constexpr Frame kFrames[] = {{"1920x1080x8", 1920, 1080, 8, 48},
                             {"4096x3000x16", 4096, 3000, 16, 8}};
constexpr int kRepetitions = 7;
constexpr std::uint32_t kSortFrames = 10000;  // small frames for the open
// The sort: a file of HD frames, some out of time order.
constexpr Frame kSortFrame = {"1920x1080x8", 1920, 1080, 8, 0};
constexpr std::uint32_t kSortFrameCount = 400;

std::filesystem::path g_folder;

// A file of the benchmark folder named after `label` ("/" becomes "_").
std::filesystem::path FileFor(std::string label) {
    std::replace(label.begin(), label.end(), '/', '_');
    return g_folder / label;
}

std::wstring PathOf(const std::string& label) {
    return platform::Utf8ToWide(FileFor(label).string());
}

std::string Label(const char* operation, const Frame& frame, bool unbuffered) {
    return std::string(operation) + (unbuffered ? "Unbuffered/" : "Buffered/") + frame.name;
}

void FillFrame(CQuorinImage& image, const Frame& frame) {
    bench_support::FillCameraFrame(image, frame.width, frame.height, frame.bitDepth);
}

// Frames that the sustained writes spread over: a file of kSustainedBytes, or less (with a
// note) where the disk has not three times that free.
constexpr std::uint64_t kSustainedBytes = std::uint64_t{4} << 30;
std::uint32_t SustainedWriteFrames(const Frame& frame) {
    const std::uint64_t stride = std::uint64_t{frame.width} * frame.height * frame.bitDepth / 8;
    std::uint64_t bytes = kSustainedBytes;
    std::error_code error;
    const std::uint64_t available = std::filesystem::space(g_folder, error).available;
    if (!error && available / 3 < bytes) {
        bytes = available / 3;
        std::printf("note: %s writes spread over %.2f GB only (%.2f GB free)\n", frame.name,
                    bytes / 1e9, available / 1e9);
    }
    return static_cast<std::uint32_t>(std::max<std::uint64_t>(bytes / stride, 8));
}

// A sequence of frame.framesInFile frames, left on disk for the readers.
std::wstring WriteSequenceFile(const Frame& frame, bool unbuffered) {
    const std::wstring path = PathOf(Label("file", frame, unbuffered) + ".seq");
    CQuorinSequencerDisk sequence;
    sequence.Create(path, unbuffered);
    CQuorinImage image;
    FillFrame(image, frame);
    for (std::uint32_t n = 0; n < frame.framesInFile; ++n)
        sequence.WriteFrame(&image);
    sequence.Close();
    image.Release(true);
    return path;
}

void BM_SequencerWrite(benchmark::State& state, Frame frame, bool unbuffered) {
    CQuorinSequencerDisk sequence;
    if (!sequence.Create(PathOf(Label("write", frame, unbuffered) + ".seq"), unbuffered)) {
        state.SkipWithError("create failed");
        return;
    }
    CQuorinImage image;
    FillFrame(image, frame);
    // New frames go across a file of several GB, as the plain loop's do, so that no small
    // region stays hot in a cache.
    const std::uint32_t frames = SustainedWriteFrames(frame);
    std::uint32_t written = 0;
    for (auto _ : state) {
        if (!sequence.WriteFrame(&image)) state.SkipWithError("write failed");
        if (++written % frames == 0) sequence.SetWriteIndex(1);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{sequence.GetTrueImageSize()});
    sequence.Close();
    image.Release(true);
    std::filesystem::remove(FileFor(Label("write", frame, unbuffered) + ".seq"));
}

void BM_SequencerRead(benchmark::State& state, Frame frame, bool unbuffered) {
    const std::wstring path = WriteSequenceFile(frame, unbuffered);
    CQuorinSequencerDisk sequence;
    bool readOnly = false;
    if (!sequence.Open(path, readOnly, unbuffered ? 1 : 0)) {
        state.SkipWithError("open failed");
        return;
    }
    CQuorinImage image;
    std::uint32_t frameNumber = 0;
    for (auto _ : state) {
        if (!sequence.ReadFrame(&image, frameNumber % frame.framesInFile + 1)) {
            state.SkipWithError("read failed");
        }
        ++frameNumber;
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{sequence.GetTrueImageSize()});
    image.Release(true);
}

// The plain loop: one pwrite or pread of a frame's stride per frame, at the frames' offsets.
void BM_Plain(benchmark::State& state, Frame frame, bool unbuffered, bool write) {
    const std::uint64_t imageSize = std::uint64_t{frame.width} * frame.height * frame.bitDepth / 8;
    const std::size_t stride = platform::RoundUpToAlignment(imageSize + 8, 8192);
    const std::string path =
        FileFor(Label(write ? "pwrite" : "pread", frame, unbuffered) + ".bin").string();
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | (unbuffered ? O_DIRECT : 0), 0644);
    platform::AlignedBuffer buffer(stride);
    if (fd < 0 || buffer.empty()) {
        state.SkipWithError("open failed");
        return;
    }
    CQuorinImage image;
    FillFrame(image, frame);
    std::memcpy(buffer.data(), image.GetImageData()->plane0, imageSize);
    image.Release(true);
    // Reads go over a file written once before; writes over a fresh one of several GB.
    const std::uint32_t frames = write ? SustainedWriteFrames(frame) : frame.framesInFile;
    for (std::uint32_t n = 0; !write && n < frames; ++n) {
        if (::pwrite(fd, buffer.data(), stride, 8192 + n * stride) < 0) state.SkipWithError("fill");
    }
    std::uint64_t frameNumber = 0;
    for (auto _ : state) {
        const off_t offset = static_cast<off_t>(8192 + (frameNumber++ % frames) * stride);
        const ssize_t done = write ? ::pwrite(fd, buffer.data(), stride, offset)
                                   : ::pread(fd, buffer.data(), stride, offset);
        if (done != static_cast<ssize_t>(stride)) state.SkipWithError("transfer failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stride));
    ::close(fd);
    std::filesystem::remove(path);
}

// A sequence of `frames` frames of `frame`, stamped so that every fourth one came late.
std::wstring WriteUnsortedFrames(const char* name, const Frame& frame, std::uint32_t frames) {
    const std::wstring path = PathOf(name);
    CQuorinSequencerDisk sequence;
    sequence.Create(path, true);
    CQuorinImage image;
    FillFrame(image, frame);
    for (std::uint32_t n = 0; n < frames; ++n) {
        image.SetTimestamp(static_cast<std::int32_t>(n % 4 == 3 ? n - 2 : n), 0, 0);
        sequence.WriteFrame(&image);
    }
    sequence.Close();
    image.Release(true);
    return path;
}

std::wstring SortFile() {
    static const std::wstring path = WriteUnsortedFrames("sort.seq", kSortFrame, kSortFrameCount);
    return path;
}

void BM_Sort(benchmark::State& state) {
    CQuorinSequencerDisk sequence;
    bool readOnly = false;
    sequence.Open(SortFile(), readOnly, 1);
    for (auto _ : state) {
        if (!sequence.SortByTimestamp()) state.SkipWithError("sort failed");
    }
    state.counters["frames"] = kSortFrameCount;
}

// A plain copy of the same frames in 1 MiB transfers, doing the file system work of the sort:
// read as the unbuffered sort reads (O_DIRECT, as `dd iflag=direct bs=1M`), written as it writes
// (through the page cache) to a new file that then replaces the one read.
void BM_CopyFile(benchmark::State& state) {
    const std::filesystem::path source = FileFor("copy.seq");
    const std::filesystem::path target = FileFor("copy.seq new");
    SortFile();
    std::filesystem::copy_file(FileFor("sort.seq"), source,
                               std::filesystem::copy_options::overwrite_existing);
    platform::AlignedBuffer buffer(1 << 20);
    for (auto _ : state) {
        const int in = ::open(source.c_str(), O_RDONLY | O_DIRECT);
        const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ssize_t got = 0;
        while (in >= 0 && out >= 0 && (got = ::read(in, buffer.data(), buffer.size())) > 0) {
            if (::write(out, buffer.data(), static_cast<std::size_t>(got)) != got) break;
        }
        if (in < 0 || out < 0 || got != 0) state.SkipWithError("copy failed");
        ::close(in);
        ::close(out);
        std::filesystem::rename(target, source);
    }
}

void BM_Open(benchmark::State& state) {
    constexpr Frame kSmall = {"64x64x8", 64, 64, 8, 0};
    const std::wstring path = WriteUnsortedFrames("open.seq", kSmall, kSortFrames);
    YSequence sequence;
    for (auto _ : state) {
        if (!sequence.Open(path.c_str())) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(sequence.GetFrameCount());
        sequence.Close();
    }
    state.counters["frames"] = kSortFrames;
}

}  // namespace

int main(int argc, char** argv) {
    const testing_support::TempRegistry registry;  // the settings store, away from the user's
    const testing_support::TempDir folder(bench_support::DiskRoot());
    g_folder = folder.Path();

    for (const Frame& frame : kFrames) {
        for (bool unbuffered : {false, true}) {
            const auto add = [&](const std::string& name, auto function, auto... arguments) {
                benchmark::RegisterBenchmark(name.c_str(), function, frame, unbuffered,
                                             arguments...)
                    ->Repetitions(kRepetitions)
                    ->ReportAggregatesOnly(true)
                    ->UseRealTime();
            };
            add(Label("SequencerWrite", frame, unbuffered), BM_SequencerWrite);
            add(Label("pwrite", frame, unbuffered), BM_Plain, true);
            add(Label("SequencerRead", frame, unbuffered), BM_SequencerRead);
            add(Label("pread", frame, unbuffered), BM_Plain, false);
        }
    }
    using Benchmark = void (*)(benchmark::State&);
    for (const auto& [name, function] :
         {std::pair<const char*, Benchmark>{"SortByTimestamp/1920x1080x8", BM_Sort},
          std::pair<const char*, Benchmark>{"CopyFile/1MiB", BM_CopyFile}}) {
        benchmark::RegisterBenchmark(name, function)
            ->Iterations(1)
            ->Repetitions(5)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("Open/10000", BM_Open)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();

    bench_support::RatioReporter reporter;
    bench_support::RunBenchmarks(argc, argv, reporter, true);
    for (const Frame& frame : kFrames) {
        for (bool unbuffered : {false, true}) {
            for (const auto& [ours, plain] :
                 {std::pair{"SequencerWrite", "pwrite"}, std::pair{"SequencerRead", "pread"}}) {
                bench_support::ReportRatio(
                    Label(ours, frame, unbuffered) + ": bandwidth / " + plain + "'s",
                    reporter.Bandwidth(Label(ours, frame, unbuffered)) /
                        reporter.Bandwidth(Label(plain, frame, unbuffered)),
                    0.9);
            }
        }
    }
    // At most 1.5 times the time of the copy.
    bench_support::ReportRatio(
        "SortByTimestamp of 400 HD frames: 1.5 x copy's time / sort's time",
        1.5 * reporter.Seconds("CopyFile/1MiB") / reporter.Seconds("SortByTimestamp/1920x1080x8"),
        1.0);
    reporter.ReportSpreads();
    bench_support::ReportLoad();
    bench_support::ReportValue("Open of a 10 000-frame sequence through YSequence",
                               1e6 * reporter.Seconds("Open/10000"), "us");
    benchmark::Shutdown();
    return 0;
}
