// The exporter's TIFF writers against libtiff writing the same pixels with the same tags
// directly, in the same run: single 4096x3000 pages of 16-bit grey (12 significant bits, moved
// to the top as the MSB setting asks) and of BGR 24, uncompressed and LZW, and a multi-page file
// of 100 HD 16-bit pages. Every run writes fresh files on a real disk ($TARNEL_TEST_TMP), which
// are deleted outside the timing. Each iteration times both sides, alternating which goes first;
// the median of libtiff's time over ours is printed (higher is better, target >= 0.9).
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/summary.h"
#include "export/ImageExporter.h"
#include "platform/Endian.h"
#include "platform/Text.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/Codes.h"

namespace {

constexpr double kTarget = 0.9;
constexpr char kTimeText[] = "2023:11:14 22:13:20";
constexpr std::int32_t kTimestamp = 1700000000;

struct Case {
    const char* name;
    std::uint32_t width, height, format, bitDepth, realBitDepth;
    bool lzw;
    int pages;  // 1: one file per image; more: the pages of one multi-page file
    int iterations;
};
constexpr Case kCases[] = {
    {"Mono16/4096x3000", 4096, 3000, kFormatMono, 16, 12, false, 1, 12},
    {"Mono16/4096x3000/LZW", 4096, 3000, kFormatMono, 16, 12, true, 1, 6},
    {"BGR24/4096x3000", 4096, 3000, kFormatBgr, 24, 8, false, 1, 12},
    {"BGR24/4096x3000/LZW", 4096, 3000, kFormatBgr, 24, 8, true, 1, 6},
    {"Mono16/1920x1080/100 pages", 1920, 1080, kFormatMono, 16, 12, false, 100, 4},
};

std::filesystem::path g_folder;
std::map<std::string, double> g_ratios;

// Smooth gradients with mild noise, as camera frames look to the LZW coder.
CQuorinImage* CameraLikeImage(const Case& c) {
    auto* image = new CQuorinImage;
    image->Allocate(c.width, c.height, c.bitDepth, c.realBitDepth, c.format);
    image->SetTimestamp(kTimestamp, 0, 0);
    std::uint8_t* pixels = image->GetImageData()->plane0;
    const std::uint32_t channels = c.bitDepth == 24 ? 3 : 1;
    std::uint32_t noise = 1;
    for (std::uint32_t y = 0; y < c.height; ++y) {
        for (std::uint32_t x = 0; x < c.width * channels; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const std::uint32_t base = (x + y * 2) * 2000 / (c.width * channels + c.height * 2);
            const std::size_t at = std::size_t{y} * c.width * channels + x;
            if (c.bitDepth == 16)
                platform::StoreLE(pixels + 2 * at,
                                  static_cast<std::uint16_t>(base + (noise >> 27)));
            else
                pixels[at] = static_cast<std::uint8_t>(base / 10 + (noise >> 30));
        }
    }
    return image;
}

// The rows as the file keeps them: grey moved to the top, colour in R, G, B order.
std::vector<std::uint8_t> FileRows(const Case& c, const CQuorinImage& image) {
    const std::uint8_t* pixels = image.GetImageData()->plane0;
    std::vector<std::uint8_t> rows(pixels, pixels + image.GetImageInfo()->imageSize);
    if (c.bitDepth == 16) {
        for (std::size_t i = 0; i + 1 < rows.size(); i += 2)
            platform::StoreLE(&rows[i],
                              static_cast<std::uint16_t>(platform::LoadLE<std::uint16_t>(&rows[i])
                                                         << (16 - c.realBitDepth)));
    } else {
        for (std::size_t i = 0; i + 2 < rows.size(); i += 3)
            std::swap(rows[i], rows[i + 2]);
    }
    return rows;
}

// libtiff directly: the pages' tags, then one strip a row from the prepared rows.
bool WriteDirectly(const Case& c, const std::vector<std::uint8_t>& rows, const std::string& name) {
    TIFF* tiff = TIFFOpen(name.c_str(), "w");
    if (tiff == nullptr) return false;
    const std::uint64_t rowBytes = std::uint64_t{c.width} * c.bitDepth / 8;
    bool written = true;
    for (int page = 0; page < c.pages && written; ++page) {
        TIFFSetField(tiff, TIFFTAG_COPYRIGHT, "");
        TIFFSetField(tiff, TIFFTAG_ARTIST, "");
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t{1});
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, c.width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, c.height);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, c.lzw ? COMPRESSION_LZW : COMPRESSION_NONE);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 72.0);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 72.0);
        TIFFSetField(tiff, TIFFTAG_DATETIME, kTimeText);
        const bool grey = c.bitDepth == 16;
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, grey ? 16 : 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, grey ? 1 : 3);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
        if (grey) TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        for (std::uint32_t r = 0; r < c.height && written; ++r) {
            auto* row = const_cast<std::uint8_t*>(rows.data() + rowBytes * r);
            written = TIFFWriteEncodedStrip(tiff, r, row, static_cast<tmsize_t>(rowBytes)) >= 0;
        }
        written = written && TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
    return written;
}

