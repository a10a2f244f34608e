// Overlays on HD frames, each figure printed as a ratio (higher is better) with its target:
//  - pass: one drawing pass on a 1920x1080 BGR 24-bit frame (BeginDraw, ten shapes, a 20-line
//    text block, EndDraw) against a budget of 2 ms;
//  - direct: the same ten shapes on an 8-bit mono frame, straight into the buffer, against the
//    same shapes through the drawing surface (ForceUseGDI) in one pass;
//  - merge: the BGR 24-bit merge of a whole-frame dirty rectangle (half the surface key colour,
//    at opacity 100 and 50) as a share of memcpy's bandwidth over the frame's bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/summary.h"
#include "imaging/ImageOverlay.h"
#include "pixmorph/IppImageOverlay.h"
#include "seqlib/Codes.h"
#include "seqlib/Image.h"

namespace {

constexpr std::uint32_t kWidth = 1920, kHeight = 1080;
constexpr double kPassBudgetSeconds = 2e-3;
constexpr int kRepetitions = 7;

// A frame of random pixels that frees itself.
struct Frame {
    Frame(std::uint32_t format, std::uint32_t bitDepth) {
        image.Allocate(kWidth, kHeight, bitDepth, 8, format);
        std::mt19937 random(7);
        std::uint8_t* pixels = image.GetImageData()->plane0;
        for (std::uint32_t i = 0; i < image.GetImageInfo()->imageSize; ++i)
            pixels[i] = static_cast<std::uint8_t>(random());
    }
    ~Frame() { image.Release(true); }
    std::size_t Bytes() const { return image.GetImageInfo()->imageSize; }
    CQuorinImage image;
};

void DrawTenShapes(CQuorinImageOverlay& o, CQuorinImage* i) {
    static const POINT zigzag[] = {{100, 1000}, {300, 700},  {500, 1000},
                                   {700, 700},  {900, 1000}, {1100, 700}};
    o.DrawLine(100, 100, 1800, 900, i);
    o.DrawFlatEndsLine(200, 800, 1700, 820, 40, i);
    o.DrawRoundEndsLine(300, 300, 900, 500, 20, i);
    o.DrawArrow(1500, 200, 1200, 400, i);
    o.DrawAngle(1000, 900, 700, 900, 900, 600, false, i);
    o.DrawCrosshair(960, 540, 100, 100, i);
    o.DrawCircle(500, 700, 150, i);
    o.DrawRect(1300, 600, 1800, 1000, i);
    o.DrawFilledRect(50, 950, 450, 1050, i);
    o.DrawPolyline(zigzag, 6, i);
}

const std::wstring& TextBlock() {
    static const std::wstring text = [] {
        std::wstring block;
        for (int line = 0; line < 20; ++line) {
            block += L"Frame " + std::to_wstring(120345 + line) + L"  12:34:56." +
                     std::to_wstring(100 + 37 * line) + L"  exposure 1.25 ms  gain 3 dB\n";
        }
        return block;
    }();
    return text;
}

CQuorinImageOverlay& MakeOverlay(CQuorinImageOverlay& o, bool surface) {
    o.SetForceGdi(surface);
    o.SetLineColor(0x0000FFFF);
    o.SetLineThickness(3);
    o.SetTextSize(12);
    return o;
}

// The time of one pass is reported as the frame's bytes over it.
void BM_Pass(benchmark::State& state) {
    Frame frame(kFormatBgr, 24);
    CQuorinImageOverlay overlay;
    MakeOverlay(overlay, false);
    for (auto _ : state) {
        overlay.BeginDraw(&frame.image);
        DrawTenShapes(overlay, &frame.image);
        overlay.DrawMultilineText(TextBlock().c_str(), 20, 20, &frame.image);
        overlay.EndDraw();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.Bytes()));
}

void BM_Shapes(benchmark::State& state, bool surface) {
    Frame frame(kFormatMono, 8);
    CQuorinImageOverlay overlay;
    MakeOverlay(overlay, surface);
    for (auto _ : state) {
        overlay.BeginDraw(&frame.image);
        DrawTenShapes(overlay, &frame.image);
        overlay.EndDraw();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.Bytes()));
}

// A surface whose 16-pixel blocks alternate between the key colour and colours.
std::vector<std::uint8_t> HalfKeySurface() {
    const std::size_t stride = (kWidth * 3 + 3) / 4 * 4;
    std::vector<std::uint8_t> surface(stride * kHeight);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            std::uint8_t* p = surface.data() + stride * y + 3 * x;
            const bool key = (x / 16 + y / 16) % 2 == 0;
            p[0] = key ? 254 : static_cast<std::uint8_t>(x);
            p[1] = key ? 1 : static_cast<std::uint8_t>(y);
            p[2] = key ? 254 : 200;
        }
    }
    return surface;
}

void BM_Merge(benchmark::State& state, int opacity) {
    Frame frame(kFormatBgr, 24);
    const std::vector<std::uint8_t> surface = HalfKeySurface();
    CIppImageOverlay merger;
    for (auto _ : state) {
        merger.WriteOnBGR24(frame.image.GetImageData()->plane0, surface.data(), kWidth, kHeight,
                            RECT{0, 0, kWidth, kHeight}, CQuorinImageOverlay::kKeyColour, opacity);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.Bytes()));
}

void BM_Memcpy(benchmark::State& state) {
    Frame from(kFormatBgr, 24), to(kFormatBgr, 24);
    for (auto _ : state) {
        std::memcpy(to.image.GetImageData()->plane0, from.image.GetImageData()->plane0,
                    from.Bytes());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * from.Bytes()));
}

}  // namespace

BENCHMARK(BM_Pass)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_Shapes, Direct, false)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_Shapes, Surface, true)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_Merge, 100, 100)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_Merge, 50, 50)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_Memcpy)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    bench_support::RatioReporter reporter;
    bench_support::RunBenchmarks(argc, argv, reporter, true);
    const double frameBytes = double{kWidth} * kHeight * 3;
    // A pass's time against its 2 ms budget.
    bench_support::ReportRatio("Overlay pass on 1920x1080 BGR24, 2 ms / time a pass",
                               kPassBudgetSeconds * reporter.Bandwidth("BM_Pass") / frameBytes,
                               1.0);
    bench_support::ReportRatio(
        "Overlay shapes on Mono8, direct vs through the surface",
        reporter.Bandwidth("BM_Shapes/Direct") / reporter.Bandwidth("BM_Shapes/Surface"), 1.0);
    const double copy = reporter.Bandwidth("BM_Memcpy");
    for (const char* opacity : {"100", "50"}) {
        bench_support::ReportRatio(
            std::string("Overlay merge at opacity ") + opacity + " vs memcpy of the image",
            reporter.Bandwidth(std::string("BM_Merge/") + opacity) / copy, 0.5);
    }
    benchmark::Shutdown();
    return 0;
}
