// JPEG encoding on the processor through CIppJpegEncoder and through the JPEG writer of the
// exporter (method 2, one file per frame), each paired call by call with a direct TurboJPEG call
// on the same frame (for the writer: TurboJPEG plus writing the same file), and the median of
// the per-call speed ratios printed (target >= 0.95); then the compression queue's throughput
// behind the simulated GPU encoder (4 MB frames) and the latency of Stop with 0, 10 and 2000
// frames pending.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/summary.h"
#include "export/JpegExporter.h"
#include "pixmorph/JpegEncoder.h"
#include "platform/Text.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/Codes.h"
#include "seqlib/JpegAsyncCompress.h"
#include "tests/support/SimulatedGpu.h"

namespace {

// bitDepth counts the bits of a whole pixel, 8 for mono and 24 for BGR, so bitDepth / 8 is the
// number of interleaved channels. The struct is copied by value into the benchmarks, and name is a
// bare pointer, so it must point to storage that outlives the runs, as the string literals here
// do.
struct Frame {
    const char* name;
    std::uint32_t width, height, format, bitDepth;
};
constexpr Frame kFrames[] = {
    {"1920x1080/mono", 1920, 1080, kFormatMono, 8},
    {"1920x1080/bgr", 1920, 1080, kFormatBgr, 24},
    {"4096x3000/mono", 4096, 3000, kFormatMono, 8},
    {"4096x3000/bgr", 4096, 3000, kFormatBgr, 24},
};
constexpr int kEncoderQualities[] = {50, 85, 90};  // presets 1, 2 and 4
constexpr std::int32_t kWriterPreset = 2;          // quality 85

// Smooth gradients with mild noise, as camera frames look to the encoder.
std::vector<std::uint8_t> CameraLikePixels(const Frame& frame) {
    const std::uint32_t channels = frame.bitDepth / 8;
    std::vector<std::uint8_t> pixels(std::size_t{frame.width} * frame.height * channels);
    // The fixed seed makes every call with the same frame size and format return the same pixels,
    // so both sides of a pair and repeated runs encode identical content.
    std::uint32_t noise = 1;
    for (std::uint32_t y = 0; y < frame.height; ++y) {
        for (std::uint32_t x = 0; x < frame.width; ++x) {
            for (std::uint32_t c = 0; c < channels; ++c) {
                noise = noise * 1664525u + 1013904223u;
                // The channels get different slopes, x + 3y, 2x + 2y and 3x + y, so the colour
                // planes of a BGR frame differ. In the 1920x1080 mono frame, x = 960 and y = 540
                // give (960 + 1620) * 160 / 3000 = 137; with the offset of 40 and noise of 0 to 7
                // the sample is 177 to 184.
                const std::uint32_t base =
                    (x * (c + 1) + y * (3 - c)) * 160 / (frame.width + frame.height);
                pixels[(std::size_t{y} * frame.width + x) * channels + c] =
                    static_cast<std::uint8_t>(40 + base + (noise >> 29));
            }
        }
    }
    return pixels;
}

// The caller owns the result and must hand it to DeleteImage. The pixels are copied as one block,
// so plane0 is taken to hold rows without padding and interleaved channels, as CameraLikePixels
// lays them out.
CQuorinImage* ImageOf(const Frame& frame, const std::vector<std::uint8_t>& pixels) {
    auto* image = new CQuorinImage;
    image->Allocate(frame.width, frame.height, frame.bitDepth, 8, frame.format);
    std::copy(pixels.begin(), pixels.end(), image->GetImageData()->plane0);
    return image;
}

void DeleteImage(CQuorinImage* image) {
    image->Release(true);
    delete image;
}

// The folder of the files written, on a real disk.
std::filesystem::path g_folder;

// Valid only once main has set g_folder. A name always gives the same path, so successive frames
// of a benchmark overwrite one file instead of filling the disk.
std::string ScratchFile(const char* name) {
    return (g_folder / name).string();
}

// Direct TurboJPEG into a buffer of the worst-case size, optionally writing the file: the
// baseline of the ratios.
class DirectTurboJpeg {
  public:
    // Members are initialised in the order they are declared, and this list relies on it: grey_
    // decides sampling_, which in turn decides the size of out_. The object owns the TurboJPEG
    // handle, so pass it by reference: a copy would destroy the same handle a second time.
    DirectTurboJpeg(const Frame& frame, int quality, bool writeFile)
        : frame_(frame),
          quality_(quality),
          writeFile_(writeFile),
          grey_(frame.format == kFormatMono),
          sampling_(grey_ ? TJSAMP_GRAY : TJSAMP_420),
          out_(tjBufSize(int(frame.width), int(frame.height), sampling_)),
          handle_(tjInitCompress()),
          path_(ScratchFile("direct.jpg")) {}
    ~DirectTurboJpeg() { tjDestroy(handle_); }

