// The imaging library's video classes against libavcodec called directly with the same
// settings, in the same run: each iteration codes (or decodes) one 1920x1088 frame of a moving
// natural-looking scene through the class and the same frame directly, so that both see the
// same load. "ratio" is the direct time over the class's (target: at least 0.95). Then the
// conversions of images to planar YUV 4:2:0 for the encoders (BGR24, BGRx, 12-bit Bayer, YUV
// 4:2:2) against libswscale doing the same conversion (target: at least 1.0).
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/summary.h"
#include "bench/video_direct.h"
#include "pixmorph/IppImageConverter.h"
#include "pixmorph/VideoCodecs.h"
#include "seqlib/Codes.h"
#include "video/PlanarYuv.h"

namespace {

using namespace video_bench;

// Encoders of the classes, one call each.
struct Encoder {
    // All three encoders are members, but only the one that matches kind is initialised and
    // called.
    CH264Conversion h264;
    CHEVCEncoder hevc;
    CMPEG4Conversion mpeg4;
    Kind kind;

    explicit Encoder(Kind k) : kind(k) {
        bool synchronous = false;
        if (kind == Kind::kH264) {
            // The CPU is selected before Initialize, here and for HEVC; the MPEG-4 class is set up
            // by Initialize alone.
            h264.SetHDAccelEncoder(kGpuDeviceCpu, synchronous, -1, nullptr);
            h264.Initialize(true, kWidth, kHeight, kVideoSourceYUV420, kGop, kRate, 8, 0, 0);
        } else if (kind == Kind::kHevc) {
            hevc.SetHDAccelEncoder(kGpuDeviceCpu, synchronous, -1, nullptr);
            hevc.Initialize(kWidth, kHeight, kVideoSourceYUV420, kGop, kRate, 8, 0);
        } else {
            mpeg4.Initialize(true, kWidth, kHeight, kVideoSourceYUV420, kGop, kRate, 8, 0);
        }
    }
    // Codes one frame into the caller's buffer, whose full size is passed as its capacity. The
    // buffer is not shrunk here: the record states its own length in its first bytes, which
    // Decoding reads.
    bool Encode(std::vector<std::uint8_t>& record, const Yuv420& in) {
        const auto [y, u, v] = std::tuple(in.y.data(), in.u.data(), in.v.data());
        if (kind == Kind::kH264) return h264.EncodeImage(record.data(), y, u, v, record.size()) > 0;
        if (kind == Kind::kHevc) return hevc.EncodeImage(record.data(), y, u, v, record.size());
        return mpeg4.EncodeImage(record.data(), y, u, v, record.size());
    }
};

void Encoding(benchmark::State& state, Kind kind) {
    const std::vector<Yuv420>& scene = Scene();
    Encoder ours(kind);
    Direct direct;
    if (!direct.OpenEncoder(kind)) {
        state.SkipWithError("the encoder cannot be opened");
        return;
    }
    // One buffer serves all iterations. The extra 8 bytes are for the header that stands before
    // the coded stream in a record.
    std::vector<std::uint8_t> record(kLuma * 3 + 8);
    double oursSeconds = 0, directSeconds = 0;
    int n = 0;
    for (auto _ : state) {
        const Yuv420& frame = scene[n % kSceneFrames];
        // Both lambdas code the same frame, which was picked before n++ takes effect. Alternate
        // returns the class's seconds, or a negative number on failure, and adds the direct side's
        // seconds to directSeconds.
        const double o = Alternate(
            n++, [&] { return ours.Encode(record, frame); },
            [&] { return direct.Encode(frame) != 0; }, directSeconds);
        if (o < 0) state.SkipWithError("encoding failed");
        oursSeconds += o;
        // SkipWithError does not leave the loop body, so this line still runs after a failure; the
        // clamp keeps a negative time from being reported.
        state.SetIterationTime(std::max(o, 0.0));
    }
    state.counters["fps"] = static_cast<double>(state.iterations()) / oursSeconds;
    // Sums are divided, not averaged per frame, so slow frames weigh more: 9.5 s direct over 10 s
    // for the class gives 0.95.
    state.counters["ratio"] = directSeconds / oursSeconds;
}

// Decoders of the classes, one call each.
struct Decoder {
    // As in Encoder, only the member that matches kind is initialised and decodes, though Restart
    // reaches all three.
    CH264Conversion h264;
    CHEVCDecoder hevc;
    CMPEG4Conversion mpeg4;
    Kind kind;

