// The lossless frame coders of the six compression codes (2 "RLE", 3 "Huffman", 4 "LZ" through
// CImageCompress; 5-7, the fast forms, through CIppImageCompress) on 1920 x 1080 Mono8, Mono16
// (12 significant bits) and BGR24 frames of a natural-looking scene with sensor noise: encode
// and decode MB/s and the compression ratio per code, side by side with the libraries called
// directly on the same bytes (LZ4 at its fast level and at the coder's high-compression level,
// the project's byte Huffman coder, and zstd level 1 when it is there), and LZ4's default
// high-compression level 9 for the choice of level. Runs are interleaved, so that a change in
// the machine's load falls on both sides of a ratio. Each coder built on a library must run at
// least 0.9 of that library called directly; allocations per call (after the first) must be 0.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lz4hc.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/allocation_count.h"
#include "bench/ratio_reporter.h"
#include "bench/summary.h"
#include "kestrix/ImageCompress.h"
#include "pixmorph/IppImageCompress.h"
#include "rawcodec/ByteHuffman.h"
#include "tests/support/SceneFrames.h"

#ifdef TARNEL_HAVE_ZSTD
#include <zstd.h>
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

// The name does double duty: it keys the frame cache in Frame and forms the middle part of each
// benchmark's name, so it must differ between entries.
struct FrameKind {
    const char* name;
    testing_support::SceneLayout layout;
};
constexpr FrameKind kFrames[] = {
    {"Mono8", {1920, 1080, 1, 1, 255}},
    {"Mono16", {1920, 1080, 1, 2, 4095}},
    {"BGR24", {1920, 1080, 3, 1, 255}},
};
constexpr int kRepetitions = 5;

// Makes the scene on the first request for a name and hands out the cached copy afterwards, so
// encode, decode and ratio passes all see the same bytes. Nodes of a std::map don't move, so a
// returned reference stays valid when later kinds are added.
const Bytes& Frame(const FrameKind& kind) {
    static std::map<std::string, Bytes> frames;
    Bytes& frame = frames[kind.name];
    if (frame.empty()) frame = testing_support::SceneFrame(kind.layout);
    return frame;
}

// One way of coding a frame: encode into a block buffer, decode a block back. Each keeps its
// state (codec objects, contexts) across calls, as a sequencer does.
class Coder {
  public:
    // Coders are destroyed through unique_ptr<Coder>, so the destructor must be virtual for a
    // derived one, such as the zstd coder's, to run.
    virtual ~Coder() = default;
    // The block's size, 0 on failure.
    virtual std::size_t Encode(const Bytes& frame, Bytes& block) = 0;
    // size is what Encode returned, not block.size(), which is the larger capacity. The caller
    // must size frame to the full decoded length beforehand, because implementations take
    // frame.size() as the output capacity or the expected length.
    virtual bool Decode(const Bytes& block, std::size_t size, Bytes& frame) = 0;
    // Must be called before the first Encode: it gives the capacity for the block, and for StandIn
    // it also sets up the codec.
    virtual std::size_t Bound(std::size_t frameSize) = 0;
};

// Adapts a frame codec class to Coder. Type is an auto parameter so that the constants of either
// codec class fit, whatever their type.
template <typename Codec, auto Type>
class StandIn : public Coder {
  public:
    std::size_t Bound(std::size_t frameSize) override {
        // This call both selects the compression type and yields the block capacity, so skipping
        // Bound would leave the codec without its setup.
        return codec_.InitCompress(Type, frameSize);
    }
    std::size_t Encode(const Bytes& frame, Bytes& block) override {
        if (!codec_.EncodeImage(frame.data(), block.data(), block.size())) return 0;
        // EncodeImage reports only success; the block's length is read from its first four bytes,
        // in the machine's byte order. That value later goes back to DecodeImage as the size of
        // the whole block.
        std::uint32_t length;
        std::memcpy(&length, block.data(), 4);
        return length;
    }
    bool Decode(const Bytes& block, std::size_t size, Bytes& frame) override {
        return codec_.DecodeImage(block.data(), size, frame.data(), frame.size());
    }

  private:
    Codec codec_;
};

