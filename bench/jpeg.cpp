// JPEG encoding on the processor through CIppJpegEncoder and through the JPEG writer of the
// exporter (method 2, one file per frame), each against a direct TurboJPEG call on the same
// frames in the same run (for the writer: TurboJPEG plus writing the same file); then the
// compression queue's throughput behind the simulated GPU encoder (4 MB frames) and the latency
// of Stop with 0, 10 and 2000 frames pending. Prints each overhead as a ratio (target >= 0.95).
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/ratio_reporter.h"
#include "export/JpegExporter.h"
#include "pixmorph/JpegEncoder.h"
#include "platform/Text.h"
#include "seqlib/Codes.h"
#include "seqlib/JpegAsyncCompress.h"

namespace {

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
constexpr int kRepetitions = 5;

// Smooth gradients with mild noise, as camera frames look to the encoder.
std::vector<std::uint8_t> CameraLikePixels(const Frame& frame) {
    const std::uint32_t channels = frame.bitDepth / 8;
    std::vector<std::uint8_t> pixels(std::size_t{frame.width} * frame.height * channels);
    std::uint32_t noise = 1;
    for (std::uint32_t y = 0; y < frame.height; ++y) {
        for (std::uint32_t x = 0; x < frame.width; ++x) {
            for (std::uint32_t c = 0; c < channels; ++c) {
                noise = noise * 1664525u + 1013904223u;
                const std::uint32_t base =
                    (x * (c + 1) + y * (3 - c)) * 160 / (frame.width + frame.height);
                pixels[(std::size_t{y} * frame.width + x) * channels + c] =
                    static_cast<std::uint8_t>(40 + base + (noise >> 29));
            }
        }
    }
    return pixels;
}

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

std::string ScratchFile(const char* name) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "tarnel-bench-jpeg";
    std::filesystem::create_directories(folder);
    return (folder / name).string();
}

// Direct TurboJPEG into a buffer of the worst-case size, optionally writing the file.
void BM_TurboJpeg(benchmark::State& state, Frame frame, int quality, bool writeFile) {
    const std::vector<std::uint8_t> pixels = CameraLikePixels(frame);
    const bool grey = frame.format == kFormatMono;
    const int sampling = grey ? TJSAMP_GRAY : TJSAMP_420;
    std::vector<std::uint8_t> out(tjBufSize(int(frame.width), int(frame.height), sampling));
    tjhandle handle = tjInitCompress();
    const std::string path = ScratchFile("direct.jpg");
    for (auto _ : state) {
        unsigned char* stream = out.data();
        unsigned long length = out.size();
        tjCompress2(handle, pixels.data(), int(frame.width), 0, int(frame.height),
                    grey ? TJPF_GRAY : TJPF_BGR, &stream, &length, sampling, quality,
                    TJFLAG_NOREALLOC);
        if (writeFile) {
            std::FILE* file = std::fopen(path.c_str(), "wb");
            std::fwrite(stream, 1, length, file);
            std::fclose(file);
        }
        benchmark::DoNotOptimize(out.data());
    }
    tjDestroy(handle);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(pixels.size()));
}

void BM_Encoder(benchmark::State& state, Frame frame, int quality) {
    const std::vector<std::uint8_t> pixels = CameraLikePixels(frame);
    CIppJpegEncoder encoder;
    CJPEGIppImageInitParam param;
    param.quality = quality;
    JPEG_ENCODER kind = JPEG_ENCODER_CPU;
    encoder.Initialize(param, frame.width, frame.height, frame.bitDepth, 8, frame.format, kind,
                       false, 0, nullptr, nullptr);
    std::vector<std::uint8_t> record(CIppJpegEncoder::RecordCapacity(
        frame.width, frame.height, frame.format, frame.bitDepth, 0));
    for (auto _ : state) {
        if (!encoder.Encode(frame.width, frame.height, frame.bitDepth, 8, frame.format, nullptr,
                            nullptr, pixels.data(), record.data(), record.size(), nullptr, 0))
            state.SkipWithError("Encode failed");
        benchmark::DoNotOptimize(record.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(pixels.size()));
}

void BM_Writer(benchmark::State& state, Frame frame) {
    const std::vector<std::uint8_t> pixels = CameraLikePixels(frame);
    CQuorinImage* image = ImageOf(frame, pixels);
    CQuorinImageConverter converter;
    CJpegExporter writer;
    writer.SetCompressionMethod(2, 1, -1);
    writer.SetQualityPreset(kWriterPreset);
    writer.SetConverter(&converter);
    const std::wstring path = platform::Utf8ToWide(ScratchFile("writer.jpg"));
    for (auto _ : state) {
        if (!writer.ExportImage(image, 0, path.c_str())) state.SkipWithError("export failed");
    }
    writer.Close();
    DeleteImage(image);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(pixels.size()));
}