    void Encode(const std::vector<std::uint8_t>& pixels) {
        unsigned char* stream = out_.data();
        unsigned long length = out_.size();
        // TJFLAG_NOREALLOC makes TurboJPEG write into out_ instead of allocating, which is why
        // out_ has the worst-case size from tjBufSize. The pitch of 0 means tightly packed rows.
        // On return, length holds the size of the JPEG stream, and that is the number of bytes
        // written to the file below.
        tjCompress2(handle_, pixels.data(), int(frame_.width), 0, int(frame_.height),
                    grey_ ? TJPF_GRAY : TJPF_BGR, &stream, &length, sampling_, quality_,
                    TJFLAG_NOREALLOC);
        if (writeFile_) {
            std::FILE* file = std::fopen(path_.c_str(), "wb");
            std::fwrite(stream, 1, length, file);
            std::fclose(file);
        }
        benchmark::DoNotOptimize(out_.data());
    }

  private:
    Frame frame_;
    int quality_;
    bool writeFile_;
    bool grey_;
    int sampling_;
    std::vector<std::uint8_t> out_;
    tjhandle handle_;
    std::string path_;
};

// The ratio of a pair: direct time / our time for each iteration, the two calls alternating
// which goes first, so that a change in the machine's load falls on both; its median is kept.
std::map<std::string, double> g_ratios;

// Ours needs a pixels pointer, which feeds the direct call the same frame, and a call operator
// returning false on failure. It is passed by value but holds pointers, so the caller's locals
// must stay alive until this returns.
template <class Ours>
void RunPaired(benchmark::State& state, const std::string& name, DirectTurboJpeg& direct, Ours ours,
               std::size_t frameBytes) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> ratios;
    bool directFirst = true;
    for (auto _ : state) {
        Clock::duration directTime{}, ourTime{};
        for (int side = 0; side < 2; ++side) {
            // With directFirst true, side 0 runs the direct call and side 1 ours; with it false,
            // side 0 runs ours and side 1 the direct call. Each side therefore runs exactly once
            // per iteration.
            const bool runDirect = (side == 0) == directFirst;
            const Clock::time_point begin = Clock::now();
            if (runDirect) {
                direct.Encode(*ours.pixels);
            } else if (!ours()) {
                // Returning here leaves no entry in g_ratios for this run, so a failed pair does
                // not report a median of partial results.
                state.SkipWithError("our path failed");
                return;
            }
            (runDirect ? directTime : ourTime) = Clock::now() - begin;
        }
        directFirst = !directFirst;
        // Above 1 means ours is faster: 10 ms direct against 8 ms ours gives 1.25.
        ratios.push_back(std::chrono::duration<double>(directTime).count() /
                         std::chrono::duration<double>(ourTime).count());
    }
    // Only the middle element has to be in place, so a full sort isn't needed. With 15 ratios it
    // is index 7, the true median; with 40 it is index 20, the upper of the two middle values.
    std::nth_element(ratios.begin(), ratios.begin() + std::ptrdiff_t(ratios.size() / 2),
                     ratios.end());
    const double median = ratios[ratios.size() / 2];
    g_ratios[name] = median;
    state.counters["ratio"] = median;
    // Doubled because the library's timer spans both calls, and each of them encodes the whole
    // frame.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(frameBytes) * 2);
}