// Level 0 selects LZ4's fast compressor, any other level the high-compression one. Decoding is the
// same for both, as they share one block format.
class Lz4Direct : public Coder {
  public:
    explicit Lz4Direct(int level) : level_(level) {}
    std::size_t Bound(std::size_t frameSize) override {
        // LZ4 takes sizes as int; the largest frame here, 1920 * 1080 * 3 = 6,220,800 bytes, fits
        // easily. The bound is n + n / 255 + 16, so a Mono8 frame of 2,073,600 bytes needs
        // 2,081,747.
        return std::size_t(LZ4_compressBound(int(frameSize)));
    }
    std::size_t Encode(const Bytes& frame, Bytes& block) override {
        const auto* from = reinterpret_cast<const char*>(frame.data());
        auto* to = reinterpret_cast<char*>(block.data());
        // The extState forms work in memory supplied by the caller, so repeated calls don't
        // allocate a state. The final 1 of the fast call is its acceleration, LZ4's default.
        const int n = level_ == 0
                          ? LZ4_compress_fast_extState(fast_.data(), from, to, int(frame.size()),
                                                       int(block.size()), 1)
                          : LZ4_compress_HC_extStateHC(hc_.data(), from, to, int(frame.size()),
                                                       int(block.size()), level_);
        return n > 0 ? std::size_t(n) : 0;
    }
    bool Decode(const Bytes& block, std::size_t size, Bytes& frame) override {
        // LZ4 returns the number of bytes decoded, or a negative value for a malformed block.
        // Comparing with the full frame size turns a block that decodes short into a failure too.
        return LZ4_decompress_safe(reinterpret_cast<const char*>(block.data()),
                                   reinterpret_cast<char*>(frame.data()), int(size),
                                   int(frame.size())) == int(frame.size());
    }

  private:
    int level_;
    std::vector<std::max_align_t> fast_ = State(LZ4_sizeofState());
    std::vector<std::max_align_t> hc_ = State(LZ4_sizeofStateHC());
    // Elements of max_align_t give the state the alignment LZ4 needs, which a byte vector's type
    // would not promise. The + 1 covers the remainder of the division: with 32-byte elements, 100
    // bytes give 100 / 32 + 1 = 4 elements, or 128 bytes.
    static std::vector<std::max_align_t> State(int bytes) {
        return std::vector<std::max_align_t>(std::size_t(bytes) / sizeof(std::max_align_t) + 1);
    }
};

class HuffmanDirect : public Coder {
  public:
    std::size_t Bound(std::size_t frameSize) override { return bixor::ByteHuffmanBound(frameSize); }
    std::size_t Encode(const Bytes& frame, Bytes& block) override {
        return bixor::ByteHuffmanEncode(frame, block);
    }
    bool Decode(const Bytes& block, std::size_t size, Bytes& frame) override {
        // The block buffer keeps its full capacity, so the span is cut to the coded bytes and the
        // decoder doesn't see the unused tail.
        return bixor::ByteHuffmanDecode(std::span(block).first(size), frame);
    }
};

#ifdef TARNEL_HAVE_ZSTD
// Owns one context per direction and reuses it for every call, so that context setup isn't part of
// the measured time.
class Zstd1 : public Coder {
  public:
    ~Zstd1() override {
        ZSTD_freeCCtx(compress_);
        ZSTD_freeDCtx(decompress_);
    }
    std::size_t Bound(std::size_t frameSize) override { return ZSTD_compressBound(frameSize); }
    std::size_t Encode(const Bytes& frame, Bytes& block) override {
        const std::size_t n =
            ZSTD_compressCCtx(compress_, block.data(), block.size(), frame.data(), frame.size(), 1);
        // zstd returns errors as very large size_t values, so without this test a failure would
        // pass for an enormous block.
        return ZSTD_isError(n) ? 0 : n;
    }
    // One comparison covers errors and short output, since an error code can't equal a frame's
    // size.
    bool Decode(const Bytes& block, std::size_t size, Bytes& frame) override {
        return ZSTD_decompressDCtx(decompress_, frame.data(), frame.size(), block.data(), size) ==
               frame.size();
    }

  private:
    ZSTD_CCtx* compress_ = ZSTD_createCCtx();
    ZSTD_DCtx* decompress_ = ZSTD_createDCtx();
};
#endif

// make builds a new coder on each call, so no benchmark inherits codec state from another. The
// name is also the key by which main finds the coder and its results.
struct CoderKind {
    std::string name;
    std::function<std::unique_ptr<Coder>()> make;
};

