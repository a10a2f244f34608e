// Writing lossless sequences through the facade against the work it cannot avoid: coding the
// same frames with the same coder and writing each block and its timestamp with one pwrite, at
// growing offsets of a fresh file. 1920x1080 frames of a natural-looking scene with sensor noise
// (Mono8, Mono16 with 12 significant bits, BGR24), every code, sustained over fresh files on
// the benchmark disk; the repetitions of the two sides interleave, so the machine's load falls
// on both.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "bench/plain_record_file.h"
#include "bench/ratio_reporter.h"
#include "bench/summary.h"
#include "platform/Text.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/Codes.h"
#include "seqlib/Sequence.h"
#include "seqlib/YImage.h"
#include "seqlib/compressed/LosslessCodecs.h"
#include "tests/support/SceneFrames.h"

namespace {

struct Frame {
    const char* name;
    std::uint32_t bitDepth;
    std::uint32_t realBitDepth;
    std::uint32_t format;
    testing_support::SceneLayout layout;
};
constexpr Frame kFrames[] = {
    {"Mono8", 8, 8, kFormatMono, {1920, 1080, 1, 1, 255}},
    {"Mono16", 16, 12, kFormatMono, {1920, 1080, 1, 2, 4095}},
    {"BGR24", 24, 8, kFormatBgr, {1920, 1080, 3, 1, 255}},
};
struct Code {
    const char* name;
    std::int32_t code;
};
constexpr Code kCodes[] = {{"RLE", kCompressionRle},
                           {"Huffman", kCompressionHuffman},
                           {"LZ", kCompressionLz},
                           {"RLEFast", kCompressionRleFast},
                           {"HuffmanFast", kCompressionHuffmanFast},
                           {"LZFast", kCompressionLzFast}};
constexpr int kScenes = 4;                    // distinct frames, taken in turn
constexpr std::uint32_t kFramesPerFile = 32;  // then the file is closed and a fresh one begun
constexpr int kRepetitions = 5;

std::filesystem::path g_folder;

struct Scenes {
    std::vector<CQuorinImage> images;
    explicit Scenes(const Frame& frame) : images(kScenes) {
        for (int i = 0; i < kScenes; ++i) {
            CQuorinImage& image = images[static_cast<std::size_t>(i)];
            const ImageInfo info{1920,
                                 1080,
                                 frame.bitDepth,
                                 frame.realBitDepth,
                                 1920 * 1080 * frame.bitDepth / 8,
                                 frame.format};
            image.Allocate(info.width, info.height, info.bitDepth, info.realBitDepth,
                           info.imageFormat);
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

std::string Label(const char* side, const Code& code, const Frame& frame) {
    return std::string(side) + "/" + code.name + "/" + frame.name;
}

void BM_FacadeWrite(benchmark::State& state, Code code, Frame frame) {
    const Scenes scenes(frame);
    const std::wstring path = platform::Utf8ToWide((g_folder / "facade.seq").string());
    YSequence sequence;
    std::uint32_t written = 0;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        if (written % kFramesPerFile == 0) {
            state.PauseTiming();
            sequence.Close();
            sequence.Create(path.c_str(), code.code, 0, 0, false);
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

// The same coder called directly, and one pwrite of the block and its timestamp per frame.
void BM_EncodeAndPwrite(benchmark::State& state, Code code, Frame frame) {
    const Scenes scenes(frame);
    seqlib::LosslessCodecs coder;
    const std::uint32_t imageSize = scenes.images[0].GetImageInfo()->imageSize;
    std::vector<std::uint8_t> record(coder.Setup(code.code, imageSize) + 8);
    bench_support::PlainRecordFile file((g_folder / "plain.bin").string(), kFramesPerFile);
    std::uint32_t written = 0;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const CQuorinImage& image = scenes.images[written++ % kScenes];
        const std::uint32_t length =
            coder.Encode(image.GetImageData()->plane0, record.data(), record.size() - 8);
        if (!file.Write(state, record.data(), length, image.GetImageData()->timestamp)) {
            state.SkipWithError("write failed");
        }
        bytes += imageSize;
    }
    state.SetBytesProcessed(bytes);
}

}  // namespace

int main(int argc, char** argv) {
    const testing_support::TempRegistry registry;  // the settings store, away from the user's
    const testing_support::TempDir folder(bench_support::DiskRoot());
    g_folder = folder.Path();
    for (const Frame& frame : kFrames) {
        for (const Code& code : kCodes) {
            for (const auto& [side, function] :
                 {std::pair{"FacadeWrite", &BM_FacadeWrite},
                  std::pair{"EncodeAndPwrite", &BM_EncodeAndPwrite}}) {
                benchmark::RegisterBenchmark(Label(side, code, frame).c_str(), function, code,
                                             frame)
                    ->Repetitions(kRepetitions)
                    ->ReportAggregatesOnly(true)
                    ->MinTime(0.2)
                    ->UseRealTime();
            }
        }
    }
    bench_support::RatioReporter reporter;
    const double loadBefore = bench_support::LoadAverage();
    bench_support::RunBenchmarks(argc, argv, reporter, true);
    for (const Frame& frame : kFrames) {
        for (const Code& code : kCodes) {
            bench_support::ReportRatio(
                Label("FacadeWrite", code, frame) + ": bandwidth / encode + pwrite's",
                reporter.Bandwidth(Label("FacadeWrite", code, frame)) /
                    reporter.Bandwidth(Label("EncodeAndPwrite", code, frame)),
                0.9);
        }
    }
    // One figure over all of them, which the machine's load moves less than any one.
    double logSum = 0;
    for (const Frame& frame : kFrames) {
        for (const Code& code : kCodes) {
            logSum += std::log(reporter.Bandwidth(Label("FacadeWrite", code, frame)) /
                               reporter.Bandwidth(Label("EncodeAndPwrite", code, frame)));
        }
    }
    bench_support::ReportRatio("FacadeWrite, all codes and frames: geometric mean of the ratios",
                               std::exp(logSum / (std::size(kFrames) * std::size(kCodes))), 0.9);
    bench_support::ReportValue("load average (1 min) before the runs", loadBefore, "");
    bench_support::ReportValue("load average (1 min) after the runs", bench_support::LoadAverage(),
                               "");
    benchmark::Shutdown();
    return 0;
}