// A client that hands each queued frame to the GPU encoder and drops the finished records.
class DiscardingClient : public CJpegAsyncCompressCallback {
  public:
    CIppJpegEncoder* encoder = nullptr;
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

// One device of type 2 for the encoder: loaded through the imaging library's test backend.
class OneDeviceBackend : public GpuDeviceBackend {
  public:
    int DeviceCount(GPU_DEVICE_TYPE) override { return 1; }
    bool DeviceInfo(GPU_DEVICE_TYPE, int, char (&name)[kGpuDeviceNameBytes], int&, int&) override {
        name[0] = '\0';
        return true;
    }
    bool IsH264EncodeSupported(GPU_DEVICE_TYPE, int) override { return false; }
    bool IsHevcEncodeSupported(GPU_DEVICE_TYPE, int) override { return false; }
    bool Load(GPU_DEVICE_TYPE, int, CGPUProcessStruct& device) override {
        device.words[4] = 1;
        return true;
    }
    bool Unload(CGPUProcessStruct& device) override {
        device = {};
        return true;
    }
    void UnInitialize() override {}
};

void BM_QueueOnGpu(benchmark::State& state) {
    constexpr int kBatch = 32;
    const Frame frame{"2048x2048/mono", 2048, 2048, kFormatMono, 8};  // 4 MB
    CQuorinImage* image = ImageOf(frame, CameraLikePixels(frame));
    OneDeviceBackend backend;
    GpuDeviceBackend* previous = GetGPUProcessManager()->SetBackendForTesting(&backend);
    CGPUProcessStruct device;
    GetGPUProcessManager()->LoadDevice(2, 0, &device);
    DiscardingClient client;
    CJpegAsyncCompressManager manager;
    CIppJpegEncoder encoder;
    CJPEGIppImageInitParam param;
    param.quality = 85;
    JPEG_ENCODER kind = JPEG_ENCODER_GPU;
    encoder.Initialize(param, frame.width, frame.height, 8, 8, kFormatMono, kind, false, 0, &device,
                       &manager);
    client.encoder = &encoder;
    manager.Start(0, &client);
    int queued = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            queued += manager.Queue(image, nullptr, 0) ? 1 : 0;
        while (client.written.load() < queued)
            std::this_thread::yield();
    }
    manager.Stop();
    encoder.UnInitialize();
    GetGPUProcessManager()->SetBackendForTesting(previous);
    DeleteImage(image);
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kBatch);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kBatch *
                            std::int64_t(frame.width * frame.height));
}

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

void PrintRatio(const bench_support::RatioReporter& reporter, const std::string& ours,
                const std::string& direct) {
    const double a = reporter.Bandwidth(ours);
    const double b = reporter.Bandwidth(direct);
    if (a == 0 || b == 0) return;
    std::printf("%-34s %7.1f MB/s vs %7.1f MB/s direct: ratio %.3f (target >= 0.95)\n",
                ours.c_str(), a / 1e6, b / 1e6, a / b);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const Frame& frame : kFrames) {
        for (const int quality : kEncoderQualities) {
            const std::string suffix = std::string(frame.name) + "/q" + std::to_string(quality);
            benchmark::RegisterBenchmark(("Encoder/" + suffix).c_str(), BM_Encoder, frame, quality)
                ->Repetitions(kRepetitions)
                ->ReportAggregatesOnly(true);
            benchmark::RegisterBenchmark(("TurboJpeg/" + suffix).c_str(), BM_TurboJpeg, frame,
                                         quality, false)
                ->Repetitions(kRepetitions)
                ->ReportAggregatesOnly(true);
            pairs.emplace_back("Encoder/" + suffix, "TurboJpeg/" + suffix);
        }
        const std::string suffix = std::string(frame.name) + "/q" +
                                   std::to_string(CJpegExporter::PresetQuality(kWriterPreset));
        benchmark::RegisterBenchmark(("Writer/" + suffix).c_str(), BM_Writer, frame)
            ->Repetitions(kRepetitions)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark(("TurboJpegFile/" + suffix).c_str(), BM_TurboJpeg, frame,
                                     CJpegExporter::PresetQuality(kWriterPreset), true)
            ->Repetitions(kRepetitions)
            ->ReportAggregatesOnly(true);
        pairs.emplace_back("Writer/" + suffix, "TurboJpegFile/" + suffix);
    }
    benchmark::RegisterBenchmark("QueueOnGpu/4MB", BM_QueueOnGpu)->UseRealTime();
    benchmark::RegisterBenchmark("Stop/pending", BM_StopLatency)
        ->Arg(0)
        ->Arg(10)
        ->Arg(2000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();

    bench_support::RatioReporter reporter;
    bench_support::RunInterleaved(argc, argv, reporter);
    for (const auto& [ours, direct] : pairs)
        PrintRatio(reporter, ours, direct);
    benchmark::Shutdown();
    return 0;
}