const std::vector<CoderKind>& Coders() {
    // Static and const, so the elements never move: main registers pointers to them that are used
    // when the benchmarks run later.
    static const std::vector<CoderKind> coders = {
        {"RLE", [] { return std::make_unique<StandIn<CImageCompress, COMPRESS_RLE>>(); }},
        {"Huffman", [] { return std::make_unique<StandIn<CImageCompress, COMPRESS_HUFFMAN>>(); }},
        {"LZ", [] { return std::make_unique<StandIn<CImageCompress, COMPRESS_LZ>>(); }},
        {"RLE (Fast)",
         [] { return std::make_unique<StandIn<CIppImageCompress, IPP_COMPRESS_RLE>>(); }},
        {"Huffman (Fast)",
         [] { return std::make_unique<StandIn<CIppImageCompress, IPP_COMPRESS_HUFFMAN>>(); }},
        {"LZ (Fast)",
         [] { return std::make_unique<StandIn<CIppImageCompress, IPP_COMPRESS_LZ>>(); }},
        {"LZ4 fast direct", [] { return std::make_unique<Lz4Direct>(0); }},
        {"LZ4 HC level " + std::to_string(kestrix::kStrongLzLevel) + " direct",
         [] { return std::make_unique<Lz4Direct>(kestrix::kStrongLzLevel); }},
        {"LZ4 HC level 9 direct", [] { return std::make_unique<Lz4Direct>(9); }},
        {"Huffman coder direct", [] { return std::make_unique<HuffmanDirect>(); }},
#ifdef TARNEL_HAVE_ZSTD
        {"zstd level 1", [] { return std::make_unique<Zstd1>(); }},
#endif
    };
    return coders;
}

// A coder set up for a frame, with its block of the frame.
struct Prepared {
    std::unique_ptr<Coder> coder;
    // Stays at the capacity Bound gave; only the first size bytes are coded data.
    Bytes block;
    std::size_t size = 0;
};

// The order matters: Bound sets up the codec and sizes the block that Encode writes into. This
// first Encode also takes first-use costs out of the loops that follow.
Prepared Prepare(const CoderKind& kind, const Bytes& frame) {
    Prepared p{kind.make(), {}, 0};
    p.block.resize(p.coder->Bound(frame.size()));
    p.size = p.coder->Encode(frame, p.block);
    return p;
}

// Gives, for example, "encode/Mono8/RLE". Registration and the later result lookup both build
// names here, so the two must keep matching.
std::string Name(const char* operation, const FrameKind& frame, const CoderKind& coder) {
    return std::string(operation) + "/" + frame.name + "/" + coder.name;
}

void BM_Encode(benchmark::State& state, const FrameKind* kind, const CoderKind* coderKind) {
    const Bytes& frame = Frame(*kind);
    Prepared p = Prepare(*coderKind, frame);
    for (auto _ : state) {
        if (p.coder->Encode(frame, p.block) == 0) state.SkipWithError("encode failed");
        benchmark::DoNotOptimize(p.block.data());
    }
    // Counts uncompressed bytes in both directions, so speeds compare between coders however small
    // their blocks are.
    state.SetBytesProcessed(std::int64_t(state.iterations() * frame.size()));
}

