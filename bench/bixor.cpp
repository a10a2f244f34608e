// Bixor32 on 8-bit Bayer frames of natural-looking content with sensor-like noise: MB/s of
// compression and decompression per type, the compression ratio, and beside them zstd level 1
// on the same frames and the order-0 entropy of the lossless residuals (read from the counts
// that the lossless stream stores), the bound that a static Huffman code approaches. After the
// runs (interleaved, so that a change in the machine's load falls on both sides) it prints
// each figure against its target (lossless: compress at least 400 MB/s, decompress at least
// 1 GB/s, size within 2 % of the entropy bound, ratio above zstd's) and the allocations of one
// call.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/allocation_count.h"
#include "bench/ratio_reporter.h"
#include "bench/summary.h"
#include "rawcodec/Bixor.h"

#ifdef TARNEL_HAVE_ZSTD
#include <zstd.h>
#endif

namespace {

// An RGGB mosaic of a lit scene: smooth shading, soft blobs, fine texture and hard-edged
// objects, each colour with its own gain; then shot noise growing with the signal and read noise.
std::vector<uint8_t> BayerScene(uint32_t width, uint32_t height) {
    std::mt19937 random(width * 31 + height);
    std::normal_distribution<double> unit(0.0, 1.0);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    struct Blob {
        double x, y, radius, level;
    };
    std::vector<Blob> blobs(24);
    for (Blob& b : blobs) {
        b = {uniform(random) * width, uniform(random) * height,
             (0.03 + 0.12 * uniform(random)) * width, uniform(random) * 70 - 35};
    }
    struct Box {
        double x0, y0, x1, y1, level;
    };
    std::vector<Box> boxes(12);
    for (Box& b : boxes) {
        const double x = uniform(random) * width, y = uniform(random) * height;
        b = {x, y, x + uniform(random) * width * 0.2, y + uniform(random) * height * 0.2,
             uniform(random) * 80 - 40};
    }
    const double gains[4] = {0.9, 1.0, 1.0, 0.7};  // R, G, G, B
    std::vector<uint8_t> frame(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            double v = 60 + 80.0 * x / width + 40.0 * y / height;
            for (const Blob& b : blobs) {
                const double dx = (x - b.x) / b.radius, dy = (y - b.y) / b.radius;
                const double d2 = dx * dx + dy * dy;
                if (d2 < 9) v += b.level * std::exp(-d2);
            }
            for (const Box& b : boxes) {
                if (x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1) v += b.level;
            }
            v += 6 * std::sin(x * 0.21) * std::sin(y * 0.17);
            v *= gains[(y % 2) * 2 + x % 2];
            v += unit(random) * std::sqrt(1.0 + 0.04 * std::max(v, 0.0));
            frame[size_t(y) * width + x] = uint8_t(std::clamp(std::lround(v), 0l, 255l));
        }
    }
    return frame;
}

const std::vector<uint8_t>& Frame(uint32_t width, uint32_t height) {
    static std::map<std::pair<uint32_t, uint32_t>, std::vector<uint8_t>> frames;
    auto& frame = frames[{width, height}];
    if (frame.empty()) frame = BayerScene(width, height);
    return frame;
}

BixorImageInfo Info(uint32_t width, uint32_t height) {
    return {width, height, int32_t(width), width * height, 0, 8};
}

std::vector<uint8_t> Compressed(uint32_t width, uint32_t height, uint32_t type) {
    const BixorImageInfo info = Info(width, height);
    uint32_t size = 0;
    BixorCompress(Frame(width, height).data(), &info, nullptr, 0, &size, type);
    std::vector<uint8_t> stream(size);
    BixorCompress(Frame(width, height).data(), &info, stream.data(), size, &size, type);
    return stream;
}

// Bytes that an ideal order-0 code of the residuals needs, from the lossless stream's counts.
double EntropyBoundBytes(const std::vector<uint8_t>& lossless) {
    const uint8_t* block = lossless.data() + 24;
    const int entries = block[4] + 1;
    double total = 0, bits = 0;
    std::vector<double> counts(static_cast<size_t>(entries));
    for (int i = 0; i < entries; ++i) {
        uint32_t count;
        std::memcpy(&count, block + 5 + 5 * i, 4);
        counts[size_t(i)] = count;
        total += count;
    }
    for (double c : counts) {
        if (c > 0) bits -= c * std::log2(c / total);
    }
    return bits / 8;
}

