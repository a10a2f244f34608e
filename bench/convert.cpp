// The converter's hot paths against libswscale doing the same conversion in the same run:
// Mono8 -> BGRx, Mono16 (12 significant bits) -> BGRx, YUV 4:2:2 -> BGRx, BGR48 -> BGR24 and
// BGR24 -> BGRx at 1920x1080 and 4096x3000, both on one thread (the converter's row bands on
// the shared pool are held to the calling thread). Each iteration times both; "ratio" is
// swscale's time over ours (target: at least 1.0, ahead of it). The second conversion into the
// same image must allocate nothing.
#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include "bench/allocation_count.h"
#include "bench/ratio_reporter.h"
#include "bench/summary.h"
#include "imaging/ImageConverter.h"
#include "platform/ThreadPool.h"
#include "seqlib/Codes.h"

namespace {

// bitDepth is the storage of a whole pixel and realBitDepth the significant bits of one sample, so
// BGR24 has 24 and 8. swsSource must describe the same byte layout, or the two sides would convert
// different pictures.
struct Case {
    std::uint32_t format, bitDepth, realBitDepth;
    AVPixelFormat swsSource;
    bool toBgrx;  // else to BGR24
};

constexpr Case kMono8{kFormatMono, 8, 8, AV_PIX_FMT_GRAY8, true};
constexpr Case kMono12{kFormatMono, 16, 12, AV_PIX_FMT_GRAY12LE, true};
constexpr Case kYuv422{kFormatYuv422, 16, 8, AV_PIX_FMT_YUYV422, true};
constexpr Case kBgr48{kFormatBgr, 48, 16, AV_PIX_FMT_BGR48LE, false};
constexpr Case kBgr24{kFormatBgr, 24, 8, AV_PIX_FMT_BGR24, true};

// Allocations of every second conversion into the same image (a replaced buffer counts as one).
std::int64_t g_allocations = 0;

// The fixed seed gives the same pixels on every run, so timings compare like with like.
void FillRandom(CQuorinImage& image, std::uint32_t realBitDepth) {
    std::mt19937 random(7);
    const ImageInfo& info = *image.GetImageInfo();
    std::uint8_t* p = image.GetImageData()->plane0;
    // Depths 16 and 48 hold 16-bit samples. YUV 4:2:2 also has 16 bits per pixel, but they are two
    // 8-bit samples, so it is filled by bytes like depths 8 and 24.
    if (info.bitDepth % 16 == 0 && info.imageFormat != kFormatYuv422) {
        auto* samples = reinterpret_cast<std::uint16_t*>(p);
        for (std::size_t i = 0; i < info.imageSize / 2; ++i) {
            // Keeps samples within their significant bits: for 12 the mask is 4095, so the upper
            // four bits stay zero.
            samples[i] = static_cast<std::uint16_t>(random() & ((1u << realBitDepth) - 1));
        }
    } else {
        for (std::size_t i = 0; i < info.imageSize; ++i)
            p[i] = static_cast<std::uint8_t>(random());
    }
}

// Converts twice before timing: the first call gives the destination its buffer, the second is
// checked for allocations. Only then are the swscale context and pointers set up, since they refer
// to that buffer.
void Conversion(benchmark::State& state, Case c) {
    const auto w = static_cast<std::uint32_t>(state.range(0));
    const auto h = static_cast<std::uint32_t>(state.range(1));
    CQuorinImage source, destination;
    if (!source.Allocate(w, h, c.bitDepth, c.realBitDepth, c.format)) {
        state.SkipWithError("no memory");
        return;
    }
    FillRandom(source, c.realBitDepth);
    CQuorinImageConverter converter;
    const auto convert = [&] {
        return c.toBgrx ? converter.ConvertToBGRx(source, destination)
                        : converter.ConvertToBGR24(source, destination, false);
    };
    if (!convert()) state.SkipWithError("conversion failed");
    const std::uint8_t* buffer = destination.GetImageData()->plane0;
    const std::int64_t before = bench_support::g_newCalls.load();
    convert();
    // A changed plane pointer counts as one more, which also catches a buffer replaced without
    // operator new. The sum runs over all cases and sizes.
    g_allocations += bench_support::g_newCalls.load() - before +
                     (destination.GetImageData()->plane0 != buffer ? 1 : 0);

    const AVPixelFormat swsTarget = c.toBgrx ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_BGR24;
    // Source and target have the same width and height, so swscale only converts the pixel format
    // and scales nothing.
    SwsContext* sws =
        sws_getContext(static_cast<int>(w), static_cast<int>(h), c.swsSource, static_cast<int>(w),
                       static_cast<int>(h), swsTarget, SWS_POINT, nullptr, nullptr, nullptr);
    const std::uint8_t* swsIn[4] = {source.GetImageData()->plane0};
    // Bytes per row, taking rows as packed without padding: 1920 pixels of 16 bits make 3840. The
    // product is formed in 64 bits before the division.
    const int swsInPitch[4] = {static_cast<int>(std::uint64_t{w} * c.bitDepth / 8)};
    // swscale writes into the same destination buffer as the converter. The pointer is taken once,
    // so it relies on later conversions keeping that buffer.
    std::uint8_t* swsOut[4] = {destination.GetImageData()->plane0};
    const int swsOutPitch[4] = {static_cast<int>(w * (c.toBgrx ? 4 : 3))};

    using Clock = std::chrono::steady_clock;
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(convert());
        const auto t1 = Clock::now();
        sws_scale(sws, swsIn, swsInPitch, 0, static_cast<int>(h), swsOut, swsOutPitch);
        const auto t2 = Clock::now();
        const double oursSeconds = std::chrono::duration<double>(t1 - t0).count();
        ours += oursSeconds;
        theirs += std::chrono::duration<double>(t2 - t1).count();
        // Only the converter's time goes to the library, which needs it because Sizes selects
        // manual timing. swscale's time is just summed for the counters.
        state.SetIterationTime(oursSeconds);
    }
    sws_freeContext(sws);
    state.counters["swscale_ms"] = 1000 * theirs / static_cast<double>(state.iterations());
    // Above 1 the converter is faster: 3 seconds for swscale against 2 for ours gives 1.5.
    state.counters["ratio"] = theirs / ours;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            source.GetImageInfo()->imageSize);
    source.Release(true);
    destination.Release(true);
}

