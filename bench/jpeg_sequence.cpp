// JPEG sequences through the facade against the work they cannot avoid. Writing: the same
// frames coded by TurboJPEG at the same quality and subsampling (and, lossless, by the lossless
// JPEG coder called directly), each record and its timestamp written with one pwrite at growing
// offsets of a fresh file. Reading: one pread of each record and its decode by TurboJPEG (or
// the lossless JPEG decoder). 1920x1080
// frames of a natural-looking scene with sensor noise (Mono8 and BGR24 at quality 90, Mono16
// with 12 significant bits lossless), on the benchmark disk; the repetitions of the two sides
// interleave, so the machine's load falls on both. With the simulated GPU device (which encodes
// on the processor, on a thread of its own), baseline frames are written through the facade
// onto the device and its queue; each file is closed inside the timing (the queue drains) and
// counted afterwards: the frames per second, and every frame written must be in the file.
// The index at scale, on sequences of 10 000 and 100 000 small frames: rebuilt by scanning the
// records when it is missing, and its copy appended behind the records by a Flush; both must
// take time in proportion to the frame count (time per frame at 10 000 over that at 100 000).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bench/plain_record_file.h"
#include "bench/ratio_reporter.h"
#include "bench/summary.h"
#include "pixmorph/LosslessJpeg.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/Codes.h"
#include "seqlib/Sequence.h"
#include "seqlib/YImage.h"
#include "seqlib/compressed/SequencerDiskJPEG.h"
#include "tests/support/SceneFrames.h"
#include "tests/support/SimulatedGpu.h"
#include "video/GPUManager.h"
#include "video/VideoSequenceClasses.h"

namespace {

struct Frame {
    const char* name;
    std::uint32_t bitDepth;
    std::uint32_t realBitDepth;
    std::uint32_t format;
    bool lossless;
    testing_support::SceneLayout layout;
};
constexpr Frame kFrames[] = {
    {"Mono8", 8, 8, kFormatMono, false, {1920, 1080, 1, 1, 255}},
    {"BGR24", 24, 8, kFormatBgr, false, {1920, 1080, 3, 1, 255}},
    {"LosslessMono16", 16, 12, kFormatMono, true, {1920, 1080, 1, 2, 4095}},
};
constexpr int kQuality = 90;
constexpr int kScenes = 4;                    // distinct frames, taken in turn
constexpr std::uint32_t kFramesPerFile = 32;  // then the file is closed and a fresh one begun
constexpr std::uint32_t kReadFrames = 300;    // frames of the file that reads go through
constexpr int kRepetitions = 5;
constexpr std::uint32_t kIndexCounts[] = {10'000, 100'000};

std::filesystem::path g_folder;
std::int64_t g_lostFrames = 0;  // frames written onto the device that no file holds

struct Scenes {
    std::vector<CQuorinImage> images;
    explicit Scenes(const Frame& frame) : images(kScenes) {
        for (int i = 0; i < kScenes; ++i) {
            CQuorinImage& image = images[static_cast<std::size_t>(i)];
            image.Allocate(1920, 1080, frame.bitDepth, frame.realBitDepth, frame.format);
            const std::vector<std::uint8_t> pixels =
                testing_support::SceneFrame(frame.layout, static_cast<std::uint32_t>(i + 1));
            std::memcpy(image.GetImageData()->plane0, pixels.data(), pixels.size());
        }
    }
    ~Scenes() {
        for (CQuorinImage& image : images)
            image.Release(true);
    }
};

std::string Label(const char* side, const Frame& frame) {
    return std::string(side) + "/" + frame.name;
}

std::wstring SequencePath(const char* name) {
    return platform::Utf8ToWide((g_folder / name).string());
}

std::int32_t CodeOf(const Frame& frame) {
    return frame.lossless ? kCompressionLosslessJpeg : kCompressionJpeg;
}

// The plain coder: TurboJPEG as the encoder sets it up, or the lossless coder. The stream goes
// behind a 4-byte length as the sequence's records hold it; the record's length, 0 on failure.
class PlainCoder {
  public:
    explicit PlainCoder(const Frame& frame) : frame_(frame) {
        const pixmorph::LosslessJpegFrame lossless{1920, 1080, frame.realBitDepth};
        record_.resize(frame.lossless ? pixmorph::LosslessJpegBound(lossless) + 16
                                      : tjBufSize(1920, 1080, TJSAMP_420) + 16);
    }
    ~PlainCoder() {
        tjDestroy(compressor_);
        tjDestroy(decompressor_);
    }
    PlainCoder(const PlainCoder&) = delete;
    PlainCoder& operator=(const PlainCoder&) = delete;

