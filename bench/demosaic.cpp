// Demosaicing of Bayer frames of one pixel count at widths 2048, 4096 and 8192 (8-bit, and
// 16-bit with 12 significant bits at 4096) to BGR, against OpenCV's bilinear cvtColor of the
// same frame in the same run (when OpenCV is found at configure time): on one thread each, and
// with the shared pool's threads against OpenCV on as many. The frames are a generated
// natural-looking scene (sky, clouds, hills, trees, stones with fractal textures) with camera
// sensor noise, mosaicked. Repetitions are interleaved; after the runs it prints OpenCV's time
// over ours (target: at least 1.0), the spread of every benchmark, the load, and the quality of
// every method as PSNR against the noise-free scene.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/summary.h"
#include "pixmorph/IppBayerConvertor.h"
#include "platform/ThreadPool.h"
#include "tests/support/BayerImages.h"

#ifdef TARNEL_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Every frame has this many pixels, whatever its width: 2048 x 3072.
constexpr std::uint32_t kPixels = 2048 * 3072;
constexpr std::uint32_t kWidths[] = {2048, 4096, 8192};
constexpr std::uint32_t kDeepWidth = 4096;
constexpr int kRepetitions = 9;
// RG-GB, which OpenCV names after the second row's second and third samples: BG.
constexpr int kPattern = BAYER_RGGB;

struct Frame {
    std::uint32_t width;
    std::uint32_t height;
    unsigned bits;                   // 8: 8-bit samples; 12: 16-bit samples
    std::vector<std::uint16_t> raw;  // 2-byte aligned mosaic

    Frame(std::uint32_t frameWidth, unsigned significantBits)
        : width(frameWidth), height(kPixels / frameWidth), bits(significantBits) {
        const auto scene = bayer_test::NaturalScene(width, height, bits);
        const auto bytes = bayer_test::Mosaic(scene, kPattern, bits > 8 ? 2 : 1);
        raw.resize((bytes.size() + 1) / 2);
        std::memcpy(raw.data(), bytes.data(), bytes.size());
    }
    const std::uint8_t* Bytes() const { return reinterpret_cast<const std::uint8_t*>(raw.data()); }
    std::uint32_t Depth() const { return bits > 8 ? 16 : 8; }
};

const Frame& FrameOf(std::uint32_t width, unsigned bits) {
    static std::map<std::pair<std::uint32_t, unsigned>, std::unique_ptr<Frame>> frames;
    auto& frame = frames[{width, bits}];
    if (!frame) frame = std::make_unique<Frame>(width, bits);
    return *frame;
}

// The noise-free scene at 8 bits, the scale every PSNR is taken at.
const bayer_test::ColourImage& Reference8(std::uint32_t width, unsigned bits) {
    static std::map<std::pair<std::uint32_t, unsigned>, bayer_test::ColourImage> references;
    const auto found = references.find({width, bits});
    if (found != references.end()) return found->second;
    bayer_test::ColourImage image = bayer_test::NaturalScene(width, kPixels / width, bits, false);
    for (auto* channel : {&image.red, &image.green, &image.blue}) {
        for (auto& v : *channel)
            v = static_cast<std::uint16_t>(v >> (bits - 8));
    }
    return references.emplace(std::make_pair(width, bits), std::move(image)).first->second;
}

std::map<std::string, double> g_psnr;

std::string NameOf(const char* method, std::uint32_t width, unsigned bits, bool threads) {
    return std::string(method) + "/" + (bits == 8 ? "8bit" : "16bit") + "/" +
           std::to_string(width) + (threads ? "/threads" : "/1thread");
}

// Our demosaic into BGR24 (or BGR48 when `deep`), algorithm 0 or 1.
void BM_Pixmorph(benchmark::State& state, std::string name, std::uint32_t width, unsigned bits,
                 BAYER_ALG algorithm, bool deep, bool threads) {
    const Frame& frame = FrameOf(width, bits);
    CIppBayerConvertor convertor;
    convertor.SetBayerPattern(static_cast<BAYERPATTERN>(kPattern));
    convertor.SetBayerAlg(algorithm);
    eIMAGEFORMAT format = FORMAT_BGR;
    std::uint32_t w = 0, h = 0, depth = deep ? 48 : 24, real = 8;
    if (!convertor.DecideOutputImageFormat(FORMAT_MONO_BAYER, frame.width, frame.height,
                                           frame.Depth(), bits, format, w, h, depth, real)) {
        state.SkipWithError("refused");
        return;
    }
    std::vector<std::uint16_t> out(std::size_t{w} * h * depth / 16);
    auto* pixels = reinterpret_cast<std::uint8_t*>(out.data());
    platform::SetPixelThreadLimit(threads ? 0 : 1);
    for (auto _ : state) {
        if (!convertor.RawConvert(frame.Bytes(), FORMAT_MONO_BAYER, frame.width, frame.height,
                                  frame.Depth(), bits, format, w, h, depth, real, pixels)) {
            state.SkipWithError("RawConvert failed");
            return;
        }
        benchmark::DoNotOptimize(pixels);
        benchmark::ClobberMemory();
    }
    platform::SetPixelThreadLimit(0);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kPixels);
    if (!deep && width == kDeepWidth && !threads) {
        g_psnr[name] = bayer_test::Psnr(Reference8(width, bits), {pixels, 3, 1});
    }
}