struct Size {
    uint32_t width, height;
    std::string Name() const { return std::to_string(width) + "x" + std::to_string(height); }
};
constexpr Size kSizes[] = {{1920, 1080}, {4096, 3000}};
constexpr int kRepetitions = 5;

void BM_BixorCompress(benchmark::State& state, Size size, uint32_t type) {
    const std::vector<uint8_t>& frame = Frame(size.width, size.height);
    const BixorImageInfo info = Info(size.width, size.height);
    std::vector<uint8_t> stream = Compressed(size.width, size.height, type);
    for (auto _ : state) {
        uint32_t written = 0;
        if (BixorCompress(frame.data(), &info, stream.data(), uint32_t(stream.size()), &written,
                          type) != BIXOR_OK) {
            state.SkipWithError("compression failed");
        }
        benchmark::DoNotOptimize(stream.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * frame.size()));
}

void BM_BixorDecompress(benchmark::State& state, Size size, uint32_t type) {
    const std::vector<uint8_t> stream = Compressed(size.width, size.height, type);
    std::vector<uint8_t> out(size_t(size.width) * size.height);
    for (auto _ : state) {
        int32_t consumed = 0;
        BixorImageInfo info;
        if (BixorDecompress(stream.data(), uint32_t(stream.size()), &consumed, out.data(),
                            uint32_t(out.size()), &info) != BIXOR_OK) {
            state.SkipWithError("decompression failed");
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * out.size()));
}

#ifdef TARNEL_HAVE_ZSTD
std::vector<uint8_t> ZstdCompressed(const std::vector<uint8_t>& frame) {
    std::vector<uint8_t> out(ZSTD_compressBound(frame.size()));
    out.resize(ZSTD_compress(out.data(), out.size(), frame.data(), frame.size(), 1));
    return out;
}

void BM_ZstdCompress(benchmark::State& state, Size size) {
    const std::vector<uint8_t>& frame = Frame(size.width, size.height);
    std::vector<uint8_t> out(ZSTD_compressBound(frame.size()));
    ZSTD_CCtx* context = ZSTD_createCCtx();
    for (auto _ : state) {
        const size_t written =
            ZSTD_compressCCtx(context, out.data(), out.size(), frame.data(), frame.size(), 1);
        if (ZSTD_isError(written)) state.SkipWithError("zstd failed");
    }
    ZSTD_freeCCtx(context);
    state.SetBytesProcessed(int64_t(state.iterations() * frame.size()));
}

void BM_ZstdDecompress(benchmark::State& state, Size size) {
    const std::vector<uint8_t>& frame = Frame(size.width, size.height);
    const std::vector<uint8_t> compressed = ZstdCompressed(frame);
    std::vector<uint8_t> out(frame.size());
    ZSTD_DCtx* context = ZSTD_createDCtx();
    for (auto _ : state) {
        if (ZSTD_decompressDCtx(context, out.data(), out.size(), compressed.data(),
                                compressed.size()) != frame.size()) {
            state.SkipWithError("zstd failed");
        }
    }
    ZSTD_freeDCtx(context);
    state.SetBytesProcessed(int64_t(state.iterations() * frame.size()));
}
#endif

std::string BixorName(const char* operation, const Size& size, uint32_t type) {
    return std::string("Bixor/") + operation + "/" + size.Name() + "/type" + std::to_string(type);
}
std::string ZstdName(const char* operation, const Size& size) {
    return std::string("Zstd1/") + operation + "/" + size.Name();
}

template <typename... Arguments>
void Register(const std::string& name, Arguments... arguments) {
    benchmark::RegisterBenchmark(name.c_str(), arguments...)
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
}

