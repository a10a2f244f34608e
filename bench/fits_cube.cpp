// A FITS cube export of 100 planes of 2048 x 2048 unsigned 16-bit mono images through the
// exporter (conversion with flipped rows, one plane added and flushed per image) against CFITSIO
// writing the same planes, already bottom-up, into a cube of its own. Every run writes a fresh
// file. After the runs it prints the exporter's bandwidth as a ratio of CFITSIO's.
//
// Files go to $TARNEL_TEST_TMP (a real disk in the build tree), else the current folder.
#include <benchmark/benchmark.h>
#include <fitsio.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/summary.h"
#include "export/ImageExporter.h"
#include "platform/Text.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/Codes.h"
#include "seqlib/Image.h"

namespace {

constexpr std::uint32_t kWidth = 2048;
constexpr std::uint32_t kHeight = 2048;
constexpr int kPlanes = 100;
constexpr int kDistinctImages = 4;  // the planes cycle through these
constexpr int kRepetitions = 5;
constexpr double kTarget = 0.9;
constexpr std::int64_t kPlaneBytes = std::int64_t{kWidth} * kHeight * 2;

std::filesystem::path g_folder;
int g_fileNumber = 0;

std::filesystem::path FreshFile() {
    return g_folder / ("cube-" + std::to_string(g_fileNumber++) + ".fit");
}

// A camera-like 12-bit picture: a gradient with some texture, different for every image.
void FillImage(CQuorinImage& image, int index) {
    image.Allocate(kWidth, kHeight, 16, 16, kFormatMono);
    std::uint8_t* pixels = image.GetImageData()->plane0;
    std::uint32_t state = 12345u + static_cast<std::uint32_t>(index);
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            state = state * 1664525u + 1013904223u;
            const std::uint16_t value =
                static_cast<std::uint16_t>((x + y + (state >> 28) + 64 * index) & 0xFFF);
            std::memcpy(pixels + (std::size_t{y} * kWidth + x) * 2, &value, 2);
        }
}

void BM_ExporterCube(benchmark::State& state) {
    std::array<CQuorinImage, kDistinctImages> images;
    for (int i = 0; i < kDistinctImages; ++i)
        FillImage(images[static_cast<std::size_t>(i)], i);
    CQuorinImageExporter exporter;
    for (auto _ : state) {
        const std::filesystem::path file = FreshFile();
        const std::wstring path = platform::Utf8ToWide(file.string());
        if (!exporter.BeginFitsCubeExport(path.c_str(), 0, 0, 1)) state.SkipWithError("begin");
        for (int k = 0; k < kPlanes; ++k) {
            if (!exporter.ExportImage(&images[k % kDistinctImages], nullptr))
                state.SkipWithError("export");
        }
        exporter.EndExport();
        state.PauseTiming();
        std::filesystem::remove(file);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kPlanes * kPlaneBytes);
    for (CQuorinImage& image : images)
        image.Release(true);
}

void BM_CfitsioCube(benchmark::State& state) {
    std::vector<std::vector<std::uint16_t>> planes(kDistinctImages);
    for (int i = 0; i < kDistinctImages; ++i) {
        CQuorinImage image;
        FillImage(image, i);
        std::vector<std::uint16_t>& plane = planes[static_cast<std::size_t>(i)];
        plane.resize(std::size_t{kWidth} * kHeight);
        for (std::uint32_t y = 0; y < kHeight; ++y)  // bottom row first, as the exporter writes
            std::memcpy(plane.data() + std::size_t{y} * kWidth,
                        image.GetImageData()->plane0 + std::size_t{kHeight - 1 - y} * kWidth * 2,
                        kWidth * 2);
        image.Release(true);
    }
    const LONGLONG count = LONGLONG{kWidth} * kHeight;
    for (auto _ : state) {
        const std::filesystem::path file = FreshFile();
        fitsfile* fits = nullptr;
        int status = 0;
        ffdkinit(&fits, file.c_str(), &status);
        for (int k = 0; k < kPlanes; ++k) {
            long axes[3] = {kWidth, kHeight, k + 1};
            if (k == 0)
                ffcrim(fits, USHORT_IMG, 3, axes, &status);
            else
                ffrsim(fits, USHORT_IMG, 3, axes, &status);
            ffppr(fits, TUSHORT, 1 + k * count, count, planes[k % kDistinctImages].data(), &status);
        }
        ffclos(fits, &status);
        if (status != 0) state.SkipWithError("CFITSIO failed");
        state.PauseTiming();
        std::filesystem::remove(file);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kPlanes * kPlaneBytes);
}

}  // namespace

int main(int argc, char** argv) {
    const testing_support::TempDir folder(bench_support::DiskRoot());
    g_folder = folder.Path();
    for (const auto& [name, function] :
         {std::pair{"ExporterCube", &BM_ExporterCube}, std::pair{"CfitsioCube", &BM_CfitsioCube}}) {
        benchmark::RegisterBenchmark(name, function)
            ->Iterations(1)
            ->Repetitions(kRepetitions)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    bench_support::RatioReporter reporter;
    bench_support::RunBenchmarks(argc, argv, reporter, true);
    bench_support::ReportRatio(
        "FITS cube 100 x 2048x2048 Mono16 vs CFITSIO directly",
        reporter.Bandwidth("ExporterCube") / reporter.Bandwidth("CfitsioCube"), kTarget);
    benchmark::Shutdown();
    return 0;
}