    std::uint32_t Encode(const CQuorinImage& image) {
        const std::uint8_t* pixels = image.GetImageData()->plane0;
        unsigned long length = record_.size() - 12;
        if (frame_.lossless) {
            const pixmorph::LosslessJpegFrame lossless{1920, 1080, frame_.realBitDepth};
            length = pixmorph::EncodeLosslessJpeg(pixels, lossless, {},
                                                  std::span(record_.data() + 4, length));
        } else {
            std::uint8_t* out = record_.data() + 4;
            const bool grey = frame_.format == kFormatMono;
            if (tjCompress2(compressor_, pixels, 1920, 0, 1080, grey ? TJPF_GRAY : TJPF_BGR, &out,
                            &length, grey ? TJSAMP_GRAY : TJSAMP_420, kQuality,
                            TJFLAG_NOREALLOC) != 0) {
                length = 0;
            }
        }
        if (length == 0) return 0;
        const auto recordLength = static_cast<std::uint32_t>(length + 4);
        std::memcpy(record_.data(), &recordLength, 4);
        return recordLength;
    }

    bool Decode(const std::uint8_t* record, std::uint32_t length, std::uint8_t* pixels,
                std::size_t capacity) {
        if (frame_.lossless) {
            return pixmorph::DecodeLosslessJpeg(std::span(record + 4, length - 4), pixels,
                                                capacity);
        }
        const bool grey = frame_.format == kFormatMono;
        return tjDecompress2(decompressor_, record + 4, length - 4, pixels, 1920, 0, 1080,
                             grey ? TJPF_GRAY : TJPF_BGR, 0) == 0;
    }

    std::vector<std::uint8_t>& Record() { return record_; }

  private:
    Frame frame_;
    tjhandle compressor_ = tjInitCompress();
    tjhandle decompressor_ = tjInitDecompress();
    std::vector<std::uint8_t> record_;
};

void BM_FacadeWrite(benchmark::State& state, Frame frame) {
    const Scenes scenes(frame);
    const std::wstring path = SequencePath("facade.seq");
    YSequence sequence;
    std::uint32_t written = 0;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        if (written % kFramesPerFile == 0) {
            state.PauseTiming();
            sequence.Close();
            sequence.Create(path.c_str(), CodeOf(frame), 0, kQuality, false);
            state.ResumeTiming();
        }
        YImage image(const_cast<CQuorinImage*>(&scenes.images[written % kScenes]));
        if (!sequence.Write(image)) state.SkipWithError("write failed");
        bytes += image.GetImageSize();
        ++written;
    }
    state.SetBytesProcessed(bytes);
    sequence.Close();
}

void BM_EncodeAndPwrite(benchmark::State& state, Frame frame) {
    const Scenes scenes(frame);
    PlainCoder coder(frame);
    bench_support::PlainRecordFile file((g_folder / "plain.bin").string(), kFramesPerFile);
    std::uint32_t written = 0;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const CQuorinImage& image = scenes.images[written++ % kScenes];
        const std::uint32_t length = coder.Encode(image);  // may grow the record buffer
        if (!file.Write(state, coder.Record().data(), length, image.GetImageData()->timestamp)) {
            state.SkipWithError("write failed");
        }
        bytes += image.GetImageInfo()->imageSize;
    }
    state.SetBytesProcessed(bytes);
}

// The file that the reads go through: kReadFrames frames through the facade.
void WriteReadFile(const Frame& frame, const std::wstring& path) {
    Scenes scenes(frame);
    YSequence sequence;
    sequence.Create(path.c_str(), CodeOf(frame), 0, kQuality, false);
    for (std::uint32_t n = 0; n < kReadFrames; ++n) {
        YImage image(&scenes.images[n % kScenes]);
        sequence.Write(image);
    }
    sequence.Close();
}

void BM_FacadeRead(benchmark::State& state, Frame frame) {
    const std::wstring path = SequencePath(frame.name);
    YSequence sequence;
    if (!sequence.Open(path.c_str())) {
        state.SkipWithError("open failed");
        return;
    }
    CQuorinImage read;
    YImage image(&read);
    std::uint32_t n = 0;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        if (!sequence.ReadFrame(image, n % kReadFrames + 1)) state.SkipWithError("read failed");
        bytes += read.GetImageInfo()->imageSize;
        ++n;
    }
    state.SetBytesProcessed(bytes);
    read.Release(true);
}