// The exporter: a numbered export, each image a new file or the next page.
bool WriteThroughExporter(CQuorinImageExporter& exporter, const Case& c, const CQuorinImage& image,
                          const std::wstring& target) {
    const bool begun = c.pages > 1 ? exporter.BeginMultiPageTiffExport(target.c_str(), 0, 1, c.lzw)
                                   : exporter.BeginTiffExport(target.c_str(), 0, 1, c.lzw);
    bool written = begun;
    for (int page = 0; page < c.pages && written; ++page)
        written = exporter.ExportImage(&image, nullptr);
    exporter.EndExport();
    return written;
}

void BM_Tiff(benchmark::State& state, Case c) {
    CQuorinImage* image = CameraLikeImage(c);
    const std::vector<std::uint8_t> rows = FileRows(c, *image);
    CQuorinImageExporter exporter;
    const std::filesystem::path ours = g_folder / "ours.tif";
    const std::filesystem::path direct = g_folder / "direct.tif";
    using Clock = std::chrono::steady_clock;
    std::vector<double> ratios;
    double ourSeconds = 0, directSeconds = 0;
    bool directFirst = true;
    for (auto _ : state) {
        Clock::duration ourTime{}, directTime{};
        for (int side = 0; side < 2; ++side) {
            const bool runDirect = (side == 0) == directFirst;
            const Clock::time_point begin = Clock::now();
            const bool written = runDirect
                                     ? WriteDirectly(c, rows, direct.string())
                                     : WriteThroughExporter(exporter, c, *image, ours.wstring());
            (runDirect ? directTime : ourTime) = Clock::now() - begin;
            if (!written) state.SkipWithError(runDirect ? "libtiff failed" : "exporter failed");
        }
        directFirst = !directFirst;
        state.PauseTiming();
        std::filesystem::remove(ours);
        std::filesystem::remove(direct);
        state.ResumeTiming();
        ourSeconds += std::chrono::duration<double>(ourTime).count();
        directSeconds += std::chrono::duration<double>(directTime).count();
        ratios.push_back(std::chrono::duration<double>(directTime).count() /
                         std::chrono::duration<double>(ourTime).count());
    }
    std::nth_element(ratios.begin(), ratios.begin() + std::ptrdiff_t(ratios.size() / 2),
                     ratios.end());
    const double bytes = double(image->GetImageInfo()->imageSize) * c.pages;
    g_ratios[c.name] = ratios[ratios.size() / 2];
    state.counters["ratio"] = ratios[ratios.size() / 2];
    state.counters["ours_MBps"] = bytes * double(state.iterations()) / ourSeconds / 1e6;
    state.counters["libtiff_MBps"] = bytes * double(state.iterations()) / directSeconds / 1e6;
    image->Release(true);
    delete image;
}

}  // namespace

int main(int argc, char** argv) {
    const testing_support::TempDir folder(bench_support::DiskRoot());
    g_folder = folder.Path();
    for (const Case& c : kCases) {
        benchmark::RegisterBenchmark((std::string("Tiff/") + c.name).c_str(), BM_Tiff, c)
            ->Iterations(c.iterations)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    bench_support::RatioReporter reporter;
    bench_support::RunBenchmarks(argc, argv, reporter);
    for (const Case& c : kCases) {
        const auto found = g_ratios.find(c.name);
        bench_support::ReportRatio(std::string("TIFF ") + c.name + " vs libtiff directly",
                                   found == g_ratios.end() ? std::nan("") : found->second, kTarget);
    }
    benchmark::Shutdown();
    return 0;
}
