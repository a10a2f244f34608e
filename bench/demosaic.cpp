// Demosaicing of 2048 x 2048 Bayer frames (8-bit, and 16-bit with 12 significant bits) to BGR,
// on one thread, against OpenCV's bilinear cvtColor of the same frame in the same run (when
// OpenCV is found at configure time). After the runs it prints OpenCV's time over ours (target:
// at least 1.0, as fast or faster) and the quality of every method as PSNR against the colour
// image the frame was mosaicked from.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/summary.h"
#include "pixmorph/IppBayerConvertor.h"
#include "tests/support/BayerImages.h"

#ifdef TARNEL_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr std::uint32_t kSide = 2048;
constexpr int kRepetitions = 7;
// RG-GB, which OpenCV names after the second row's second and third samples: BG.
constexpr int kPattern = BAYER_RGGB;

struct Frame {
    unsigned bits;  // 8: 8-bit samples; 12: 16-bit samples
    bayer_test::ColourImage image;
    std::vector<std::uint16_t> raw;  // 2-byte aligned mosaic

    explicit Frame(unsigned significantBits)
        : bits(significantBits), image(bayer_test::DetailedImage(kSide, kSide, significantBits)) {
        const auto bytes = bayer_test::Mosaic(image, kPattern, bits > 8 ? 2 : 1);
        raw.resize((bytes.size() + 1) / 2);
        std::memcpy(raw.data(), bytes.data(), bytes.size());
    }
    const std::uint8_t* Bytes() const { return reinterpret_cast<const std::uint8_t*>(raw.data()); }
    std::uint32_t Depth() const { return bits > 8 ? 16 : 8; }
};

const Frame& FrameOf(unsigned bits) {
    static const Frame eight(8), twelve(12);
    return bits == 8 ? eight : twelve;
}

// The source image at 8 bits, the scale every PSNR is taken at.
const bayer_test::ColourImage& Reference8(unsigned bits) {
    static const bayer_test::ColourImage eight = FrameOf(8).image;
    static const bayer_test::ColourImage twelve = [] {
        bayer_test::ColourImage image = FrameOf(12).image;
        for (auto* channel : {&image.red, &image.green, &image.blue}) {
            for (auto& v : *channel)
                v = static_cast<std::uint16_t>(v >> 4);
        }
        return image;
    }();
    return bits == 8 ? eight : twelve;
}

std::map<std::string, double> g_psnr;

// Our demosaic into BGR24 (or BGR48 when `deep`), algorithm 0 or 1.
void BM_Pixmorph(benchmark::State& state, std::string name, unsigned bits, BAYER_ALG algorithm,
                 bool deep) {
    const Frame& frame = FrameOf(bits);
    CIppBayerConvertor convertor;
    convertor.SetBayerPattern(static_cast<BAYERPATTERN>(kPattern));
    convertor.SetBayerAlg(algorithm);
    eIMAGEFORMAT format = FORMAT_BGR;
    std::uint32_t w = 0, h = 0, depth = deep ? 48 : 24, real = 8;
    if (!convertor.DecideOutputImageFormat(FORMAT_MONO_BAYER, kSide, kSide, frame.Depth(), bits,
                                           format, w, h, depth, real)) {
        state.SkipWithError("refused");
        return;
    }
    std::vector<std::uint16_t> out(std::size_t{w} * h * depth / 16);
    auto* pixels = reinterpret_cast<std::uint8_t*>(out.data());
    for (auto _ : state) {
        if (!convertor.RawConvert(frame.Bytes(), FORMAT_MONO_BAYER, kSide, kSide, frame.Depth(),
                                  bits, format, w, h, depth, real, pixels)) {
            state.SkipWithError("RawConvert failed");
            return;
        }
        benchmark::DoNotOptimize(pixels);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kSide * kSide);
    if (!deep) g_psnr[name] = bayer_test::Psnr(Reference8(bits), {pixels, 3, 1});
}

#ifdef TARNEL_HAVE_OPENCV
void BM_OpenCV(benchmark::State& state, std::string name, unsigned bits, int code) {
    const Frame& frame = FrameOf(bits);
    const cv::Mat raw(kSide, kSide, bits > 8 ? CV_16UC1 : CV_8UC1,
                      const_cast<std::uint8_t*>(frame.Bytes()));
    cv::Mat bgr;
    cv::cvtColor(raw, bgr, code);  // allocates the output once, outside the timing
    for (auto _ : state) {
        cv::cvtColor(raw, bgr, code);
        benchmark::DoNotOptimize(bgr.data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kSide * kSide);
    cv::Mat bgr8 = bgr;
    if (bits > 8) bgr.convertTo(bgr8, CV_8U, 1.0 / 16);
    g_psnr[name] = bayer_test::Psnr(Reference8(bits), {bgr8.data, 3, 1});
}
#endif

void Register() {
    const auto add = [](const std::string& name, auto function, auto... arguments) {
        benchmark::RegisterBenchmark(name.c_str(), function, name, arguments...)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(kRepetitions)
            ->ReportAggregatesOnly(true);
    };
    for (unsigned bits : {8u, 12u}) {
        const std::string depth = bits == 8 ? "8bit" : "16bit";
        add("Pixmorph/" + depth + "/BGR24", BM_Pixmorph, bits, BAYER_ALG_GRADIENT_CORRECTED, false);
        add("PixmorphBilinear/" + depth + "/BGR24", BM_Pixmorph, bits, BAYER_ALG_BILINEAR, false);
        if (bits > 8) {
            add("Pixmorph/" + depth + "/BGR48", BM_Pixmorph, bits, BAYER_ALG_GRADIENT_CORRECTED,
                true);
        }
#ifdef TARNEL_HAVE_OPENCV
        add("OpenCVBilinear/" + depth + "/BGR", BM_OpenCV, bits, int{cv::COLOR_BayerBG2BGR});
        add("OpenCVEdgeAware/" + depth + "/BGR", BM_OpenCV, bits, int{cv::COLOR_BayerBG2BGR_EA});
#endif
    }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef TARNEL_HAVE_OPENCV
    cv::setNumThreads(0);  // OpenCV runs on the calling thread only, as we do
#endif
    Register();
    bench_support::RatioReporter reporter;
    bench_support::RunBenchmarks(argc, argv, reporter);
    for (const char* depth : {"8bit", "16bit"}) {
        bench_support::ReportRatio(
            std::string("Pixmorph/") + depth + "/BGR24: OpenCV bilinear's time / ours",
            reporter.Seconds(std::string("OpenCVBilinear/") + depth + "/BGR") /
                reporter.Seconds(std::string("Pixmorph/") + depth + "/BGR24"),
            1.0);
    }
    // Quality, 16-bit frames compared at 8 bits.
    for (const auto& [name, psnr] : g_psnr)
        bench_support::ReportValue(name + ": PSNR against the source", psnr, "dB");
    benchmark::Shutdown();
    return 0;
}