// One pread of each record, whose place the index gives, and its decode.
void BM_PreadAndDecode(benchmark::State& state, Frame frame) {
    const std::string path = (g_folder / frame.name).string();
    std::ifstream indexFile(path + ".idx", std::ios::binary);
    std::vector<std::uint8_t> index((std::istreambuf_iterator<char>(indexFile)),
                                    std::istreambuf_iterator<char>());
    const int fd = ::open(path.c_str(), O_RDONLY);
    PlainCoder coder(frame);
    std::vector<std::uint8_t> pixels(std::size_t{1920} * 1080 * frame.bitDepth / 8);
    std::uint32_t n = 0;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const std::size_t entry = std::size_t{n % kReadFrames} * 24;
        std::uint64_t offset = 0;
        std::uint32_t size = 0;
        std::memcpy(&offset, &index[entry], 8);
        std::memcpy(&size, &index[entry + 8], 4);
        if (::pread(fd, coder.Record().data(), size + 8, static_cast<off_t>(offset)) !=
                static_cast<ssize_t>(size + 8) ||
            !coder.Decode(coder.Record().data(), size, pixels.data(), pixels.size())) {
            state.SkipWithError("read failed");
        }
        bytes += static_cast<std::int64_t>(pixels.size());
        ++n;
    }
    state.SetBytesProcessed(bytes);
    ::close(fd);
}

// A sequence of `frames` small frames (32 x 32 grey), its index in "%s.idx", with the index
// copied behind the records when `appendCopy`.
std::wstring IndexPath(std::uint32_t frames, bool appendCopy) {
    return SequencePath(((appendCopy ? "appended" : "scanned") + std::to_string(frames)).c_str());
}

void WriteSmallSequence(std::uint32_t frames, bool appendCopy) {
    CQuorinSequencerDiskJPEG sequence;
    sequence.Create(IndexPath(frames, appendCopy), true, kQuality, false, appendCopy);
    CQuorinImage image;
    image.Allocate(32, 32, 8, 8, kFormatMono);
    for (std::uint32_t frame = 1; frame <= frames; ++frame) {
        std::memset(image.GetImageData()->plane0, static_cast<int>(frame % 251), 32 * 32);
        image.SetTimestamp(static_cast<std::int32_t>(frame), 0, 0);
        sequence.WriteFrame(&image);
    }
    sequence.Close();
    image.Release(true);
}

// Open without the index: every record is walked to make it again.
void BM_IndexRebuild(benchmark::State& state, std::uint32_t frames) {
    const std::wstring path = IndexPath(frames, false);
    CQuorinSequencerDiskJPEG sequence;
    for (auto _ : state) {
        state.PauseTiming();
        platform::DeleteFile(path + L".idx");
        state.ResumeTiming();
        bool readOnly = false;
        if (!sequence.Open(path, true, true, &readOnly, false) ||
            sequence.GetFrameCount() != frames) {
            state.SkipWithError("rebuild failed");
            break;
        }
        state.PauseTiming();
        sequence.Close();
        state.ResumeTiming();
    }
}

// Flush of an open sequence: its header and the appended copy of every entry.
void BM_AppendedCopy(benchmark::State& state, std::uint32_t frames) {
    CQuorinSequencerDiskJPEG sequence;
    bool readOnly = false;
    if (!sequence.Open(IndexPath(frames, true), false, true, &readOnly, true)) {
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state)
        sequence.Flush();
}

std::string IndexLabel(const char* operation, std::uint32_t frames) {
    return std::string(operation) + "/" + std::to_string(frames);
}

// The frames the file holds.
std::uint32_t FramesIn(const std::wstring& path) {
    YSequence sequence;
    return sequence.Open(path.c_str()) ? sequence.GetFrameCount() : 0;
}

void BM_GpuFacadeWrite(benchmark::State& state, Frame frame) {
    const Scenes scenes(frame);
    const std::wstring path = SequencePath("gpu.seq");
    YSequence sequence;
    sequence.SetGpuDevice(2, 0);
    sequence.SetJpegEncodingMode(1);
    std::uint32_t written = 0;
    std::uint32_t inFile = 0;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        if (inFile == kFramesPerFile) {
            sequence.Close();  // the queue's worker stores what the device still encodes
            state.PauseTiming();
            g_lostFrames += inFile - FramesIn(path);
            inFile = 0;
            state.ResumeTiming();
        }
        if (inFile == 0) {
            state.PauseTiming();
            sequence.Create(path.c_str(), CodeOf(frame), 0, kQuality, false);
            state.ResumeTiming();
        }
        YImage image(const_cast<CQuorinImage*>(&scenes.images[written % kScenes]));
        if (!sequence.Write(image)) {
            state.SkipWithError("write failed");
            break;
        }
        bytes += image.GetImageSize();
        ++written;
        ++inFile;
    }
    sequence.Close();
    g_lostFrames += inFile - FramesIn(path);
    state.SetBytesProcessed(bytes);
}

