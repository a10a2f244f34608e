// Lossless JPEG on 16-bit grey frames of 1920 x 1080 with 12 significant bits (a lit scene of
// shading, fine detail and hard edges, with shot and read noise), one core: encode and decode
// MB/s against 150 MB/s, and the compression ratio against zstd level 3 on the same frames
// (measured in the same run, interleaved; "NOT MEASURED" without zstd), with the predictor
// chosen per frame. The ratio of every fixed predictor is printed beside them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/summary.h"
#include "pixmorph/LosslessJpeg.h"
#include "tests/support/BayerImages.h"

#ifdef TARNEL_HAVE_ZSTD
#include <zstd.h>
#endif

namespace {

// Every benchmark here works on one synthetic frame, built on first use and kept for the whole
// process, so speeds and sizes compare on equal input. main registers the timed functions, runs
// them through the reporter and then looks their bandwidths up by the registered names, so the two
// sets of strings must agree. Compressed sizes come from separate encodes after the runs, outside
// any timing. The zstd side exists only under TARNEL_HAVE_ZSTD.
constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;
constexpr std::uint32_t kBits = 12;
constexpr int kRepetitions = 7;
constexpr double kTargetMBs = 150;
constexpr int kZstdLevel = 3;

const pixmorph::LosslessJpegFrame kFrame{kWidth, kHeight, kBits};

// The scene's brightness with noise that grows with the signal (shot) on a floor (read).
const std::vector<std::uint16_t>& Samples() {
    // Built by the first call and never changed afterwards, so the pointer that SampleBytes hands
    // out stays valid for all later encodes.
    static const std::vector<std::uint16_t> samples = [] {
        const bayer_test::ColourImage scene = bayer_test::DetailedImage(kWidth, kHeight, kBits);
        // A fixed seed gives the same noise on each run with the same standard library, which
        // keeps the ratios comparable between runs.
        std::mt19937 random(12);
        std::normal_distribution<double> unit(0.0, 1.0);
        const double top = (1 << kBits) - 1;
        std::vector<std::uint16_t> out(scene.green.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double v = scene.green[i];
            // The variance is 4 + 0.5 v: the deviation is 2 at v = 0 and about 45 at v = 4095.
            const double noisy = v + unit(random) * std::sqrt(4.0 + 0.5 * v);
            // Noise can push a value below 0 or above 4095. Without the clamp, -1 would wrap to
            // 65535 in 16 bits and break the 12-bit range that kFrame declares.
            out[i] = static_cast<std::uint16_t>(std::clamp(std::lround(noisy), 0l, long(top)));
        }
        return out;
    }();
    return samples;
}

const std::uint8_t* SampleBytes() {
    return reinterpret_cast<const std::uint8_t*>(Samples().data());
}

// Predictor 0 leaves the choice to the encoder, while 1 to 7 fix it. A failed encode returns
// length 0 and so gives an empty vector.
std::vector<std::uint8_t> Encoded(int predictor) {
    std::vector<std::uint8_t> stream(pixmorph::LosslessJpegBound(kFrame));
    // The encode runs as the argument of resize, so it still sees the buffer at its full bound;
    // only then is the vector cut to the coded length.
    stream.resize(pixmorph::EncodeLosslessJpeg(SampleBytes(), kFrame, {predictor, 0}, stream));
    return stream;
}

void BM_Encode(benchmark::State& state) {
    // Allocated once at the bound and overwritten by each iteration, so allocation stays out of
    // the timing.
    std::vector<std::uint8_t> stream(pixmorph::LosslessJpegBound(kFrame));
    for (auto _ : state) {
        if (pixmorph::EncodeLosslessJpeg(SampleBytes(), kFrame, {}, stream) == 0) {
            state.SkipWithError("encode failed");
        }
        benchmark::DoNotOptimize(stream.data());
    }
    // Counts raw image bytes, not coded ones, so encode and decode speeds share one scale.
    state.SetBytesProcessed(std::int64_t(state.iterations() * kFrame.ImageBytes()));
}

void BM_Decode(benchmark::State& state) {
    // The stream is coded before the loop, so only decoding is timed.
    const std::vector<std::uint8_t> stream = Encoded(0);
    std::vector<std::uint8_t> out(kFrame.ImageBytes());
    for (auto _ : state) {
        if (!pixmorph::DecodeLosslessJpeg(stream, out.data(), out.size())) {
            state.SkipWithError("decode failed");
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * kFrame.ImageBytes()));
}

#ifdef TARNEL_HAVE_ZSTD
std::vector<std::uint8_t> ZstdCompressed() {
    std::vector<std::uint8_t> out(ZSTD_compressBound(kFrame.ImageBytes()));
    out.resize(
        ZSTD_compress(out.data(), out.size(), SampleBytes(), kFrame.ImageBytes(), kZstdLevel));
    return out;
}

void BM_ZstdCompress(benchmark::State& state) {
    std::vector<std::uint8_t> out(ZSTD_compressBound(kFrame.ImageBytes()));
    // One context serves all iterations, so its setup is not paid for on each frame.
    ZSTD_CCtx* context = ZSTD_createCCtx();
    for (auto _ : state) {
        if (ZSTD_isError(ZSTD_compressCCtx(context, out.data(), out.size(), SampleBytes(),
                                           kFrame.ImageBytes(), kZstdLevel))) {
            state.SkipWithError("zstd failed");
        }
    }
    ZSTD_freeCCtx(context);
    state.SetBytesProcessed(std::int64_t(state.iterations() * kFrame.ImageBytes()));
}

void BM_ZstdDecompress(benchmark::State& state) {
    const std::vector<std::uint8_t> compressed = ZstdCompressed();
    std::vector<std::uint8_t> out(kFrame.ImageBytes());
    ZSTD_DCtx* context = ZSTD_createDCtx();
    for (auto _ : state) {
        // zstd returns either the decompressed size or an error code far above any real size, so
        // this one comparison catches both errors and short output.
        if (ZSTD_decompressDCtx(context, out.data(), out.size(), compressed.data(),
                                compressed.size()) != out.size()) {
            state.SkipWithError("zstd failed");
        }
    }
    ZSTD_freeDCtx(context);
    state.SetBytesProcessed(std::int64_t(state.iterations() * kFrame.ImageBytes()));
}
#endif

void Register(const char* name, void (*function)(benchmark::State&)) {
    benchmark::RegisterBenchmark(name, function)
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    Register("LosslessJpeg/encode", BM_Encode);
    Register("LosslessJpeg/decode", BM_Decode);
#ifdef TARNEL_HAVE_ZSTD
    Register("Zstd3/compress", BM_ZstdCompress);
    Register("Zstd3/decompress", BM_ZstdDecompress);
#endif
    bench_support::RatioReporter reporter;
    bench_support::RunBenchmarks(argc, argv, reporter, true);

    using bench_support::ReportRatio;
    // Divides by 1e6, the decimal megabyte, to match the unit of kTargetMBs.
    const auto mbs = [&](const std::string& name) { return reporter.Bandwidth(name) / 1e6; };
    const double frameBytes = double(kFrame.ImageBytes());
    const double size = double(Encoded(0).size());
#ifdef TARNEL_HAVE_ZSTD
    const double zstdSize = double(ZstdCompressed().size());
#else
    // NaN carries through the division below, so the ratio shows as not a number instead of a
    // false figure.
    const double zstdSize = std::nan("");  // not measured
#endif
    const std::string frame = "1920x1080 16-bit grey (12 bits) ";
    ReportRatio(frame + "lossless JPEG encode: MB/s / 150 MB/s",
                mbs("LosslessJpeg/encode") / kTargetMBs, 1.0);
    ReportRatio(frame + "lossless JPEG decode: MB/s / 150 MB/s",
                mbs("LosslessJpeg/decode") / kTargetMBs, 1.0);
    // The raw size cancels out of the two compression ratios, leaving zstd's size over the JPEG's.
    // With 2.2 MB against 2.0 MB the result is 1.1, and above 1 the JPEG is the smaller.
    ReportRatio(frame + "lossless JPEG compression ratio / zstd level 3's", zstdSize / size, 1.0);
    ReportRatio(frame + "lossless JPEG compression ratio", frameBytes / size);
    ReportRatio(frame + "lossless JPEG encode speed / zstd level 3's",
                mbs("LosslessJpeg/encode") / mbs("Zstd3/compress"));
    ReportRatio(frame + "lossless JPEG decode speed / zstd level 3's",
                mbs("LosslessJpeg/decode") / mbs("Zstd3/decompress"));
    // These are the seven predictors of the lossless JPEG standard, each coded once and untimed.
    for (int predictor = 1; predictor <= 7; ++predictor) {
        ReportRatio(frame + "compression ratio with predictor " + std::to_string(predictor),
                    frameBytes / double(Encoded(predictor).size()));
    }
    benchmark::Shutdown();
    return 0;
}