// CIppJpegEncoder on the processor against TurboJPEG.
void BM_Encoder(benchmark::State& state, std::string name, Frame frame, int quality) {
    const std::vector<std::uint8_t> pixels = CameraLikePixels(frame);
    CIppJpegEncoder encoder;
    CJPEGIppImageInitParam param;
    param.quality = quality;
    JPEG_ENCODER kind = JPEG_ENCODER_CPU;
    encoder.Initialize(param, frame.width, frame.height, frame.bitDepth, 8, frame.format, kind,
                       false, 0, nullptr, nullptr);
    // Allocated once, before the timed loop, as out_ is on the direct side, so neither side pays
    // for its output buffer during the measurement.
    std::vector<std::uint8_t> record(CIppJpegEncoder::RecordCapacity(
        frame.width, frame.height, frame.format, frame.bitDepth, 0));
    struct Ours {
        const std::vector<std::uint8_t>* pixels;
        CIppJpegEncoder* encoder;
        std::vector<std::uint8_t>* record;
        Frame frame;
        bool operator()() const {
            return encoder->Encode(frame.width, frame.height, frame.bitDepth, 8, frame.format,
                                   nullptr, nullptr, pixels->data(), record->data(), record->size(),
                                   nullptr, 0);
        }
    };
    DirectTurboJpeg direct(frame, quality, false);
    RunPaired(state, name, direct, Ours{&pixels, &encoder, &record, frame}, pixels.size());
}

// The exporter's JPEG writer (method 2, one file per frame) against TurboJPEG plus the write.
void BM_Writer(benchmark::State& state, std::string name, Frame frame) {
    const std::vector<std::uint8_t> pixels = CameraLikePixels(frame);
    CQuorinImage* image = ImageOf(frame, pixels);
    CQuorinImageConverter converter;
    // Declared after the converter, so it is destroyed first and the converter whose address it
    // receives outlives it.
    CJpegExporter writer;
    writer.SetCompressionMethod(2, 1, -1);
    writer.SetQualityPreset(kWriterPreset);
    writer.SetConverter(&converter);
    const std::wstring path = platform::Utf8ToWide(ScratchFile("writer.jpg"));
    struct Ours {
        const std::vector<std::uint8_t>* pixels;
        CJpegExporter* writer;
        const CQuorinImage* image;
        const std::wstring* path;
        bool operator()() const { return writer->ExportImage(image, 0, path->c_str()); }
    };
    // The quality comes from the same preset as the writer's, and the file is written too, so both
    // sides do comparable work.
    DirectTurboJpeg direct(frame, CJpegExporter::PresetQuality(kWriterPreset), true);
    RunPaired(state, name, direct, Ours{&pixels, &writer, image, &path}, pixels.size());
    writer.Close();
    DeleteImage(image);
}

// A client that hands each queued frame to the GPU encoder and drops the finished records.
class DiscardingClient : public CJpegAsyncCompressCallback {
  public:
    CIppJpegEncoder* encoder = nullptr;
    // Atomic because BM_QueueOnGpu polls the count while frames are still being finished.
    std::atomic<int> written{0};
    bool PrepareFrame(const CQuorinImage* source, CompressQueueItem* item) override {
        if (encoder == nullptr) return true;  // nothing encodes: the frame stays pending
        const ImageInfo& info = *source->GetImageInfo();
        return encoder->Encode(info.width, info.height, info.bitDepth, 8, info.imageFormat, nullptr,
                               nullptr, source->GetImageData()->plane0, item, 0, nullptr, 0);
    }
    bool WriteFrame(CQuorinImage*, const std::uint8_t*, std::int32_t) override {
        ++written;
        return true;
    }
};

void BM_QueueOnGpu(benchmark::State& state) {
    constexpr int kBatch = 32;
    const Frame frame{"2048x2048/mono", 2048, 2048, kFormatMono, 8};  // 4 MB
    CQuorinImage* image = ImageOf(frame, CameraLikePixels(frame));
    const jpeg_test::SimulatedGpuBackend backend;
    CGPUProcessStruct device = jpeg_test::SimulatedGpuBackend::LoadDevice(2);
    DiscardingClient client;
    CJpegAsyncCompressManager manager;
    CIppJpegEncoder encoder;
    CJPEGIppImageInitParam param;
    param.quality = 85;
    JPEG_ENCODER kind = JPEG_ENCODER_GPU;
    encoder.Initialize(param, frame.width, frame.height, 8, 8, kFormatMono, kind, false, 0, &device,
                       &manager);
    // Must be set before Start: with a null encoder PrepareFrame starts no encoding, the frames
    // would stay pending, and the wait in the loop below would never end.
    client.encoder = &encoder;
    manager.Start(0, &client);
    int queued = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            queued += manager.Queue(image, nullptr, 0) ? 1 : 0;
        // Both counts run on across iterations and neither is reset. Only frames that Queue
        // accepted are added to queued, so a refused frame cannot make this wait forever. Each
        // iteration thus ends with its batch fully written, and its time covers encoding as well
        // as queueing.
        while (client.written.load() < queued)
            std::this_thread::yield();
    }
    // The manager stops before the encoder is uninitialised, because its client calls into that
    // encoder.
    manager.Stop();
    encoder.UnInitialize();
    DeleteImage(image);
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kBatch);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kBatch *
                            std::int64_t(frame.width * frame.height));
}

