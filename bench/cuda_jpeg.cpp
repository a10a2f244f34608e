// The CUDA library's JPEG path on the CPU stand-in of the runtime: frames encoded through the
// device handle and encoder exports (staging into pinned batches, uploads, the coding stages on
// the compute stream, downloads, delivery callbacks), against the host reference encoder coding
// the same frames directly, which is the work the stand-in's stages do. The ratio of their
// frame rates is the cost of the batch machinery per frame (target >= 0.9); one 1920x1080
// frame of each layout, and many small frames from four encoders on one device.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/summary.h"
#include "gpu/cuda/BufferPool.h"
#include "gpu/cuda/CudaRuntime.h"
#include "gpu/cuda/Exports.h"
#include "gpu/cuda/FrameSize.h"
#include "gpu/cuda/SimulatedRuntime.h"
#include "gpu/reference/ReferenceEncoder.h"
#include "platform/testing/TestSupport.h"
#include "tests/support/SceneFrames.h"

namespace {

struct Layout {
    const char* name;
    std::int32_t width, height, format, channels, encoders;
    int framesPerIteration;
};
constexpr Layout kLayouts[] = {
    {"1920x1080/mono", 1920, 1080, 100, 1, 1, 16},
    {"1920x1080/bgr", 1920, 1080, 200, 3, 1, 8},
    {"256x256/mono/4-encoders", 256, 256, 100, 1, 4, 256},
};
constexpr std::int32_t kQuality = 85;

std::vector<std::uint8_t> FrameOf(const Layout& layout) {
    return testing_support::SceneFrame({static_cast<std::uint32_t>(layout.width),
                                        static_cast<std::uint32_t>(layout.height),
                                        static_cast<std::uint32_t>(layout.channels), 1, 255});
}

void BM_Direct(benchmark::State& state, Layout layout) {
    const std::vector<std::uint8_t> frame = FrameOf(layout);
    gpu::ReferenceSettings settings;
    settings.width = layout.width;
    settings.height = layout.height;
    settings.formatCode = layout.format;
    const auto encoder = gpu::ReferenceEncoder::Create(settings);
    for (auto _ : state) {
        for (int i = 0; i < layout.framesPerIteration; ++i)
            benchmark::DoNotOptimize(encoder->Encode(frame, kQuality).size());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * layout.framesPerIteration);
}

std::atomic<std::int64_t> g_delivered{0};

std::int32_t CountDelivery(gpu::UserValue, const std::uint8_t*, std::int32_t size,
                           const std::uint8_t*, std::int32_t, const std::uint8_t*, std::int32_t) {
    if (size > 0) {
        g_delivered.fetch_add(1);
        g_delivered.notify_all();
    }
    return 0;
}

void BM_Processor(benchmark::State& state, Layout layout) {
    const std::vector<std::uint8_t> frame = FrameOf(layout);
    const testing_support::TempRegistry registry;
    cuda::SimulatedRuntime runtime({cuda::SimulatedRuntime::Device("Stand-in GPU")});
    cuda::CudaRuntime* previous = cuda::SetRuntimeForTesting(&runtime);
    cuda::SetBufferSize(4096, 4096);
    void* device = cuda_Device_Load(0);
    std::vector<void*> encoders;
    for (int i = 0; i < layout.encoders; ++i) {
        encoders.push_back(cuda_JpegEncoder_Init(device, layout.width, layout.height, layout.format,
                                                 0, 8, false, 2, 0, &CountDelivery, false));
    }
    std::int64_t queued = 0;
    std::int64_t refused = 0;
    g_delivered = 0;
    const auto round = [&] {
        for (int i = 0; i < layout.framesPerIteration; ++i) {
            const bool accepted =
                cuda_JpegEncode(encoders[i % encoders.size()], layout.width, layout.height,
                                kQuality, frame.data(), nullptr, 0);
            (accepted ? queued : refused) += 1;
        }
        // Waits without spinning, so the caller's thread leaves the processor's threads alone.
        for (std::int64_t seen = g_delivered.load(); seen < queued; seen = g_delivered.load())
            g_delivered.wait(seen);
    };
    // The stand-in's memory is committed on first use: every batch and frame buffer is used
    // once before the timed rounds, as a device's memory would be ready.
    for (int i = 0; i < cuda::kFrameBufferCount; ++i)
        round();
    for (auto _ : state)
        round();
    for (void* encoder : encoders)
        cuda_JpegEncoder_UnInit(encoder);
    cuda_Device_Unload(device);
    cuda::ResetFrameSizeForTesting();
    cuda::SetRuntimeForTesting(previous);
    if (refused != 0) state.SkipWithError("a frame was refused");
    state.SetItemsProcessed(std::int64_t(state.iterations()) * layout.framesPerIteration);
}

}  // namespace

int main(int argc, char** argv) {
    for (const Layout& layout : kLayouts) {
        for (const char* side : {"Direct/", "Processor/"}) {
            const std::string name = side + std::string(layout.name);
            benchmark::RegisterBenchmark(name.c_str(), side[0] == 'D' ? BM_Direct : BM_Processor,
                                         layout)
                ->Repetitions(5)
                ->UseRealTime();
        }
    }
    bench_support::RatioReporter reporter;
    bench_support::RunBenchmarks(argc, argv, reporter, true);
    for (const Layout& layout : kLayouts) {
        const std::string name = layout.name;
        bench_support::ReportRatio(
            name + ": frames/s through the device processor / the reference encoder's",
            reporter.Counter("Processor/" + name, "items_per_second") /
                reporter.Counter("Direct/" + name, "items_per_second"),
            0.9);
    }
    reporter.ReportSpreads();
    bench_support::ReportLoad();
    benchmark::Shutdown();
    return 0;
}