    explicit Decoder(Kind k) : kind(k) {
        if (kind == Kind::kH264) h264.Initialize(false, kWidth, kHeight, 2, 0, 0, 8, 0, 0);
        if (kind == Kind::kHevc) hevc.Initialize(kWidth, kHeight, 8, 0);
        if (kind == Kind::kMpeg4) mpeg4.Initialize(false, kWidth, kHeight, 2, 8, 0, 8, 0);
    }
    // n is the frame's number within the GOP, counted from 1. The class takes the whole record
    // with its header, unlike the direct decoder.
    bool Decode(int n, const std::vector<std::uint8_t>& r, std::vector<std::uint8_t>& pixels) {
        if (kind == Kind::kH264)
            return h264.DecodeImage(n, r.data(), pixels.data(), r.size(), pixels.size());
        if (kind == Kind::kHevc)
            return hevc.DecodeImage(n, r.data(), pixels.data(), r.size(), pixels.size()) > 0;
        return mpeg4.DecodeImage(n, r.data(), pixels.data(), r.size(), pixels.size());
    }
    // No Initialize follows this call, so the next Decode relies on the settings made in the
    // constructor still holding.
    void Restart() {
        h264.ReleaseDecodeResource();
        hevc.ReleaseDecodeResource();
        mpeg4.ReleaseDecodeResource();
    }
};

void Decoding(benchmark::State& state, Kind kind) {
    // One GOP of records, decoded over and over from its key frame.
    std::vector<std::vector<std::uint8_t>> records;
    {
        // The inner scope destroys the encoder before any decoding is timed.
        Encoder encoder(kind);
        for (int n = 0; n < kGop; ++n) {
            std::vector<std::uint8_t> record(kLuma * 3 + 8);
            encoder.Encode(record, Scene()[n % kSceneFrames]);
            // The first four bytes are the record's length, lowest byte first, and the count
            // includes the 8-byte header. Bytes 0x10 0x27 0 0 give 16 + 39 * 256 = 10000, so the
            // buffer shrinks to 10000 and the direct decoder later gets 9992. The top byte is
            // widened before its shift, as a value of 0x80 or more would otherwise reach the sign
            // bit of an int.
            record.resize(record[0] | record[1] << 8 | record[2] << 16 |
                          std::size_t{record[3]} << 24);
            records.push_back(std::move(record));
        }
    }
    Decoder ours(kind);
    Direct direct;
    if (!direct.OpenDecoder(kind)) {
        state.SkipWithError("the decoder cannot be opened");
        return;
    }
    std::vector<std::uint8_t> pixels(kLuma * 3), directPixels(kLuma * 3);
    double oursSeconds = 0, directSeconds = 0;
    int n = 0;
    for (auto _ : state) {
        const int at = n++ % kGop;
        // Each pass over the GOP starts both decoders afresh, so the key frame does not follow on
        // from frames left over from the previous pass. This happens before t0 and is not timed
        // itself.
        if (at == 0) {
            ours.Restart();
            avcodec_flush_buffers(direct.context);
        }
        const std::vector<std::uint8_t>& record = records[at];
        const auto t0 = Clock::now();
        if (!ours.Decode(at + 1, record, pixels)) state.SkipWithError("decoding failed");
        const double o = Since(t0);
        const auto t1 = Clock::now();
        // The direct decoder takes the bare stream, so the 8 header bytes are skipped.
        // DoNotOptimize keeps its result in use.
        benchmark::DoNotOptimize(
            direct.Decode(record.data() + 8, record.size() - 8, directPixels.data()));
        directSeconds += Since(t1);
        oursSeconds += o;
        // Only the class's time counts as the iteration's time; the direct time appears in the
        // ratio alone.
        state.SetIterationTime(o);
    }
    state.counters["fps"] = static_cast<double>(state.iterations()) / oursSeconds;
    state.counters["ratio"] = directSeconds / oursSeconds;
}

// The first three fields describe the source image to Allocate, the last two the same conversion
// to libswscale. The two descriptions must agree, or the two sides would do different work.
struct ConversionCase {
    std::uint32_t format, bitDepth, realBitDepth;
    AVPixelFormat swsSource;
    AVPixelFormat swsTarget;
};

constexpr ConversionCase kBgr24{kFormatBgr, 24, 8, AV_PIX_FMT_BGR24, AV_PIX_FMT_YUV420P};
constexpr ConversionCase kBgrx{kFormatBgrx, 32, 8, AV_PIX_FMT_BGR0, AV_PIX_FMT_YUV420P};
// Bayer frames are coded as mono: the 12 significant bits brought to 8 in the Y plane.
constexpr ConversionCase kBayer12{kFormatMonoBayer, 16, 12, AV_PIX_FMT_GRAY12LE, AV_PIX_FMT_GRAY8};
constexpr ConversionCase kYuv422{kFormatYuv422, 16, 8, AV_PIX_FMT_YUYV422, AV_PIX_FMT_YUV420P};

void ToPlanarYuv(benchmark::State& state, ConversionCase c) {
    CQuorinImage image;
    if (!image.Allocate(kWidth, kHeight, c.bitDepth, c.realBitDepth, c.format)) {
        state.SkipWithError("no memory");
        return;
    }
    // A fixed seed gives the same pixels on every run.
    std::mt19937 random(5);
    std::uint8_t* pixels = image.GetImageData()->plane0;
    const std::size_t bytes = image.GetImageInfo()->imageSize;
    for (std::size_t i = 0; i < bytes; ++i)
        pixels[i] = static_cast<std::uint8_t>(random());
    // Random bytes also fill the four bits above a 12-bit sample. The mask clears them, so 0xF3A7
    // becomes 0x03A7 and no sample exceeds 4095.
    if (c.realBitDepth == 12) {
        auto* samples = reinterpret_cast<std::uint16_t*>(pixels);
        for (std::size_t i = 0; i < bytes / 2; ++i)
            samples[i] &= 0x0FFF;
    }
    CQuorinImageConverter converter;
    Yuv420 out, swsOut;
    // A grey target has no chroma, so the class gets null U and V pointers.
    const bool mono = c.swsTarget == AV_PIX_FMT_GRAY8;
    // Source and target have the same size, so only the pixel format changes.
    SwsContext* sws = sws_getContext(kWidth, kHeight, c.swsSource, kWidth, kHeight, c.swsTarget,
                                     SWS_POINT, nullptr, nullptr, nullptr);
    const std::uint8_t* in[4] = {pixels};
    // Rows are taken as tightly packed: at a width of 1920, BGR24 has 1920 * 24 / 8 = 5760 bytes a
    // row, BGRx 7680 and the 16-bit formats 3840.
    const int inPitch[4] = {static_cast<int>(kWidth * c.bitDepth / 8)};
    std::uint8_t* swsPlanes[4] = {swsOut.y.data(), swsOut.u.data(), swsOut.v.data()};
    // In 4:2:0 the U and V planes have half the luma width, 960 bytes a row for 1920.
    const int swsPitch[4] = {kWidth, kWidth / 2, kWidth / 2};
    double oursSeconds = 0, theirs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!ConvertImageToYUV420P(converter, image, out.y.data(), mono ? nullptr : out.u.data(),
                                   mono ? nullptr : out.v.data()))
            state.SkipWithError("conversion failed");
        const double o = Since(t0);
        const auto t1 = Clock::now();
        sws_scale(sws, in, inPitch, 0, kHeight, swsPlanes, swsPitch);
        theirs += Since(t1);
        oursSeconds += o;
        state.SetIterationTime(o);
    }
    sws_freeContext(sws);
    state.counters["ratio"] = theirs / oursSeconds;
    // Counts source bytes, so the rates of formats with different pixel sizes are not directly
    // comparable as frame rates.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    image.Release(true);
}