#ifdef TARNEL_HAVE_OPENCV
void BM_OpenCV(benchmark::State& state, std::string name, std::uint32_t width, unsigned bits,
               int code, bool threads) {
    const Frame& frame = FrameOf(width, bits);
    const cv::Mat raw(static_cast<int>(frame.height), static_cast<int>(frame.width),
                      bits > 8 ? CV_16UC1 : CV_8UC1, const_cast<std::uint8_t*>(frame.Bytes()));
    cv::setNumThreads(threads ? static_cast<int>(platform::PixelThreads()) : 1);
    cv::Mat bgr;
    cv::cvtColor(raw, bgr, code);  // allocates the output once, outside the timing
    for (auto _ : state) {
        cv::cvtColor(raw, bgr, code);
        benchmark::DoNotOptimize(bgr.data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kPixels);
    if (width == kDeepWidth && !threads) {
        cv::Mat bgr8 = bgr;
        if (bits > 8) bgr.convertTo(bgr8, CV_8U, 1.0 / 16);
        g_psnr[name] = bayer_test::Psnr(Reference8(width, bits), {bgr8.data, 3, 1});
    }
}
#endif

void Register() {
    const auto add = [](const std::string& name, auto function, auto... arguments) {
        benchmark::RegisterBenchmark(name.c_str(), function, name, arguments...)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(kRepetitions)
            ->ReportAggregatesOnly(true);
    };
    const auto addWidth = [&](std::uint32_t width, unsigned bits) {
        for (const bool threads : {false, true}) {
            add(NameOf("Pixmorph", width, bits, threads), BM_Pixmorph, width, bits,
                BAYER_ALG_GRADIENT_CORRECTED, false, threads);
#ifdef TARNEL_HAVE_OPENCV
            add(NameOf("OpenCVBilinear", width, bits, threads), BM_OpenCV, width, bits,
                int{cv::COLOR_BayerBG2BGR}, threads);
#endif
        }
    };
    for (const std::uint32_t width : kWidths)
        addWidth(width, 8);
    addWidth(kDeepWidth, 12);
    // Quality and the other outputs, on one thread at 4096.
    for (const unsigned bits : {8u, 12u}) {
        add(NameOf("PixmorphBilinear", kDeepWidth, bits, false), BM_Pixmorph, kDeepWidth, bits,
            BAYER_ALG_BILINEAR, false, false);
        if (bits > 8) {
            add(NameOf("Pixmorph48", kDeepWidth, bits, false), BM_Pixmorph, kDeepWidth, bits,
                BAYER_ALG_GRADIENT_CORRECTED, true, false);
        }
#ifdef TARNEL_HAVE_OPENCV
        add(NameOf("OpenCVEdgeAware", kDeepWidth, bits, false), BM_OpenCV, kDeepWidth, bits,
            int{cv::COLOR_BayerBG2BGR_EA}, false);
#endif
    }
}

void ReportAgainstOpenCV(const bench_support::RatioReporter& reporter, std::uint32_t width,
                         unsigned bits, bool threads) {
    const std::string ours = NameOf("Pixmorph", width, bits, threads);
    bench_support::ReportRatio(
        ours + ": OpenCV bilinear's time / ours",
        reporter.Seconds(NameOf("OpenCVBilinear", width, bits, threads)) / reporter.Seconds(ours),
        1.0);
}

}  // namespace

int main(int argc, char** argv) {
    Register();
    bench_support::RatioReporter reporter;
    bench_support::RunBenchmarks(argc, argv, reporter, true);
    for (const bool threads : {false, true}) {
        for (const std::uint32_t width : kWidths)
            ReportAgainstOpenCV(reporter, width, 8, threads);
        ReportAgainstOpenCV(reporter, kDeepWidth, 12, threads);
    }
    bench_support::ReportValue("threads of the pool (and of OpenCV's threaded runs)",
                               platform::PixelThreads(), "");
    // Quality, 16-bit frames compared at 8 bits.
    for (const auto& [name, psnr] : g_psnr)
        bench_support::ReportValue(name + ": PSNR against the noise-free scene", psnr, "dB");
    reporter.ReportSpreads();
    bench_support::ReportLoad();
    benchmark::Shutdown();
    return 0;
}
