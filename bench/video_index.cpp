// The index of a disk video sequence at scale: the rebuild that walks every record when a
// sequence arrives without its index, and the appended copy that every Flush and Close writes
// behind the last record, each at 10 000 and 100 000 frames. Both must take time in proportion
// to the frame count: the figures are the time per frame at 10 000 over that at 100 000
// (1.0 = linear), measured in interleaved repetitions.
//
// Files go to $TARNEL_TEST_TMP (a real disk in the build tree), else the current folder.
#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/summary.h"
#include "platform/ByteWriter.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/SequenceHeader.h"
#include "video/VideoFrameRecord.h"
#include "video/VideoIndex.h"

namespace {

constexpr std::uint32_t kCounts[] = {10'000, 100'000};
constexpr int kRepetitions = 5;

std::filesystem::path g_folder;

std::wstring PathFor(std::uint32_t frames) {
    return platform::Utf8ToWide((g_folder / ("clip" + std::to_string(frames) + ".seq")).string());
}

// Payloads of a small compressed stream (0.5 to 2.5 KB), so the walk seeks as it would.
std::size_t PayloadOf(std::uint32_t frame) {
    return 500 + frame * 7919 % 2000;
}

// A sequence of `frames` records and its index, written once for all runs.
void WriteSequence(std::uint32_t frames) {
    const std::wstring path = PathFor(frames);
    platform::File sequence;
    sequence.Open(path, platform::FileAccess::ReadWrite, platform::FileCreation::CreateAlways);
    SequenceHeader header;
    header.allocatedFrames = frames;
    std::array<std::uint8_t, seqlib::kSequenceHeaderSize> head{};
    header.Encode(head);
    sequence.WriteExactAt(head.data(), head.size(), 0);
    VideoIndex index;
    index.Create(path, false);
    std::vector<std::uint8_t> chunk;
    std::uint64_t chunkOffset = seqlib::kSequenceHeaderSize;
    std::uint64_t offset = chunkOffset;
    for (std::uint32_t frame = 1; frame <= frames; ++frame) {
        const std::size_t payload = PayloadOf(frame);
        const std::size_t at = chunk.size();
        chunk.resize(at + payload + kVideoRecordOverhead, 0x3C);
        platform::ByteWriter writer{std::span(chunk).subspan(at)};
        const auto size = static_cast<std::uint32_t>(payload + kVideoFrameHeaderSize);
        const auto gopOffset = static_cast<std::uint16_t>((frame - 1) % 30);
        VideoFrameHeader{size, static_cast<std::uint16_t>(gopOffset == 0), gopOffset}.Write(writer);
        writer.Skip(payload);
        const FrameTimestamp timestamp{static_cast<std::int32_t>(frame), 0, 0};
        timestamp.Write(writer);
        index.WriteIndexEntry(frame, {static_cast<std::int64_t>(offset), size, timestamp,
                                      gopOffset == 0 ? 1u : 0u, gopOffset});
        offset += payload + kVideoRecordOverhead;
        if (chunk.size() > (1u << 20) || frame == frames) {
            sequence.WriteExactAt(chunk.data(), chunk.size(), chunkOffset);
            chunkOffset += chunk.size();
            chunk.clear();
        }
    }
}

void BM_Rebuild(benchmark::State& state, std::uint32_t frames) {
    const std::wstring path = PathFor(frames);
    platform::File sequence;
    sequence.Open(path, platform::FileAccess::Read, platform::FileCreation::OpenExisting);
    for (auto _ : state) {
        state.PauseTiming();
        platform::DeleteFile(path + L":index");
        state.ResumeTiming();
        SequenceHeader header;
        header.allocatedFrames = frames;
        VideoIndex index;
        const auto source = index.Open(path, sequence, header, {});
        if (!source || header.allocatedFrames != frames) state.SkipWithError("rebuild failed");
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

// The header writer's work on Flush and Close: the appended copy of every entry.
void BM_Flush(benchmark::State& state, std::uint32_t frames) {
    const std::wstring path = PathFor(frames);
    platform::File sequence;
    sequence.Open(path, platform::FileAccess::ReadWrite, platform::FileCreation::OpenExisting);
    VideoIndex index;
    SequenceHeader header;
    header.allocatedFrames = frames;
    index.Open(path, sequence, header, {});
    for (auto _ : state) {
        if (!index.AppendIndexCopy(sequence, header)) state.SkipWithError("copy failed");
    }
}

std::string Name(const char* operation, std::uint32_t frames) {
    return std::string(operation) + "/" + std::to_string(frames);
}

}  // namespace

int main(int argc, char** argv) {
    const testing_support::TempDir folder(bench_support::DiskRoot());
    g_folder = folder.Path();
    for (std::uint32_t frames : kCounts) {
        WriteSequence(frames);
        using Benchmark = void (*)(benchmark::State&, std::uint32_t);
        const std::pair<const char*, Benchmark> operations[] = {{"Rebuild", BM_Rebuild},
                                                                {"Flush", BM_Flush}};
        for (const auto& [operation, function] : operations) {
            benchmark::RegisterBenchmark(Name(operation, frames).c_str(), function, frames)
                ->Repetitions(kRepetitions)
                ->ReportAggregatesOnly(true)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    bench_support::RatioReporter reporter;
    bench_support::RunBenchmarks(argc, argv, reporter, true);
    for (const char* operation : {"Rebuild", "Flush"}) {
        const double small = reporter.Seconds(Name(operation, kCounts[0])) / kCounts[0];
        const double large = reporter.Seconds(Name(operation, kCounts[1])) / kCounts[1];
        bench_support::ReportValue(std::string(operation) + " of 100 000 frames",
                                   1e3 * large * kCounts[1], "ms");
        bench_support::ReportRatio(
            std::string(operation) + ": time per frame at 10 000 / at 100 000 (1 = linear)",
            small / large, 0.8);
    }
    benchmark::Shutdown();
    return 0;
}