// Only Stop is timed. Starting the manager and queueing the frames happen with the timer paused,
// and every iteration starts the same manager again, so Start and Stop must stay paired.
void BM_StopLatency(benchmark::State& state) {
    const int pending = static_cast<int>(state.range(0));
    CQuorinImage image;
    image.Allocate(64, 64, 8, 8, kFormatMono);
    DiscardingClient client;  // no encoder: queued frames stay pending
    CJpegAsyncCompressManager manager;
    for (auto _ : state) {
        state.PauseTiming();
        manager.Start(0, &client);
        for (int i = 0; i < pending; ++i)
            manager.Queue(&image, nullptr, 0);
        state.ResumeTiming();
        manager.Stop();
    }
    image.Release(true);
}

}  // namespace

int main(int argc, char** argv) {
    // Declared first so that the folder outlives every benchmark that writes into g_folder.
    const testing_support::TempDir folder(bench_support::DiskRoot());
    g_folder = folder.Path();
    std::vector<std::string> paired;
    for (const Frame& frame : kFrames) {
        // The larger frames take longer to encode, so they get fewer iterations; the count is also
        // the number of ratios behind each median.
        const int iterations = frame.width > 2000 ? 15 : 40;
        for (const int quality : kEncoderQualities) {
            // The name is also passed to the benchmark as an argument and serves as the key in
            // g_ratios. The library's own run name would not do, as it gains suffixes such as the
            // iteration count.
            paired.push_back("Encoder/" + std::string(frame.name) + "/q" + std::to_string(quality));
            benchmark::RegisterBenchmark(paired.back().c_str(), BM_Encoder, paired.back(), frame,
                                         quality)
                ->Iterations(iterations)
                ->UseRealTime();
        }
        paired.push_back("Writer/" + std::string(frame.name) + "/q" +
                         std::to_string(CJpegExporter::PresetQuality(kWriterPreset)));
        benchmark::RegisterBenchmark(paired.back().c_str(), BM_Writer, paired.back(), frame)
            ->Iterations(iterations)
            ->UseRealTime();
    }
    // Real time is used because work done on other threads would not show in the CPU time of the
    // benchmark's own thread.
    benchmark::RegisterBenchmark("QueueOnGpu/4MB", BM_QueueOnGpu)->UseRealTime();
    benchmark::RegisterBenchmark("Stop/pending", BM_StopLatency)
        ->Arg(0)
        ->Arg(10)
        ->Arg(2000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();

    bench_support::RatioReporter reporter;
    bench_support::RunBenchmarks(argc, argv, reporter);
    for (const std::string& name : paired) {
        // A name without an entry, because its pair failed or a filter left it out, is inserted
        // here as 0 and so reported below the target.
        bench_support::ReportRatio(name + ": median speed / direct TurboJPEG's", g_ratios[name],
                                   0.95);
    }
    bench_support::ReportValue("QueueOnGpu/4MB: frames through the simulated GPU encoder",
                               reporter.Counter("QueueOnGpu/4MB", "items_per_second"), "frames/s");
    // These strings must match the Arg values registered above, since the library appends the
    // argument to the name, as in Stop/pending/10.
    for (const char* pending : {"0", "10", "2000"}) {
        bench_support::ReportValue(std::string("Stop with ") + pending + " pending",
                                   1e3 * reporter.Seconds(std::string("Stop/pending/") + pending),
                                   "ms");
    }
    benchmark::Shutdown();
    return 0;
}