// operator new calls of one compression and one decompression.
std::pair<int64_t, int64_t> AllocationsPerCall(const Size& size, uint32_t type) {
    const std::vector<uint8_t>& frame = Frame(size.width, size.height);
    const BixorImageInfo info = Info(size.width, size.height);
    std::vector<uint8_t> stream = Compressed(size.width, size.height, type);
    std::vector<uint8_t> out(frame.size());
    uint32_t written = 0;
    int32_t consumed = 0;
    BixorImageInfo decoded;
    const int64_t before = bench_support::g_newCalls.load();
    BixorCompress(frame.data(), &info, stream.data(), uint32_t(stream.size()), &written, type);
    const int64_t between = bench_support::g_newCalls.load();
    BixorDecompress(stream.data(), written, &consumed, out.data(), uint32_t(out.size()), &decoded);
    return {between - before, bench_support::g_newCalls.load() - between};
}

}  // namespace

int main(int argc, char** argv) {
    for (const Size& size : kSizes) {
        for (uint32_t type = 0; type < 4; ++type) {
            Register(BixorName("compress", size, type), BM_BixorCompress, size, type);
            Register(BixorName("decompress", size, type), BM_BixorDecompress, size, type);
        }
#ifdef TARNEL_HAVE_ZSTD
        Register(ZstdName("compress", size), BM_ZstdCompress, size);
        Register(ZstdName("decompress", size), BM_ZstdDecompress, size);
#endif
    }
    bench_support::RatioReporter reporter;
    bench_support::RunBenchmarks(argc, argv, reporter, true);

    using bench_support::ReportRatio;
    using bench_support::ReportValue;
    const auto mbs = [&](const std::string& name) { return reporter.Bandwidth(name) / 1e6; };
    for (const Size& size : kSizes) {
        const double frameBytes = double(size.width) * size.height;
        const std::string frame = size.Name() + " ";
        const std::vector<uint8_t> lossless = Compressed(size.width, size.height, BIXOR_LOSSLESS);
        ReportRatio(frame + "lossless compress: MB/s / 400 MB/s",
                    mbs(BixorName("compress", size, BIXOR_LOSSLESS)) / 400, 1.0);
        ReportRatio(frame + "lossless decompress: MB/s / 1000 MB/s",
                    mbs(BixorName("decompress", size, BIXOR_LOSSLESS)) / 1000, 1.0);
        ReportRatio(frame + "lossless size: 1.02 x order-0 entropy of the residuals / size",
                    1.02 * EntropyBoundBytes(lossless) / double(lossless.size()), 1.0);
#ifdef TARNEL_HAVE_ZSTD
        const double zstdSize = double(ZstdCompressed(Frame(size.width, size.height)).size());
#else
        const double zstdSize = 0.0;  // not measured
#endif
        ReportRatio(frame + "lossless compression ratio / zstd level 1's",
                    zstdSize / double(lossless.size()), 1.0);
        ReportRatio(
            frame + "lossless compress speed / zstd level 1's",
            mbs(BixorName("compress", size, BIXOR_LOSSLESS)) / mbs(ZstdName("compress", size)));
        ReportRatio(
            frame + "lossless decompress speed / zstd level 1's",
            mbs(BixorName("decompress", size, BIXOR_LOSSLESS)) / mbs(ZstdName("decompress", size)));
        int64_t allocations = 0;
        for (uint32_t type = 0; type < 4; ++type) {
            const std::string mode = frame + "type " + std::to_string(type) + " ";
            if (type != BIXOR_LOSSLESS) {
                ReportValue(mode + "compress", mbs(BixorName("compress", size, type)), "MB/s");
                ReportValue(mode + "decompress", mbs(BixorName("decompress", size, type)), "MB/s");
            }
            ReportRatio(mode + "compression ratio",
                        frameBytes / double(Compressed(size.width, size.height, type).size()));
            const auto [compressNew, decompressNew] = AllocationsPerCall(size, type);
            allocations = std::max(allocations, compressNew + decompressNew);
        }
        ReportValue(frame + "allocations of one compress and one decompress call, at most",
                    double(allocations), "");
    }
    benchmark::Shutdown();
    return 0;
}
