// The H.264, HEVC and MPEG-4 sequencers on disk, one row each, against libavcodec called
// directly with the same settings, in the same run, on 1920x1088 frames of a moving
// natural-looking scene:
//   - writing: 300 BGR frames through WriteFrame (conversion, encoding, one write per record)
//     against libswscale's conversion, libavcodec's encoding and a pwrite of each packet, frame
//     by frame in turns; the ratio is the direct time over ours (target: at least 0.9);
//   - random access: reading the last frame of a GOP of 30 after a jump (decoded from the GOP
//     start) against decoding the GOP's 30 packets directly (target: within 10 %, ratio 0.9);
//   - playback: reading the frames in order against decoding them in order directly (target:
//     at least 0.9 of the direct rate).
// Every row runs three times, the repetitions of all rows in turns; the figures are medians.
// Files go to $TARNEL_TEST_TMP (a real disk in the build tree), else the current folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/summary.h"
#include "bench/video_direct.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "seqlib/Image.h"
#include "video/SequencerDiskH264.h"
#include "video/SequencerHEVC.h"
#include "video/SequencerMPEG4.h"

namespace {

using namespace video_bench;

constexpr int kWrittenFrames = 300;
constexpr std::uint32_t kReadFrames = 60;  // two GOPs of 30

std::filesystem::path g_folder;

std::wstring Path(const std::string& name) {
    return platform::Utf8ToWide((g_folder / name).string());
}

const char* const kNames[] = {"H264", "HEVC", "MPEG4"};

std::string Name(Kind kind) {
    return kNames[int(kind)];
}

// The disk class of the codec.
std::unique_ptr<VideoDiskSequencer> MakeSequencer(Kind kind) {
    switch (kind) {
        case Kind::kHevc:
            return std::make_unique<CQuorinSequenceDiskHEVC>();
        case Kind::kMpeg4:
            return std::make_unique<CQuorinSequencerDiskMPEG4>();
        case Kind::kH264:
            break;
    }
    return std::make_unique<CQuorinSequencerDiskH264>();
}

// The direct side of a write: BGR to planar YUV through libswscale, libavcodec, pwrite.
struct DirectWriter {
    Direct codec;
    SwsContext* toYuv = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGR24, kWidth, kHeight,
                                       AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    Yuv420 planes;
    platform::File file;
    std::uint64_t offset = 1024;