void Register(const std::string& name, void (*function)(benchmark::State&, Frame),
              const Frame& frame) {
    benchmark::RegisterBenchmark(name.c_str(), function, frame)
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true)
        ->MinTime(0.2)
        ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
    const testing_support::TempRegistry registry;  // the settings store, away from the user's
    const testing_support::TempDir folder(bench_support::DiskRoot());
    g_folder = folder.Path();
    // The program's device manager lists the simulated device; the JPEG sequencers reach it.
    const jpeg_test::SimulatedGpuBackend gpu;
    theGPUManager.EnumerateDevices();
    RegisterVideoSequenceClasses();
    for (const Frame& frame : kFrames) {
        WriteReadFile(frame, SequencePath(frame.name));
        Register(Label("FacadeWrite", frame), &BM_FacadeWrite, frame);
        Register(Label("EncodeAndPwrite", frame), &BM_EncodeAndPwrite, frame);
        Register(Label("FacadeRead", frame), &BM_FacadeRead, frame);
        Register(Label("PreadAndDecode", frame), &BM_PreadAndDecode, frame);
        if (frame.lossless) continue;  // the device codes baseline frames only
        Register(Label("GpuFacadeWrite", frame), &BM_GpuFacadeWrite, frame);
    }
    using IndexBenchmark = void (*)(benchmark::State&, std::uint32_t);
    const std::pair<const char*, IndexBenchmark> indexOperations[] = {
        {"IndexRebuild", BM_IndexRebuild}, {"AppendedCopy", BM_AppendedCopy}};
    for (const std::uint32_t frames : kIndexCounts) {
        WriteSmallSequence(frames, false);
        WriteSmallSequence(frames, true);
        for (const auto& [operation, function] : indexOperations) {
            benchmark::RegisterBenchmark(IndexLabel(operation, frames).c_str(), function, frames)
                ->Repetitions(kRepetitions)
                ->ReportAggregatesOnly(true)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    bench_support::RatioReporter reporter;
    bench_support::RunBenchmarks(argc, argv, reporter, true);
    for (const Frame& frame : kFrames) {
        bench_support::ReportRatio(
            Label("FacadeWrite", frame) + ": frames per second / encode + pwrite's",
            reporter.Bandwidth(Label("FacadeWrite", frame)) /
                reporter.Bandwidth(Label("EncodeAndPwrite", frame)),
            0.9);
        bench_support::ReportRatio(
            Label("FacadeRead", frame) + ": frames per second / pread + decode's",
            reporter.Bandwidth(Label("FacadeRead", frame)) /
                reporter.Bandwidth(Label("PreadAndDecode", frame)),
            0.9);
        if (frame.lossless) continue;
        const std::string gpu = Label("GpuFacadeWrite", frame);
        bench_support::ReportValue(gpu + ": frames per second", 1 / reporter.Seconds(gpu),
                                   "frames/s");
        bench_support::ReportRatio(
            gpu + ": frames per second / encode + pwrite's",
            reporter.Bandwidth(gpu) / reporter.Bandwidth(Label("EncodeAndPwrite", frame)));
    }
    for (const auto& [operation, function] : indexOperations) {
        const double small =
            reporter.Seconds(IndexLabel(operation, kIndexCounts[0])) / kIndexCounts[0];
        const double large =
            reporter.Seconds(IndexLabel(operation, kIndexCounts[1])) / kIndexCounts[1];
        bench_support::ReportValue(std::string(operation) + " of 100 000 frames",
                                   1e3 * large * kIndexCounts[1], "ms");
        bench_support::ReportRatio(
            std::string(operation) + ": time per frame at 10 000 / at 100 000 (1 = linear)",
            small / large, 0.8);
    }
    bench_support::ReportValue("GpuFacadeWrite: frames written and not in their file",
                               static_cast<double>(g_lostFrames), "frames");
    reporter.ReportSpreads();
    bench_support::ReportLoad();
    theGPUManager.UnInitialize();
    benchmark::Shutdown();
    return 0;
}
