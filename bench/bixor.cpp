// Bixor32 on 8-bit Bayer frames of natural-looking content with sensor-like noise: MB/s of
// compression and decompression per type, the compression ratio, and beside them zstd level 1
// on the same frames and the order-0 entropy of the lossless residuals (read from the counts
// that the lossless stream stores), the bound that a static Huffman code approaches.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <utility>
#include <vector>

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

void SetFrameCounters(benchmark::State& state, size_t frameBytes, size_t streamBytes) {
    state.SetBytesProcessed(int64_t(state.iterations() * frameBytes));
    state.counters["ratio"] = double(frameBytes) / double(streamBytes);
}

void BM_BixorCompress(benchmark::State& state) {
    const uint32_t width = uint32_t(state.range(0)), height = uint32_t(state.range(1));
    const uint32_t type = uint32_t(state.range(2));
    const std::vector<uint8_t>& frame = Frame(width, height);
    const BixorImageInfo info = Info(width, height);
    std::vector<uint8_t> stream = Compressed(width, height, type);
    for (auto _ : state) {
        uint32_t size = 0;
        const int32_t result =
            BixorCompress(frame.data(), &info, stream.data(), uint32_t(stream.size()), &size, type);
        if (result != BIXOR_OK) state.SkipWithError("compression failed");
        benchmark::DoNotOptimize(stream.data());
    }
    SetFrameCounters(state, frame.size(), stream.size());
    if (type == BIXOR_LOSSLESS) {
        const double bound = EntropyBoundBytes(stream);
        state.counters["entropy_ratio"] = double(frame.size()) / bound;
        state.counters["over_entropy_%"] = 100.0 * (double(stream.size()) / bound - 1);
    }
}

void BM_BixorDecompress(benchmark::State& state) {
    const uint32_t width = uint32_t(state.range(0)), height = uint32_t(state.range(1));
    const std::vector<uint8_t> stream = Compressed(width, height, uint32_t(state.range(2)));
    std::vector<uint8_t> out(size_t(width) * height);
    for (auto _ : state) {
        int32_t consumed = 0;
        BixorImageInfo info;
        const int32_t result = BixorDecompress(stream.data(), uint32_t(stream.size()), &consumed,
                                               out.data(), uint32_t(out.size()), &info);
        if (result != BIXOR_OK) state.SkipWithError("decompression failed");
        benchmark::DoNotOptimize(out.data());
    }
    SetFrameCounters(state, out.size(), stream.size());
}

void BixorArguments(benchmark::internal::Benchmark* b) {
    for (auto [width, height] : {std::pair{1920, 1080}, std::pair{4096, 3000}}) {
        for (int type = 0; type < 4; ++type)
            b->Args({width, height, type});
    }
    b->ArgNames({"w", "h", "type"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_BixorCompress)->Apply(BixorArguments);
BENCHMARK(BM_BixorDecompress)->Apply(BixorArguments);

#ifdef TARNEL_HAVE_ZSTD
void ZstdArguments(benchmark::internal::Benchmark* b) {
    b->Args({1920, 1080})->Args({4096, 3000})->ArgNames({"w", "h"});
    b->Unit(benchmark::kMillisecond);
}

std::vector<uint8_t> ZstdCompressed(const std::vector<uint8_t>& frame) {
    std::vector<uint8_t> out(ZSTD_compressBound(frame.size()));
    out.resize(ZSTD_compress(out.data(), out.size(), frame.data(), frame.size(), 1));
    return out;
}

void BM_ZstdLevel1Compress(benchmark::State& state) {
    const std::vector<uint8_t>& frame = Frame(uint32_t(state.range(0)), uint32_t(state.range(1)));
    std::vector<uint8_t> out(ZSTD_compressBound(frame.size()));
    ZSTD_CCtx* context = ZSTD_createCCtx();
    size_t size = 0;
    for (auto _ : state) {
        size = ZSTD_compressCCtx(context, out.data(), out.size(), frame.data(), frame.size(), 1);
        if (ZSTD_isError(size)) state.SkipWithError("zstd failed");
    }
    ZSTD_freeCCtx(context);
    SetFrameCounters(state, frame.size(), size);
    const std::vector<uint8_t> bixor =
        Compressed(uint32_t(state.range(0)), uint32_t(state.range(1)), BIXOR_LOSSLESS);
    state.counters["bixor_size_vs_zstd"] = double(bixor.size()) / double(size);
}

void BM_ZstdLevel1Decompress(benchmark::State& state) {
    const std::vector<uint8_t>& frame = Frame(uint32_t(state.range(0)), uint32_t(state.range(1)));
    const std::vector<uint8_t> compressed = ZstdCompressed(frame);
    std::vector<uint8_t> out(frame.size());
    ZSTD_DCtx* context = ZSTD_createDCtx();
    for (auto _ : state) {
        const size_t size = ZSTD_decompressDCtx(context, out.data(), out.size(), compressed.data(),
                                                compressed.size());
        if (size != frame.size()) state.SkipWithError("zstd failed");
    }
    ZSTD_freeDCtx(context);
    SetFrameCounters(state, frame.size(), compressed.size());
}

BENCHMARK(BM_ZstdLevel1Compress)->Apply(ZstdArguments);
BENCHMARK(BM_ZstdLevel1Decompress)->Apply(ZstdArguments);
#endif

}  // namespace

BENCHMARK_MAIN();
