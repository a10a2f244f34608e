// The OpenCL JPEG encoder through its exports on the machine's CPU OpenCL platform, frames per
// second after warm-up for every input kind at 1920x1080 and 4096x3000, beside single-threaded
// libjpeg-turbo (TurboJPEG) coding the same picture as BGR with the same sampling, and beside
// the host reference encoder, all in the same run. Frames are natural scenes, a few of them in
// turn, so that no run works from a hot cache. Ratios: OpenCL over libjpeg-turbo (target 1.0 at
// 4096x3000) and OpenCL over the host reference.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/summary.h"
#include "gpu/opencl_jpeg/OpenCLExports.h"
#include "gpu/opencl_jpeg/tests/PoclDevice.h"
#include "gpu/reference/ReferenceEncoder.h"
#include "platform/testing/TestSupport.h"
#include "tests/support/SceneFrames.h"

namespace {

// Runs three JPEG encoders over the same cached scenes, for each input kind and picture size, and
// compares their frame rates. The OpenCL path is asynchronous: frames are submitted, a callback
// counts the finished streams in Arrivals, and the benchmark waits for that count before it tears
// the encoder down. The libjpeg-turbo and reference paths encode within the loop. Name builds the
// key under which main registers each run and later fetches its "frames/s" counter.
constexpr int kQuality = 90;
constexpr int kRepetitions = 3;
constexpr std::size_t kDistinctFrames = 3;

struct Size {
    std::int32_t width, height;
    std::string Name() const { return std::to_string(width) + "x" + std::to_string(height); }
};
constexpr std::array<Size, 2> kSizes = {{{1920, 1080}, {4096, 3000}}};

struct Kind {
    const char* name;
    std::int32_t format;
    std::int32_t colour;
    int sampling;  // of the libjpeg-turbo baseline
};
// The format and colour columns drive the OpenCL and reference encoders; the sampling column is
// used only by the libjpeg-turbo side.
constexpr std::array<Kind, 7> kKinds = {{
    {"mono", 100, 0, TJSAMP_GRAY},
    {"bayer", 101, 1, TJSAMP_444},
    {"uvy444", 900, 0, TJSAMP_444},
    {"yuv422", 600, 0, TJSAMP_422},
    {"uvy422", 700, 0, TJSAMP_422},
    {"bgr", 200, 0, TJSAMP_444},
    {"rgb", 400, 0, TJSAMP_444},
}};

// Adding 0.5 before the truncating cast rounds to nearest: 127.6 becomes 128.1 and then 128. The
// clamp keeps overshoot from the chroma formulas within a byte.
std::uint8_t Clamp(double value) {
    return static_cast<std::uint8_t>(std::clamp(value + 0.5, 0.0, 255.0));
}

// The frame in the kind's own layout, from a BGR scene; `bgr` receives the scene itself.
std::vector<std::uint8_t> FrameOf(const Kind& kind, const Size& size, std::uint32_t seed,
                                  std::vector<std::uint8_t>& bgr) {
    const auto w = static_cast<std::uint32_t>(size.width);
    const auto h = static_cast<std::uint32_t>(size.height);
    bgr = testing_support::SceneFrame({w, h, 3, 1, 255}, seed);
    const std::size_t pixels = std::size_t(w) * h;
    // BT.601 luma weights, applied to pixels stored blue first.
    const auto luma = [&](std::size_t p) {
        return 0.114 * bgr[3 * p] + 0.587 * bgr[3 * p + 1] + 0.299 * bgr[3 * p + 2];
    };
    // The factors scale the colour differences to about half the range on either side of 128. Pure
    // blue has luma 29.07, so cb is 128 + 0.564 x 225.93 = 255.4, which Clamp brings to 255.
    const auto cb = [&](std::size_t p) { return 128 + 0.564 * (bgr[3 * p] - luma(p)); };
    const auto cr = [&](std::size_t p) { return 128 + 0.713 * (bgr[3 * p + 2] - luma(p)); };
    std::vector<std::uint8_t> frame;
    switch (kind.format) {
        // Both kinds get the plain luma plane, one byte per pixel; the bayer frame is not a mosaic
        // sampled from the colours.
        case 100:
        case 101:
            for (std::size_t p = 0; p < pixels; ++p)
                frame.push_back(Clamp(luma(p)));
            break;
        case 900:
            for (std::size_t p = 0; p < pixels; ++p) {
                frame.insert(frame.end(), {Clamp(cb(p)), Clamp(luma(p)), Clamp(cr(p))});
            }
            break;
        case 600:
        case 700:
            // Two pixels share one chroma pair, taken from the left pixel and not averaged, giving
            // four bytes per pair. This needs an even width, which both sizes have; otherwise
            // pairs would straddle rows.
            for (std::size_t p = 0; p < pixels; p += 2) {
                const std::uint8_t y0 = Clamp(luma(p)), y1 = Clamp(luma(p + 1));
                const std::uint8_t u = Clamp(cb(p)), v = Clamp(cr(p));
                if (kind.format == 600) {
                    frame.insert(frame.end(), {y0, u, y1, v});
                } else {
                    frame.insert(frame.end(), {u, y0, v, y1});
                }
            }
            break;
        case 400:
            // RGB is the BGR scene with the first and third byte of each pixel exchanged.
            frame = bgr;
            for (std::size_t p = 0; p < pixels; ++p)
                std::swap(frame[3 * p], frame[3 * p + 2]);
            break;
        default:
            frame = bgr;
    }
    return frame;
}

struct Frames {
    std::vector<std::vector<std::uint8_t>> own, bgr;
};

// Keyed by kind and size, as in "mono1920x1080", and filled on first use, which the benchmarks do
// ahead of their timed loops. Map entries do not move when others are added, so the returned
// reference stays valid. Nothing is evicted: three BGR scenes at 4096x3000 alone hold about 110
// MB.
const Frames& FramesOf(const Kind& kind, const Size& size) {
    static std::map<std::string, Frames> cache;
    Frames& frames = cache[std::string(kind.name) + size.Name()];
    if (frames.own.empty()) {
        for (std::uint32_t seed = 1; seed <= kDistinctFrames; ++seed) {
            std::vector<std::uint8_t> bgr;
            frames.own.push_back(FrameOf(kind, size, seed, bgr));
            frames.bgr.push_back(std::move(bgr));
        }
    }
    return frames;
}

// The unit every OpenCL benchmark encodes on, loaded once.
struct Device {
    // Declared first, so the temporary store exists before the manager and the unit are set up and
    // is destroyed after the manager.
    testing_support::TempRegistry store;
    gpu::CPoclDevice manager;
    // Stays null when initialisation fails, which BM_OpenCL checks before it creates an encoder.
    void* unit = nullptr;
    Device() {
        if (OpenCL_Intialize(&manager)) unit = Opencl_DeviceLoad(&manager, 0);
    }
};

Device& TheDevice() {
    static Device device;
    return device;
}

// Counts the streams that arrive; a length of 0 is a failed encode.
struct Arrivals {
    std::mutex mutex;
    std::condition_variable arrived;
    std::int64_t count = 0;
    std::int64_t failed = 0;