void BM_Decode(benchmark::State& state, const FrameKind* kind, const CoderKind* coderKind) {
    const Bytes& frame = Frame(*kind);
    Prepared p = Prepare(*coderKind, frame);
    Bytes out(frame.size());
    for (auto _ : state) {
        if (!p.coder->Decode(p.block, p.size, out)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    // Checked after the loop, so the comparison isn't timed; it sees the output of the last
    // decode.
    if (out != frame) state.SkipWithError("decoded frame differs");
    state.SetBytesProcessed(std::int64_t(state.iterations() * frame.size()));
}

// operator new calls of one encode and one decode after the first of each.
std::int64_t AllocationsPerCall(const CoderKind& kind, const Bytes& frame) {
    Prepared p = Prepare(kind, frame);
    Bytes out(frame.size());
    // The first decode may allocate working memory, so it runs before the counter is read, as
    // Prepare's first encode does.
    p.coder->Decode(p.block, p.size, out);
    const std::int64_t before = bench_support::g_newCalls.load();
    p.coder->Encode(frame, p.block);
    p.coder->Decode(p.block, p.size, out);
    return bench_support::g_newCalls.load() - before;
}

// The stand-in codes built on a library, each with the library called directly.
struct Baseline {
    const char* code;
    std::string library;
};

}  // namespace

int main(int argc, char** argv) {
    for (const FrameKind& frame : kFrames) {
        for (const CoderKind& coder : Coders()) {
            using Body = void (*)(benchmark::State&, const FrameKind*, const CoderKind*);
            for (const auto& [operation, function] :
                 {std::pair<const char*, Body>{"encode", BM_Encode}, {"decode", BM_Decode}}) {
                // frame and coder are references to elements of static storage, so their addresses
                // remain valid until RunBenchmarks calls the bodies.
                benchmark::RegisterBenchmark(Name(operation, frame, coder).c_str(), function,
                                             &frame, &coder)
                    ->Repetitions(kRepetitions)
                    ->ReportAggregatesOnly(true)
                    ->MinTime(0.2)
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
    bench_support::RatioReporter reporter;
    bench_support::RunBenchmarks(argc, argv, reporter, true);

    using bench_support::ReportRatio;
    using bench_support::ReportValue;
    // Must be spelled exactly as in Coders(), because results are looked up by this text.
    const std::string hc = "LZ4 HC level " + std::to_string(kestrix::kStrongLzLevel) + " direct";
    const Baseline baselines[] = {
        {"LZ", hc},
        {"LZ (Fast)", "LZ4 fast direct"},
        {"Huffman", "Huffman coder direct"},
        {"Huffman (Fast)", "Huffman coder direct"},
    };
    // An unknown name yields the first entry, RLE, instead of an error, so every name passed in
    // must match one in Coders(). The explicit return type avoids copying the entry.
    auto find = [](const std::string& name) -> const CoderKind& {
        for (const CoderKind& coder : Coders()) {
            if (coder.name == name) return coder;
        }
        return Coders().front();
    };
    const auto mbs = [&](const std::string& name) { return reporter.Bandwidth(name) / 1e6; };
    for (const FrameKind& frame : kFrames) {
        const Bytes& bytes = Frame(frame);
        const std::string prefix = std::string(frame.name) + " ";
        // Filled for all coders before any ratio between two is taken; operator[] on a name not
        // yet stored would insert 0.
        std::map<std::string, double> ratio;
        for (const CoderKind& coder : Coders()) {
            // Codes the frame once more outside the benchmarks, just to learn the block size. A
            // block of half the frame's size gives a ratio of 2.
            const Prepared p = Prepare(coder, bytes);
            ratio[coder.name] = double(bytes.size()) / double(p.size);
            ReportValue(prefix + coder.name + " encode", mbs(Name("encode", frame, coder)), "MB/s");
            ReportValue(prefix + coder.name + " decode", mbs(Name("decode", frame, coder)), "MB/s");
            ReportRatio(prefix + coder.name + " compression ratio", ratio[coder.name]);
        }
        for (const Baseline& b : baselines) {
            for (const char* operation : {"encode", "decode"}) {
                ReportRatio(prefix + b.code + " " + operation + " speed / " + b.library + "'s",
                            mbs(Name(operation, frame, find(b.code))) /
                                mbs(Name(operation, frame, find(b.library))),
                            0.9);
            }
            // The frame size cancels out, leaving the library's block size over the code's:
            // 1,000,000 against 1,050,000 bytes gives about 0.95, above the 0.9 limit.
            ReportRatio(prefix + b.code + " size ratio / " + b.library + "'s",
                        ratio[b.code] / ratio[b.library], 0.9);
        }
        ReportRatio(prefix + "LZ size ratio / LZ4 HC level 9's",
                    ratio["LZ"] / ratio["LZ4 HC level 9 direct"]);
#ifdef TARNEL_HAVE_ZSTD
        for (const char* code : {"RLE", "Huffman", "LZ", "LZ (Fast)"}) {
            ReportRatio(prefix + code + " size ratio / zstd level 1's",
                        ratio[code] / ratio["zstd level 1"]);
        }
#endif
        std::int64_t allocations = 0;
        for (const char* code :
             {"RLE", "Huffman", "LZ", "RLE (Fast)", "Huffman (Fast)", "LZ (Fast)"}) {
            // Sums over the six codes, so a single allocation in any of them makes the frame
            // kind's total nonzero.
            allocations += AllocationsPerCall(find(code), bytes);
        }
        bench_support::ReportAllocations(prefix + "allocations of an encode and a decode call",
                                         allocations);
    }
    benchmark::Shutdown();
    return 0;
}