// The two arguments arrive as range(0) and range(1), width then height, and also become part of
// the benchmark's name.
void Sizes(benchmark::internal::Benchmark* b) {
    b->Args({1920, 1080})->Args({4096, 3000})->UseManualTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK_CAPTURE(Conversion, Mono8ToBGRx, kMono8)->Apply(Sizes);
BENCHMARK_CAPTURE(Conversion, Mono16_12bitToBGRx, kMono12)->Apply(Sizes);
BENCHMARK_CAPTURE(Conversion, YUV422ToBGRx, kYuv422)->Apply(Sizes);
BENCHMARK_CAPTURE(Conversion, BGR48ToBGR24, kBgr48)->Apply(Sizes);
// Colour frames on their way to the screen.
BENCHMARK_CAPTURE(Conversion, BGR24ToBGRx, kBgr24)->Apply(Sizes);

int main(int argc, char** argv) {
    platform::SetPixelThreadLimit(1);  // swscale runs on the calling thread
    bench_support::RatioReporter reporter;
    bench_support::RunBenchmarks(argc, argv, reporter);
    // These names must match the BENCHMARK_CAPTURE names above, and the size strings the Args in
    // Sizes, because the lookup joins them into "Conversion/Mono8ToBGRx/1920/1080".
    const std::pair<const char*, std::optional<double>> conversions[] = {
        {"Mono8ToBGRx", 1.0},  {"Mono16_12bitToBGRx", 1.0}, {"YUV422ToBGRx", 1.0},
        {"BGR48ToBGR24", 1.0}, {"BGR24ToBGRx", 1.0},
    };
    for (const auto& [conversion, target] : conversions) {
        for (const char* size : {"1920/1080", "4096/3000"}) {
            const std::string name = std::string("Conversion/") + conversion + "/" + size;
            bench_support::ReportRatio(name + ": libswscale's time / ours",
                                       reporter.Counter(name, "ratio"), target);
        }
    }
    bench_support::ReportAllocations("Second conversion into the same image: allocations",
                                     g_allocations);
    benchmark::Shutdown();
    return 0;
}