    ~DirectWriter() { sws_freeContext(toYuv); }
    bool Write(const Yuv420& frame) {
        const std::uint8_t* source[4] = {frame.bgr.data()};
        const int sourcePitch[4] = {kWidth * 3};
        std::uint8_t* target[4] = {planes.y.data(), planes.u.data(), planes.v.data()};
        const int targetPitch[4] = {kWidth, kWidth / 2, kWidth / 2};
        sws_scale(toYuv, source, sourcePitch, 0, kHeight, target, targetPitch);
        const std::size_t bytes = codec.Encode(planes);
        if (bytes == 0 || !file.WriteExactAt(codec.packet->data, bytes, offset)) return false;
        offset += bytes + 16;
        return true;
    }
};

void Writing(benchmark::State& state, Kind kind) {
    SceneImages scene;
    double oursSeconds = 0, directSeconds = 0;
    for (auto _ : state) {
        const std::unique_ptr<VideoDiskSequencer> ours = MakeSequencer(kind);
        DirectWriter direct;
        if (!ours->Create(Path("ours.seq"), kGop, kRate, false, 1, -1, false) ||
            !direct.codec.OpenEncoder(kind) ||
            !direct.file.Open(Path("direct.video"), platform::FileAccess::ReadWrite,
                              platform::FileCreation::CreateAlways)) {
            state.SkipWithError("cannot set up");
            return;
        }
        double iteration = 0;
        for (int n = 0; n < kWrittenFrames; ++n) {
            const double o = Alternate(
                n, [&] { return ours->WriteFrame(&scene.images[n % kSceneFrames]); },
                [&] { return direct.Write(Scene()[n % kSceneFrames]); }, directSeconds);
            if (o < 0) state.SkipWithError("writing failed");
            iteration += std::max(o, 0.0);
        }
        oursSeconds += iteration;
        state.SetIterationTime(iteration);
    }
    state.counters["fps"] = kWrittenFrames * static_cast<double>(state.iterations()) / oursSeconds;
    state.counters["ratio"] = directSeconds / oursSeconds;
}

// The sequence the reads use, written once, and its packets as an independent walk of the
// records finds them.
struct ReadFixture {
    std::wstring path;
    std::vector<std::vector<std::uint8_t>> packets;
    bool ok = false;
    explicit ReadFixture(Kind kind) : path(Path("read-" + Name(kind) + ".seq")) {
        SceneImages scene;
        {
            const std::unique_ptr<VideoDiskSequencer> writer = MakeSequencer(kind);
            if (!writer->Create(path, kGop, kRate, false, 1, -1, false)) return;
            for (std::uint32_t n = 0; n < kReadFrames; ++n)
                if (!writer->WriteFrame(&scene.images[n % kSceneFrames])) return;
        }
        platform::File file;
        if (!file.Open(path, platform::FileAccess::Read, platform::FileCreation::OpenExisting)) {
            return;
        }
        std::uint64_t at = 1024;
        for (std::uint32_t n = 0; n < kReadFrames; ++n) {
            std::uint32_t size = 0;
            if (!file.ReadExactAt(&size, 4, at) || size < 8) return;
            std::vector<std::uint8_t> payload(size - 8);
            if (!file.ReadExactAt(payload.data(), payload.size(), at + 8)) return;
            packets.push_back(std::move(payload));
            at += size + 8;
        }
        ok = true;
    }
};

const ReadFixture& Fixture(Kind kind) {
    static std::array<std::unique_ptr<ReadFixture>, std::size(kNames)> fixtures;
    std::unique_ptr<ReadFixture>& fixture = fixtures[int(kind)];
    if (!fixture) fixture = std::make_unique<ReadFixture>(kind);
    return *fixture;
}

// Decodes packets first .. last (0-based) of the codec's sequence directly, the decoder started
// afresh.
bool DecodeDirectly(Kind kind, Direct& direct, std::uint32_t first, std::uint32_t last,
                    std::vector<std::uint8_t>& bgr) {
    avcodec_flush_buffers(direct.context);
    for (std::uint32_t n = first; n <= last; ++n) {
        const std::vector<std::uint8_t>& packet = Fixture(kind).packets[n];
        if (!direct.Decode(packet.data(), packet.size(), bgr.data())) return false;
    }
    return true;
}

// `ours` reads through the sequencer, the direct side decodes the same frames.
template <class Ours, class Theirs>
void Reading(benchmark::State& state, Kind kind, Ours ours, Theirs theirs, double frames) {
    if (!Fixture(kind).ok) {
        state.SkipWithError("the sequence cannot be written");
        return;
    }
    const std::unique_ptr<VideoDiskSequencer> reader = MakeSequencer(kind);
    bool readOnly = true;
    Direct direct;
    if (!reader->Open(Fixture(kind).path, false, false, readOnly, false) ||
        !direct.OpenDecoder(kind)) {
        state.SkipWithError("cannot set up");
        return;
    }
    CQuorinImage image;
    std::vector<std::uint8_t> bgr(kLuma * 3);
    double oursSeconds = 0, directSeconds = 0;
    int n = 0;
    for (auto _ : state) {
        const double o = Alternate(
            n++, [&] { return ours(*reader, image); }, [&] { return theirs(direct, bgr); },
            directSeconds);
        if (o < 0) state.SkipWithError("reading failed");
        oursSeconds += std::max(o, 0.0);
        state.SetIterationTime(std::max(o, 0.0));
    }
    image.Release(true);
    state.counters["per second"] = frames * static_cast<double>(state.iterations()) / oursSeconds;
    state.counters["ratio"] = directSeconds / oursSeconds;
}

void RandomAccess(benchmark::State& state, Kind kind) {
    Reading(
        state, kind,
        [last = std::uint32_t{kReadFrames}](VideoDiskSequencer& reader,
                                            CQuorinImage& image) mutable {
            // The last frames of the two GOPs in turn: each read is a jump, decoded from its
            // GOP's start.
            last = last == kReadFrames ? kGop : kReadFrames;
            return reader.ReadFrame(&image, last);
        },
        [kind](Direct& direct, std::vector<std::uint8_t>& bgr) {
            return DecodeDirectly(kind, direct, 0, kGop - 1, bgr);
        },
        1);
}

void Playback(benchmark::State& state, Kind kind) {
    Reading(
        state, kind,
        [](VideoDiskSequencer& reader, CQuorinImage& image) {
            for (std::uint32_t n = 1; n <= kReadFrames; ++n)
                if (!reader.ReadFrame(&image, n)) return false;
            return true;
        },
        [kind](Direct& direct, std::vector<std::uint8_t>& bgr) {
            return DecodeDirectly(kind, direct, 0, kReadFrames - 1, bgr);
        },
        kReadFrames);
}

void Register(Kind kind) {
    const std::string name = Name(kind);
    benchmark::RegisterBenchmark(("Writing/" + name).c_str(), Writing, kind)
        ->UseManualTime()
        ->Unit(benchmark::kSecond)
        ->Iterations(1)
        ->Repetitions(3);
    benchmark::RegisterBenchmark(("RandomAccess/" + name).c_str(), RandomAccess, kind)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0)
        ->Repetitions(3);
    benchmark::RegisterBenchmark(("Playback/" + name).c_str(), Playback, kind)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0)
        ->Repetitions(3);
}

// The figures of one codec's rows.
void Report(const bench_support::RatioReporter& reporter, Kind kind, const char* label) {
    const std::string name = Name(kind);
    const std::string codec = label;
    bench_support::ReportValue(codec + " write of 300 1920x1088 frames: frames per second",
                               reporter.Counter("Writing/" + name, "fps"), "frames/s");
    bench_support::ReportRatio(codec + " write: libavcodec + pwrite time / ours",
                               reporter.Counter("Writing/" + name, "ratio"), 0.9);
    bench_support::ReportRatio(codec + " last frame of a GOP of 30: direct GOP decode time / ours",
                               reporter.Counter("RandomAccess/" + name, "ratio"), 0.9);
    bench_support::ReportValue(codec + " sequential playback: frames per second",
                               reporter.Counter("Playback/" + name, "per second"), "frames/s");
    bench_support::ReportRatio(codec + " sequential playback: direct decode time / ours",
                               reporter.Counter("Playback/" + name, "ratio"), 0.9);
}

}  // namespace

int main(int argc, char** argv) {
    g_folder = bench_support::DiskRoot() / ("video-sequence-" + std::to_string(::getpid()));
    std::filesystem::create_directories(g_folder);
    const std::pair<Kind, const char*> codecs[] = {
        {Kind::kH264, "H.264"}, {Kind::kHevc, "HEVC"}, {Kind::kMpeg4, "MPEG-4"}};
    for (const auto& [kind, label] : codecs)
        Register(kind);
    bench_support::RatioReporter reporter;
    bench_support::RunBenchmarks(argc, argv, reporter, true);
    for (const auto& [kind, label] : codecs)
        Report(reporter, kind, label);
    reporter.ReportSpreads();
    bench_support::ReportLoad();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
    return 0;
}
