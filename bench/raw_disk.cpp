// The raw disk sequencer against the file system it writes to. Writes and reads of an HD 8-bit
// frame and a 12-megapixel 16-bit frame, buffered and unbuffered (O_DIRECT), each beside a plain
// pwrite/pread loop of the same block size, offsets and open mode on the same file system; the
// ratios are printed after the runs. Also a sort by time and an open of 10 000 frames.
//
// Files go to $TARNEL_TEST_TMP (a real disk in the build tree), else the current folder.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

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
    std::uint32_t framesInFile;  // frames are written and read cyclically over this many
};
constexpr Frame kFrames[] = {{"1920x1080x8", 1920, 1080, 8, 48},
                             {"4096x3000x16", 4096, 3000, 16, 8}};
constexpr int kRepetitions = 7;
constexpr std::uint32_t kSortFrames = 10000;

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
    image.Allocate(frame.width, frame.height, frame.bitDepth, frame.bitDepth, kFormatMono);
    std::memset(image.GetImageData()->plane0, 0x5A, image.GetImageInfo()->imageSize);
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
    // The file is written once before the timed writes, as the plain loop's is.
    for (std::uint32_t n = 0; n < frame.framesInFile; ++n)
        sequence.WriteFrame(&image);
    sequence.SetWriteIndex(1);
    std::uint32_t written = 0;
    for (auto _ : state) {
        if (!sequence.WriteFrame(&image)) state.SkipWithError("write failed");
        if (++written % frame.framesInFile == 0) sequence.SetWriteIndex(1);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{sequence.GetTrueImageSize()});
    sequence.Close();
    image.Release(true);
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
    std::memset(buffer.data(), 0x5A, stride);
    for (std::uint32_t n = 0; n < frame.framesInFile; ++n) {
        if (::pwrite(fd, buffer.data(), stride, 8192 + n * stride) < 0) state.SkipWithError("fill");
    }
    std::uint32_t frameNumber = 0;
    for (auto _ : state) {
        const off_t offset =
            static_cast<off_t>(8192 + (frameNumber++ % frame.framesInFile) * stride);
        const ssize_t done = write ? ::pwrite(fd, buffer.data(), stride, offset)
                                   : ::pread(fd, buffer.data(), stride, offset);
        if (done != static_cast<ssize_t>(stride)) state.SkipWithError("transfer failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stride));
    ::close(fd);
    std::filesystem::remove(path);
}

// A sequence of kSortFrames small frames whose timestamps run backwards.
std::wstring WriteManyFrames(const char* name) {
    const std::wstring path = PathOf(name);
    CQuorinSequencerDisk sequence;
    sequence.Create(path, true);
    CQuorinImage image;
    image.Allocate(64, 64, 8, 8, kFormatMono);
    for (std::uint32_t n = 0; n < kSortFrames; ++n) {
        image.SetTimestamp(static_cast<std::int32_t>(kSortFrames - n), 0, 0);
        sequence.WriteFrame(&image);
    }
    sequence.Close();
    image.Release(true);
    return path;
}

void BM_Sort(benchmark::State& state) {
    const std::wstring path = WriteManyFrames("sort.seq");
    CQuorinSequencerDisk sequence;
    bool readOnly = false;
    sequence.Open(path, readOnly, 1);
    for (auto _ : state) {
        if (!sequence.SortByTimestamp()) state.SkipWithError("sort failed");
    }
    state.counters["frames"] = kSortFrames;
}

void BM_Open(benchmark::State& state) {
    const std::wstring path = WriteManyFrames("open.seq");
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
    benchmark::RegisterBenchmark("SortByTimestamp/10000", BM_Sort)
        ->Iterations(1)
        ->Repetitions(3)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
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
    bench_support::ReportValue("SortByTimestamp of 10 000 frames",
                               reporter.Seconds("SortByTimestamp/10000"), "s");
    bench_support::ReportValue("Open of a 10 000-frame sequence through YSequence",
                               1e6 * reporter.Seconds("Open/10000"), "us");
    benchmark::Shutdown();
    return 0;
}