    // Static so that it fits a plain function pointer; the object travels as an integer in the
    // user value.
    static void Collect(gpu::UserValue user, const std::uint8_t*, std::int32_t length, std::int32_t,
                        std::int32_t, std::int32_t, std::int32_t) {
        auto* self = reinterpret_cast<Arrivals*>(user);
        std::lock_guard hold(self->mutex);
        ++self->count;
        if (length <= 0) ++self->failed;
        // Notifies while still holding the mutex, so a waiter cannot return from WaitFor before
        // this call on the condition variable is done.
        self->arrived.notify_all();
    }
    // The predicate covers streams that arrived before the wait began as well as spurious
    // wake-ups. There is no time limit, so it relies on one callback for each submitted frame,
    // failed ones included.
    void WaitFor(std::int64_t total) {
        std::unique_lock hold(mutex);
        arrived.wait(hold, [&] { return count >= total; });
    }
};

void BM_OpenCL(benchmark::State& state, Kind kind, Size size) {
    const Frames& frames = FramesOf(kind, size);
    void* unit = TheDevice().unit;
    if (unit == nullptr) {
        state.SkipWithError("no OpenCL device");
        return;
    }
    // The encoder's callback writes into this local object, so it has to outlive the encoder.
    Arrivals arrivals;
    void* encoder =
        Opencl_JpegEncoder_Init(unit, size.width, size.height, kind.format, 0, 8, kind.colour, 2,
                                reinterpret_cast<gpu::UserValue>(&arrivals), &Arrivals::Collect, 0);
    if (encoder == nullptr) {
        state.SkipWithError("encoder refused");
        return;
    }
    // Warm-up: the first frame sets the tables up.
    Opencl_JpegEncode(encoder, size.width, size.height, kQuality, frames.own[0].data(), nullptr, 0);
    arrivals.WaitFor(1);
    std::int64_t submitted = 1;
    // Frame 0 went into the warm-up, so the loop starts at frame 1 and then takes 2, 0, 1 and so
    // on.
    std::size_t next = 1;
    for (auto _ : state) {
        // The source pixels belong to the FramesOf cache, so they outlive any encode still pending
        // when the loop moves on.
        Opencl_JpegEncode(encoder, size.width, size.height, kQuality, frames.own[next].data(),
                          nullptr, 0);
        next = (next + 1) % frames.own.size();
        ++submitted;
    }
    // Has to come before the encoder is released: it drains the outstanding callbacks, the
    // warm-up's included. After it, the failure count can be read without the lock.
    arrivals.WaitFor(submitted);
    Opencl_JpegEncoder_UnInit(encoder);
    if (arrivals.failed > 0) state.SkipWithError("a frame was not encoded");
    // Subtracts the warm-up frame, which was submitted before timing began.
    state.counters["frames/s"] =
        benchmark::Counter(double(submitted - 1), benchmark::Counter::kIsRate);
}

void BM_TurboJpeg(benchmark::State& state, Kind kind, Size size) {
    const Frames& frames = FramesOf(kind, size);
    // Grey input is the luma plane itself. The other kinds start from the BGR scene, so
    // libjpeg-turbo's time includes its own colour conversion.
    const bool grey = kind.sampling == TJSAMP_GRAY;
    tjhandle handle = tjInitCompress();
    // The worst-case size for this sampling, which TJFLAG_NOREALLOC needs since the library may
    // then not grow the buffer.
    std::vector<std::uint8_t> out(tjBufSize(size.width, size.height, kind.sampling));
    std::size_t next = 0;
    for (auto _ : state) {
        unsigned char* stream = out.data();
        // Set again for each frame because the call reads it as the capacity and overwrites it
        // with the coded length.
        unsigned long length = out.size();
        const auto& source = grey ? frames.own[next] : frames.bgr[next];
        // The pitch of 0 tells TurboJPEG that rows are packed without padding.
        tjCompress2(handle, source.data(), size.width, 0, size.height, grey ? TJPF_GRAY : TJPF_BGR,
                    &stream, &length, kind.sampling, kQuality, TJFLAG_NOREALLOC);
        benchmark::DoNotOptimize(out.data());
        next = (next + 1) % frames.own.size();
    }
    tjDestroy(handle);
    state.counters["frames/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Reference(benchmark::State& state, Kind kind, Size size) {
    const Frames& frames = FramesOf(kind, size);
    gpu::ReferenceSettings settings;
    settings.width = size.width;
    settings.height = size.height;
    settings.formatCode = kind.format;
    settings.colour = kind.colour != 0;
    // Created once outside the loop, so only Encode is timed.
    const auto encoder = gpu::ReferenceEncoder::Create(settings);
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(encoder->Encode(frames.own[next], kQuality));
        next = (next + 1) % frames.own.size();
    }
    state.counters["frames/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

std::string Name(const char* path, const Kind& kind, const Size& size) {
    return std::string(path) + "/" + kind.name + "/" + size.Name();
}

}  // namespace

int main(int argc, char** argv) {
    for (const Size& size : kSizes) {
        for (const Kind& kind : kKinds) {
            // Wall time is used because the encoding may run on threads other than the one that
            // submits, whose CPU time would miss it.
            benchmark::RegisterBenchmark(Name("OpenCL", kind, size).c_str(), BM_OpenCL, kind, size)
                ->Repetitions(kRepetitions)
                ->MinTime(1.0)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(Name("TurboJpeg", kind, size).c_str(), BM_TurboJpeg, kind,
                                         size)
                ->Repetitions(kRepetitions)
                ->MinTime(1.0)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
            // Fixed at two iterations without repetitions, so this side codes only the first two
            // scenes, once each.
            benchmark::RegisterBenchmark(Name("Reference", kind, size).c_str(), BM_Reference, kind,
                                         size)
                ->Iterations(2)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    bench_support::RatioReporter reporter;
    bench_support::RunBenchmarks(argc, argv, reporter, true);

    using bench_support::ReportRatio;
    using bench_support::ReportValue;
    const auto fps = [&](const char* path, const Kind& kind, const Size& size) {
        return reporter.Counter(Name(path, kind, size), "frames/s");
    };
    for (const Size& size : kSizes) {
        for (const Kind& kind : kKinds) {
            const std::string prefix = size.Name() + " " + kind.name + " ";
            const double opencl = fps("OpenCL", kind, size);
            ReportValue(prefix + "OpenCL", opencl, "frames/s");
            ReportValue(prefix + "libjpeg-turbo, one thread", fps("TurboJpeg", kind, size),
                        "frames/s");
            // Only the large size carries the 1.0 target; with nullopt the ratio is reported
            // without one.
            ReportRatio(prefix + "OpenCL / libjpeg-turbo (one thread)",
                        opencl / fps("TurboJpeg", kind, size),
                        size.width == 4096 ? std::optional<double>(1.0) : std::nullopt);
            ReportRatio(prefix + "OpenCL / host reference", opencl / fps("Reference", kind, size));
        }
    }
    reporter.ReportSpreads();
    bench_support::ReportLoad();
    return 0;
}
