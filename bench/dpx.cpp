// DPX export of a 4096 x 2160 BGR image of 16-bit samples with 10 significant bits through the
// exporter, packed at 10 bits and with the force-colour flag, against a plain write of the same
// number of bytes (open, write, close). Every run writes a fresh file. After the runs it prints
// each export's bandwidth as a ratio of the plain write's: packing must not dominate.
//
// Files go to $TARNEL_TEST_TMP (a real disk in the build tree), else the current folder.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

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

constexpr std::uint32_t kWidth = 4096;
constexpr std::uint32_t kHeight = 2160;
constexpr std::int64_t kFileBytes = 2048 + std::int64_t{kWidth} * kHeight * 4;  // a word a pixel
constexpr int kRepetitions = 9;
constexpr double kTarget = 0.7;

std::filesystem::path g_folder;
int g_fileNumber = 0;

std::filesystem::path FreshFile() {
    return g_folder / ("frame-" + std::to_string(g_fileNumber++) + ".dpx");
}

void BM_Export(benchmark::State& state, bool forceColor) {
    CQuorinImage image;
    image.Allocate(kWidth, kHeight, 48, 10, kFormatBgr);
    std::uint8_t* pixels = image.GetImageData()->plane0;
    std::uint32_t seed = 7;
    for (std::size_t i = 0; i < std::size_t{kWidth} * kHeight * 3; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const std::uint16_t value =
            static_cast<std::uint16_t>((i / 3 % kWidth + (seed >> 29)) & 0x3FF);
        std::memcpy(pixels + 2 * i, &value, 2);
    }
    CQuorinImageExporter exporter;
    exporter.BeginDpxExportToPaths(forceColor);
    for (auto _ : state) {
        const std::filesystem::path file = FreshFile();
        if (!exporter.ExportImageToPath(&image, platform::Utf8ToWide(file.string()).c_str()))
            state.SkipWithError("export failed");
        state.PauseTiming();
        std::filesystem::remove(file);
        state.ResumeTiming();
    }
    exporter.EndPathExport();
    state.SetBytesProcessed(state.iterations() * kFileBytes);
    image.Release(true);
}

void BM_PlainWrite(benchmark::State& state) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kFileBytes), 0x5A);
    for (auto _ : state) {
        const std::filesystem::path file = FreshFile();
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != kFileBytes)
            state.SkipWithError("write failed");
        if (fd >= 0) ::close(fd);
        state.PauseTiming();
        std::filesystem::remove(file);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

}  // namespace

int main(int argc, char** argv) {
    const testing_support::TempDir folder(bench_support::DiskRoot());
    g_folder = folder.Path();
    const auto add = [](const char* name, auto function, auto... arguments) {
        benchmark::RegisterBenchmark(name, function, arguments...)
            ->Repetitions(kRepetitions)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    };
    add("Export/10bit", BM_Export, false);
    add("Export/forcedColour", BM_Export, true);
    add("PlainWrite", BM_PlainWrite);
    bench_support::RatioReporter reporter;
    bench_support::RunBenchmarks(argc, argv, reporter, true);
    for (const char* name : {"Export/10bit", "Export/forcedColour"}) {
        bench_support::ReportRatio(
            "DPX 4096x2160 BGR48 " + std::string(name) + " vs a plain write of the bytes",
            reporter.Bandwidth(name) / reporter.Bandwidth("PlainWrite"), kTarget);
    }
    benchmark::Shutdown();
    return 0;
}
