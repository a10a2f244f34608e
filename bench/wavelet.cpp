// The wavelet codec on 8-bit mono and Bayer frames of natural-looking content with sensor-like
// noise: encode and decode MB/s on one core and the compression ratio, beside zstd level 3 and
// the lossless frame coders (Huffman, LZ, run-length) on the same frames. Runs are interleaved,
// so that a change in the machine's load falls on both sides. Targets: a ratio better than
// zstd level 3's at an encode speed of at least 100 MB/s.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/summary.h"
#include "pixmorph/IppImageCompress.h"
#include "pixmorph/IppWavletCompression.h"
#include "tests/support/SceneFrames.h"

#ifdef TARNEL_HAVE_ZSTD
#include <zstd.h>
#endif

namespace {

struct Size {
    std::uint32_t width, height;
    std::uint32_t format;  // 100 mono, 101 Bayer
    std::string Name() const {
        return std::to_string(width) + "x" + std::to_string(height) +
               (format == 101 ? "/bayer" : "/mono");
    }
};
// Both the registration loop and the report loop in main walk this table, so a size added here is
// benchmarked and reported without further changes. The two 2048x2048 entries differ in format
// alone.
constexpr Size kSizes[] = {{1920, 1080, 101}, {2048, 2048, 101}, {2048, 2048, 100}};
constexpr int kRepetitions = 5;

// Builds a frame on first request and hands out the cached one afterwards. The key leaves the
// format out, so 2048x2048 Bayer and mono run on identical bytes and differ only in the format
// code given to the codec. References stay valid while other sizes are added, because std::map
// does not move its elements.
const std::vector<std::uint8_t>& Frame(const Size& size) {
    static std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::uint8_t>> frames;
    auto& frame = frames[{size.width, size.height}];
    if (frame.empty()) frame = testing_support::SceneFrame({size.width, size.height, 1, 1, 255});
    return frame;
}

// The encode and decode benchmarks and WaveletBlock all take their codec from here, so a block is
// decoded with the same settings it was encoded with.
CIppWavletCompression Codec(const Size& size) {
    CIppWavletCompression codec;
    codec.Initialize(size.format, size.width, size.height, 8, 8, 3, 1, 1, 3);
    return codec;
}

// Encodes into a buffer of the codec's maximum size, then cuts it to the length read from the
// block's first four bytes. The resize takes that length as the size of the whole block, those
// four bytes included.
std::vector<std::uint8_t> WaveletBlock(const Size& size) {
    CIppWavletCompression codec = Codec(size);
    std::vector<std::uint8_t> block(codec.MaxBlockSize());
    codec.Encode(nullptr, nullptr, Frame(size).data(), block.data(), block.size());
    std::uint32_t length = 0;
    std::memcpy(&length, block.data(), 4);
    block.resize(length);
    return block;
}

void BM_WaveletEncode(benchmark::State& state, Size size) {
    CIppWavletCompression codec = Codec(size);
    const std::vector<std::uint8_t>& frame = Frame(size);
    // Allocated once before the loop, like the codec and the frame, so that the timing covers the
    // encode alone.
    std::vector<std::uint8_t> block(codec.MaxBlockSize());
    for (auto _ : state) {
        if (!codec.Encode(nullptr, nullptr, frame.data(), block.data(), block.size())) {
            state.SkipWithError("encode failed");
        }
        benchmark::DoNotOptimize(block.data());
    }
    // Counts raw frame bytes rather than compressed ones, so the rates of coders with different
    // ratios can be compared directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}

void BM_WaveletDecode(benchmark::State& state, Size size) {
    CIppWavletCompression codec = Codec(size);
    // Encoded before the loop, so no encode time enters the decode figure.
    const std::vector<std::uint8_t> block = WaveletBlock(size);
    std::vector<std::uint8_t> out(Frame(size).size());
    for (auto _ : state) {
        if (!codec.Decode(block.data(), block.size(), nullptr, nullptr, out.data(), out.size())) {
            state.SkipWithError("decode failed");
        }
        benchmark::DoNotOptimize(out.data());
    }
    // The rate is in decoded bytes, the same basis as the encode benchmarks use.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}

struct Coder {
    const char* name;
    IppCompressType type;
};
constexpr Coder kCoders[] = {
    {"Huffman", IPP_COMPRESS_HUFFMAN}, {"LZ", IPP_COMPRESS_LZ}, {"RLE", IPP_COMPRESS_RLE}};

// Compresses the frame once, untimed, and reads the compressed length from the block's first four
// bytes, as WaveletBlock does.
std::size_t CoderSize(const Size& size, IppCompressType type) {
    CIppImageCompress coder;
    const std::vector<std::uint8_t>& frame = Frame(size);
    // InitCompress has to come before EncodeImage: it is the call that receives the coder type,
    // and its result sizes the output buffer.
    std::vector<std::uint8_t> block(coder.InitCompress(type, frame.size()));
    coder.EncodeImage(frame.data(), block.data(), block.size());
    std::uint32_t length = 0;
    std::memcpy(&length, block.data(), 4);
    return length;
}

void BM_CoderEncode(benchmark::State& state, Size size, IppCompressType type) {
    CIppImageCompress coder;
    const std::vector<std::uint8_t>& frame = Frame(size);
    std::vector<std::uint8_t> block(coder.InitCompress(type, frame.size()));
    for (auto _ : state) {
        coder.EncodeImage(frame.data(), block.data(), block.size());
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}

#ifdef TARNEL_HAVE_ZSTD
std::size_t ZstdSize(const Size& size) {
    const std::vector<std::uint8_t>& frame = Frame(size);
    // With ZSTD_compressBound bytes of room, the compression cannot fail because the output is too
    // small.
    std::vector<std::uint8_t> out(ZSTD_compressBound(frame.size()));
    return ZSTD_compress(out.data(), out.size(), frame.data(), frame.size(), 3);
}

void BM_ZstdCompress(benchmark::State& state, Size size) {
    const std::vector<std::uint8_t>& frame = Frame(size);
    std::vector<std::uint8_t> out(ZSTD_compressBound(frame.size()));
    // One context serves every iteration, which keeps its allocation out of the timing.
    ZSTD_CCtx* context = ZSTD_createCCtx();
    for (auto _ : state) {
        const std::size_t written =
            ZSTD_compressCCtx(context, out.data(), out.size(), frame.data(), frame.size(), 3);
        if (ZSTD_isError(written)) state.SkipWithError("zstd failed");
    }
    ZSTD_freeCCtx(context);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}
#else
// Lets main compile unchanged in a build without zstd; the ratio against zstd then comes out as 0.
std::size_t ZstdSize(const Size&) {
    return 0;  // not measured
}
#endif

// Gives for example "Wavelet/encode/1920x1080/bayer". Results are looked up by this string after
// the run, so registration and report must build it from the same parts.
std::string Name(const std::string& what, const Size& size) {
    return what + "/" + size.Name();
}

// The first of `arguments` is the benchmark function; the rest are stored by value and passed to
// it after the state on each run.
template <typename... Arguments>
void Register(const std::string& name, Arguments... arguments) {
    benchmark::RegisterBenchmark(name.c_str(), arguments...)
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    for (const Size& size : kSizes) {
        Register(Name("Wavelet/encode", size), BM_WaveletEncode, size);
        Register(Name("Wavelet/decode", size), BM_WaveletDecode, size);
        for (const Coder& coder : kCoders) {
            Register(Name(std::string(coder.name) + "/encode", size), BM_CoderEncode, size,
                     coder.type);
        }
#ifdef TARNEL_HAVE_ZSTD
        Register(Name("Zstd3/compress", size), BM_ZstdCompress, size);
#endif
    }
    bench_support::RatioReporter reporter;
    bench_support::RunBenchmarks(argc, argv, reporter, true);

    using bench_support::ReportRatio;
    using bench_support::ReportValue;
    // Decimal megabytes per second; usable only once RunBenchmarks has filled the reporter.
    const auto mbs = [&](const std::string& name) { return reporter.Bandwidth(name) / 1e6; };
    for (const Size& size : kSizes) {
        const std::string prefix = size.Name() + " ";
        const double frameBytes = static_cast<double>(Frame(size).size());
        // The compressed sizes are computed afresh here, outside the timed runs, from the same
        // cached frame.
        const double waveletBytes = static_cast<double>(WaveletBlock(size).size());
        // The frame size cancels out of the two ratios, leaving zstd's size over the wavelet's:
        // 1.5 MB against 1.0 MB gives 1.5, and above 1.0 the wavelet block is the smaller one.
        ReportRatio(prefix + "wavelet compression ratio / zstd level 3's",
                    static_cast<double>(ZstdSize(size)) / waveletBytes, 1.0);
        // An encode at 150 MB/s gives 1.5; 1.0 is exactly the target speed.
        ReportRatio(prefix + "wavelet encode MB/s / 100 MB/s",
                    mbs(Name("Wavelet/encode", size)) / 100, 1.0);
        ReportValue(prefix + "wavelet compression ratio", frameBytes / waveletBytes, "x");
        ReportValue(prefix + "wavelet decode", mbs(Name("Wavelet/decode", size)), "MB/s");
#ifdef TARNEL_HAVE_ZSTD
        ReportValue(prefix + "zstd level 3 encode", mbs(Name("Zstd3/compress", size)), "MB/s");
#endif
        for (const Coder& coder : kCoders) {
            ReportValue(prefix + coder.name + " compression ratio",
                        frameBytes / static_cast<double>(CoderSize(size, coder.type)), "x");
            ReportValue(prefix + coder.name + " encode",
                        mbs(Name(std::string(coder.name) + "/encode", size)), "MB/s");
        }
    }
    return 0;
}