// With manual time the library goes by SetIterationTime, so each body must call it in every
// iteration. The two seconds are therefore the class's own time, and the direct side's work comes
// on top.
void Frames(benchmark::internal::Benchmark* b) {
    b->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
}

}  // namespace

// The function and capture name form "Encoding/H264", which main builds again to find the
// counters; a name changed here must change there too.
BENCHMARK_CAPTURE(Encoding, H264, Kind::kH264)->Apply(Frames);
BENCHMARK_CAPTURE(Encoding, HEVC, Kind::kHevc)->Apply(Frames);
BENCHMARK_CAPTURE(Encoding, MPEG4, Kind::kMpeg4)->Apply(Frames);
BENCHMARK_CAPTURE(Decoding, H264, Kind::kH264)->Apply(Frames);
BENCHMARK_CAPTURE(Decoding, HEVC, Kind::kHevc)->Apply(Frames);
BENCHMARK_CAPTURE(Decoding, MPEG4, Kind::kMpeg4)->Apply(Frames);
BENCHMARK_CAPTURE(ToPlanarYuv, BGR24, kBgr24)->Apply(Frames);
BENCHMARK_CAPTURE(ToPlanarYuv, BGRx, kBgrx)->Apply(Frames);
BENCHMARK_CAPTURE(ToPlanarYuv, Bayer12, kBayer12)->Apply(Frames);
BENCHMARK_CAPTURE(ToPlanarYuv, YUV422, kYuv422)->Apply(Frames);

int main(int argc, char** argv) {
    bench_support::RatioReporter reporter;
    bench_support::RunBenchmarks(argc, argv, reporter, true);
    // The counters "fps" and "ratio" are those the benchmark bodies set, so they can be read only
    // after RunBenchmarks.
    for (const char* codec : {"H264", "HEVC", "MPEG4"}) {
        for (const char* side : {"Encoding", "Decoding"}) {
            const std::string name = std::string(side) + "/" + codec;
            bench_support::ReportValue(name + " 1920x1088: frames per second",
                                       reporter.Counter(name, "fps"), "frames/s");
            bench_support::ReportRatio(name + " 1920x1088: libavcodec's time / ours",
                                       reporter.Counter(name, "ratio"), 0.95);
        }
    }
    for (const char* source : {"BGR24", "BGRx", "Bayer12", "YUV422"}) {
        const std::string name = std::string("ToPlanarYuv/") + source;
        bench_support::ReportRatio(name + " 1920x1088: libswscale's time / ours",
                                   reporter.Counter(name, "ratio"), 1.0);
    }
    benchmark::Shutdown();
    return 0;
}
