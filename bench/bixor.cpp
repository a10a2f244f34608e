// Bixor32 against zstd level 1 on the same 8-bit Bayer frames, on one core: compression and
// decompression speed as ratios of the two measured in the same run, and the compression ratio.
//
// Content: "photo", a generated natural-looking scene (sky with clouds, hills and a field of
// fractal texture with a 1/f spectrum, trees, a house with windows), mosaicked RGGB with shot
// and read noise, so that it compresses about as a real camera photo does; "synthetic", smooth
// shading with soft blobs, boxes and a fine pattern. Each set cycles through enough distinct
// frames (the scene panned, fresh noise each) that frames, streams and outputs exceed the
// last-level cache, so every call starts on cold buffers. Repetitions of all benchmarks are
// interleaved; each figure is the ratio of the medians, printed with the spread (lowest and
// highest repetition) of each side. The process pins itself to the core it starts on, and the
// load average is printed beside the figures.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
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

using Frame = std::vector<uint8_t>;

struct Size {
    uint32_t width, height;
    std::string Name() const { return std::to_string(width) + "x" + std::to_string(height); }
    size_t Bytes() const { return size_t(width) * height; }
};
constexpr Size kSizes[] = {{1920, 1080}, {4096, 3000}};
constexpr size_t kSetBytes = 64u << 20;  // frames per set: at least this many bytes
constexpr int kRepetitions = 9;
constexpr uint32_t kPan = 64;  // the scene is this much larger than a frame each way

// Small deterministic hashes, so that the frames are the same on every machine.
uint32_t Hash(uint32_t a, uint32_t b, uint32_t seed) {
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    return h ^ (h >> 15);
}
double Unit(uint32_t a, uint32_t b, uint32_t seed) {
    return Hash(a, b, seed) * (1.0 / 4294967296.0);
}
// About standard normal: the sum of four uniforms, centred and scaled.
double Gaussian(uint32_t a, uint32_t b, uint32_t seed) {
    double sum = 0;
    for (uint32_t k = 0; k < 4; ++k)
        sum += Unit(a, b, seed * 4 + k);
    return (sum - 2.0) * std::sqrt(3.0);
}

// Smoothly interpolated lattice noise in [0, 1), and its sum over octaves with amplitude
// falling as the frequency rises (a 1/f spectrum, as natural images have).
double ValueNoise(double x, double y, uint32_t seed) {
    const double fx = std::floor(x), fy = std::floor(y);
    const uint32_t ix = uint32_t(int64_t(fx)), iy = uint32_t(int64_t(fy));
    double tx = x - fx, ty = y - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const double top = Unit(ix, iy, seed) + (Unit(ix + 1, iy, seed) - Unit(ix, iy, seed)) * tx;
    const double bottom =
        Unit(ix, iy + 1, seed) + (Unit(ix + 1, iy + 1, seed) - Unit(ix, iy + 1, seed)) * tx;
    return top + (bottom - top) * ty;
}
double Fractal(double x, double y, uint32_t seed, int octaves) {
    double sum = 0, amplitude = 0.5;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * (ValueNoise(x, y, seed + uint32_t(o)) - 0.5);
        x *= 2.03;
        y *= 2.03;
        amplitude *= 0.5;
    }
    return sum;  // about -0.5 to 0.5
}

struct Rgb {
    double r, g, b;
};
Rgb Mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The scene's linear light (0 to about 250) at (x, y) of a w x h picture.
Rgb Scene(double x, double y, double w, double h) {
    const double u = x / w, v = y / h;
    const double horizon = 0.42 + 0.08 * Fractal(u * 3, 0.5, 11, 6) + 0.05 * std::sin(u * 5);
    if (v < horizon) {  // sky, brighter towards the horizon, with clouds
        Rgb sky = Mix({70, 110, 190}, {170, 195, 225}, v / horizon);
        const double cloud = std::clamp(Fractal(u * 4, v * 9, 21, 8) * 3 + 0.2, 0.0, 1.0);
        return Mix(sky, {235, 235, 240}, cloud);
    }
    const double depth = (v - horizon) / (1 - horizon);  // 0 at the horizon, 1 at the bottom
    const double scale = 4 + 60 * depth;                 // texture grows towards the viewer
    const double texture = Fractal(u * scale, v * scale * 1.7, 31, 9);
    Rgb ground = Mix({95, 120, 70}, {60, 95, 40}, std::clamp(depth + texture, 0.0, 1.0));
    ground = Mix(ground, {140, 125, 100}, std::clamp(Fractal(u * 6, v * 6, 41, 5) * 2.5, 0.0, 1.0));
    const double shade = 1 + 1.8 * texture;
    Rgb c = {ground.r * shade, ground.g * shade, ground.b * shade};
    // A house: walls, a dark roof and lit windows.
    if (u > 0.62 && u < 0.8 && v > horizon + 0.02 && v < horizon + 0.2) {
        c = v < horizon + 0.07 ? Rgb{90, 45, 40} : Rgb{200, 190, 170};
        const double wx = std::fmod((u - 0.62) * 60, 1.0), wy = std::fmod((v - horizon) * 40, 1.0);
        if (v > horizon + 0.09 && wx > 0.35 && wx < 0.75 && wy > 0.3 && wy < 0.8)
            c = {250, 230, 150};
    }
    // Trees: dark crowns with leaf texture over trunks.
    for (int t = 0; t < 7; ++t) {
        const double tx = 0.05 + 0.13 * t + 0.03 * std::sin(t * 7.1);
        const double ty = horizon + 0.05 + 0.04 * std::cos(t * 3.3);
        const double dx = (u - tx) * w / h / 0.06, dy = (v - ty) / 0.09;
        if (dx * dx + dy * dy < 1) {
            const double leaves = 1 + 2 * Fractal(u * 200, v * 200, 51 + uint32_t(t), 4);
            c = {25 * leaves, 55 * leaves, 22 * leaves};
        } else if (std::abs(u - tx) < 0.004 && v > ty && v < ty + 0.14) {
            c = {55, 40, 30};
        }
    }
    return c;
}

// The scene's light, rendered once per size with room to pan.
struct SceneLight {
    uint32_t width, height;
    std::vector<Rgb> light;
};

SceneLight RenderScene(const Size& size) {
    SceneLight scene{size.width + kPan, size.height + kPan, {}};
    scene.light.resize(size_t(scene.width) * scene.height);
    for (uint32_t y = 0; y < scene.height; ++y) {
        for (uint32_t x = 0; x < scene.width; ++x) {
            scene.light[size_t(y) * scene.width + x] = Scene(x, y, scene.width, scene.height);
        }
    }
    return scene;
}

// One RGGB frame of the scene panned by (dx, dy) (even, to keep the colour phase): each
// photosite keeps its colour's light, then shot noise (growing with the signal) and read noise.
Frame PhotoFrame(const SceneLight& scene, const Size& size, uint32_t dx, uint32_t dy,
                 uint32_t seed) {
    Frame frame(size.Bytes());
    for (uint32_t y = 0; y < size.height; ++y) {
        for (uint32_t x = 0; x < size.width; ++x) {
            const Rgb& c = scene.light[size_t(y + dy) * scene.width + x + dx];
            const double signal =
                (y % 2 == 0) ? (x % 2 == 0 ? c.r : c.g) : (x % 2 == 0 ? c.g : c.b);
            const double noise = std::sqrt(8.0 + 0.8 * std::max(signal, 0.0));
            const double value = signal + noise * Gaussian(x, y, seed);
            frame[size_t(y) * size.width + x] = uint8_t(std::clamp(std::lround(value), 0l, 255l));
        }
    }
    return frame;
}

// Smooth shading, soft blobs, hard-edged boxes and a fine pattern, each colour with its own
// gain, with mild noise.
Frame SyntheticFrame(const Size& size, uint32_t seed) {
    const double w = size.width, h = size.height;
    struct Blob {
        double x, y, radius, level;
    };
    std::vector<Blob> blobs(24);
    for (uint32_t i = 0; i < blobs.size(); ++i) {
        blobs[i] = {Unit(i, 1, seed) * w, Unit(i, 2, seed) * h,
                    (0.03 + 0.12 * Unit(i, 3, seed)) * w, Unit(i, 4, seed) * 70 - 35};
    }
    const double gains[4] = {0.9, 1.0, 1.0, 0.7};  // R, G, G, B
    Frame frame(size.Bytes());
    for (uint32_t y = 0; y < size.height; ++y) {
        for (uint32_t x = 0; x < size.width; ++x) {
            double v = 60 + 80.0 * x / w + 40.0 * y / h;
            for (const Blob& b : blobs) {
                const double dx = (x - b.x) / b.radius, dy = (y - b.y) / b.radius;
                const double d2 = dx * dx + dy * dy;
                if (d2 < 9) v += b.level * std::exp(-d2);
            }
            if ((x / 97 + y / 83 + seed) % 5 == 0) v += 35;
            v += 6 * std::sin(x * 0.21) * std::sin(y * 0.17);
            v *= gains[(y % 2) * 2 + x % 2];
            v += Gaussian(x, y, seed) * std::sqrt(1.0 + 0.04 * std::max(v, 0.0));
            frame[size_t(y) * size.width + x] = uint8_t(std::clamp(std::lround(v), 0l, 255l));
        }
    }
    return frame;
}

BixorImageInfo Info(const Size& size) {
    return {size.width, size.height, int32_t(size.width), uint32_t(size.Bytes()), 0, 8};
}

Frame BixorStream(const Frame& frame, const Size& size, uint32_t type) {
    const BixorImageInfo info = Info(size);
    uint32_t bytes = 0;
    BixorCompress(frame.data(), &info, nullptr, 0, &bytes, type);
    Frame stream(bytes);
    BixorCompress(frame.data(), &info, stream.data(), bytes, &bytes, type);
    return stream;
}

// The frames of one content and size, their streams and one output buffer per frame.
struct FrameSet {
    Size size;
    std::vector<Frame> frames;
    std::map<uint32_t, std::vector<Frame>> bixor;  // by type
    std::vector<Frame> zstd;
    std::vector<Frame> outputs;
};

const char* const kContents[] = {"photo", "synthetic"};
constexpr uint32_t kTypes = 4;

FrameSet MakeSet(const std::string& content, const Size& size) {
    FrameSet set{size, {}, {}, {}, {}};
    const size_t count = std::max<size_t>(4, (kSetBytes + size.Bytes() - 1) / size.Bytes());
    const SceneLight scene = content == "photo" ? RenderScene(size) : SceneLight{};
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t pan = 2 * (i % (kPan / 2));
        set.frames.push_back(content == "photo" ? PhotoFrame(scene, size, pan, pan / 2 & ~1u, i)
                                                : SyntheticFrame(size, i));
    }
    for (const Frame& frame : set.frames) {
        for (uint32_t type = 0; type < kTypes; ++type)
            set.bixor[type].push_back(BixorStream(frame, size, type));
#ifdef TARNEL_HAVE_ZSTD
        Frame packed(ZSTD_compressBound(frame.size()));
        packed.resize(ZSTD_compress(packed.data(), packed.size(), frame.data(), frame.size(), 1));
        set.zstd.push_back(std::move(packed));
#endif
        // Room for any of the streams and for a decoded frame.
        size_t room = frame.size();
        for (auto& [type, streams] : set.bixor)
            room = std::max(room, streams.back().size());
#ifdef TARNEL_HAVE_ZSTD
        room = std::max(room, ZSTD_compressBound(frame.size()));
#endif
        set.outputs.emplace_back(room);
    }
    return set;
}

std::map<std::string, FrameSet>& Sets() {
    static std::map<std::string, FrameSet> sets;
    return sets;
}
FrameSet& Set(const std::string& content, const Size& size) {
    const std::string key = content + "/" + size.Name();
    auto found = Sets().find(key);
    if (found == Sets().end()) found = Sets().emplace(key, MakeSet(content, size)).first;
    return found->second;
}

// Frame bytes per second of every repetition, by benchmark name.
std::map<std::string, std::vector<double>>& Samples() {
    static std::map<std::string, std::vector<double>> samples;
    return samples;
}

// One repetition: `work(i)` on every frame i of the set in turn, one frame per iteration.
void RunOverFrames(benchmark::State& state, const std::string& name, const FrameSet& set,
                   const std::function<bool(size_t)>& work) {
    size_t i = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!work(i)) state.SkipWithError("coding failed");
        i = (i + 1) % set.frames.size();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double bytes = double(state.iterations()) * double(set.size.Bytes());
    Samples()[name].push_back(bytes / seconds);
    state.SetBytesProcessed(int64_t(bytes));
}

std::string Name(const char* codec, const char* operation, const std::string& content,
                 const Size& size, uint32_t type = 0) {
    std::string name = std::string(codec) + "/" + operation + "/" + content + "/" + size.Name();
    return std::string(codec) == "Bixor" ? name + "/type" + std::to_string(type) : name;
}

void RegisterBixor(const std::string& content, const Size& size, uint32_t type) {
    const std::string compress = Name("Bixor", "compress", content, size, type);
    const std::string decompress = Name("Bixor", "decompress", content, size, type);
    const size_t frames = Set(content, size).frames.size();
    benchmark::RegisterBenchmark(
        compress.c_str(),
        [=](benchmark::State& state) {
            FrameSet& set = Set(content, size);
            const BixorImageInfo info = Info(size);
            RunOverFrames(state, compress, set, [&](size_t i) {
                uint32_t written = 0;
                return BixorCompress(set.frames[i].data(), &info, set.outputs[i].data(),
                                     uint32_t(set.outputs[i].size()), &written, type) == BIXOR_OK;
            });
        })
        ->Iterations(int64_t(frames))
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(
        decompress.c_str(),
        [=](benchmark::State& state) {
            FrameSet& set = Set(content, size);
            RunOverFrames(state, decompress, set, [&](size_t i) {
                const Frame& stream = set.bixor[type][i];
                int32_t consumed = 0;
                BixorImageInfo info;
                return BixorDecompress(stream.data(), uint32_t(stream.size()), &consumed,
                                       set.outputs[i].data(), uint32_t(set.outputs[i].size()),
                                       &info) == BIXOR_OK;
            });
        })
        ->Iterations(int64_t(frames))
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
}

#ifdef TARNEL_HAVE_ZSTD
void RegisterZstd(const std::string& content, const Size& size) {
    const std::string compress = Name("Zstd1", "compress", content, size);
    const std::string decompress = Name("Zstd1", "decompress", content, size);
    const size_t frames = Set(content, size).frames.size();
    benchmark::RegisterBenchmark(compress.c_str(),
                                 [=](benchmark::State& state) {
                                     FrameSet& set = Set(content, size);
                                     ZSTD_CCtx* context = ZSTD_createCCtx();
                                     RunOverFrames(state, compress, set, [&](size_t i) {
                                         return !ZSTD_isError(ZSTD_compressCCtx(
                                             context, set.outputs[i].data(), set.outputs[i].size(),
                                             set.frames[i].data(), set.frames[i].size(), 1));
                                     });
                                     ZSTD_freeCCtx(context);
                                 })
        ->Iterations(int64_t(frames))
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(decompress.c_str(),
                                 [=](benchmark::State& state) {
                                     FrameSet& set = Set(content, size);
                                     ZSTD_DCtx* context = ZSTD_createDCtx();
                                     RunOverFrames(state, decompress, set, [&](size_t i) {
                                         return ZSTD_decompressDCtx(
                                                    context, set.outputs[i].data(),
                                                    set.outputs[i].size(), set.zstd[i].data(),
                                                    set.zstd[i].size()) == set.frames[i].size();
                                     });
                                     ZSTD_freeDCtx(context);
                                 })
        ->Iterations(int64_t(frames))
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
}
#endif

double Median(std::vector<double> values) {
    return bench_support::Percentile(std::move(values), 0.5);
}

// "median MB/s (lowest-highest)" of one benchmark's repetitions.
std::string Spread(const std::string& name) {
    const std::vector<double>& values = Samples()[name];
    if (values.empty()) return "not measured";
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    char text[96];
    std::snprintf(text, sizeof text, "%.0f MB/s (%.0f-%.0f)", Median(values) / 1e6, *low / 1e6,
                  *high / 1e6);
    return text;
}

// Bytes that an ideal order-0 code of the residuals needs, from a lossless stream's counts.
double EntropyBoundBytes(const Frame& lossless) {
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

double TotalBytes(const std::vector<Frame>& frames) {
    double total = 0;
    for (const Frame& frame : frames)
        total += double(frame.size());
    return total;
}

// operator new calls of one compression and one decompression.
int64_t AllocationsPerCallPair(FrameSet& set, uint32_t type) {
    const BixorImageInfo info = Info(set.size);
    uint32_t written = 0;
    int32_t consumed = 0;
    BixorImageInfo decoded;
    const int64_t before = bench_support::g_newCalls.load();
    BixorCompress(set.frames[0].data(), &info, set.outputs[0].data(),
                  uint32_t(set.outputs[0].size()), &written, type);
    const Frame& stream = set.bixor[type][0];
    BixorDecompress(stream.data(), uint32_t(stream.size()), &consumed, set.outputs[0].data(),
                    uint32_t(set.outputs[0].size()), &decoded);
    return bench_support::g_newCalls.load() - before;
}

void PinToCurrentCore() {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
}

}  // namespace

int main(int argc, char** argv) {
    PinToCurrentCore();
    for (const std::string content : kContents) {
        for (const Size& size : kSizes) {
            const bool lossyToo = content == "photo";
            for (uint32_t type = 0; type < (lossyToo ? kTypes : 1); ++type)
                RegisterBixor(content, size, type);
#ifdef TARNEL_HAVE_ZSTD
            RegisterZstd(content, size);
#endif
        }
    }
    const double loadBefore = bench_support::LoadAverage();
    bench_support::RatioReporter reporter;
    bench_support::RunBenchmarks(argc, argv, reporter, true);

    using bench_support::ReportRatio;
    using bench_support::ReportValue;
    const auto rate = [&](const std::string& name) { return reporter.Bandwidth(name); };
    for (const std::string content : kContents) {
        for (const Size& size : kSizes) {
            FrameSet& set = Set(content, size);
            const std::string frames = content + " " + size.Name() + " (" +
                                       std::to_string(set.frames.size()) + " frames) ";
            for (const char* operation : {"compress", "decompress"}) {
                const std::string bixor = Name("Bixor", operation, content, size);
                const std::string zstd = Name("Zstd1", operation, content, size);
                ReportRatio(frames + "lossless " + operation + ": Bixor " + Spread(bixor) +
                                " / zstd-1 " + Spread(zstd),
                            rate(bixor) / rate(zstd), 1.0);
            }
            const std::vector<Frame>& lossless = set.bixor[BIXOR_LOSSLESS];
            ReportRatio(frames + "lossless compression ratio / zstd-1's",
                        TotalBytes(set.zstd) / TotalBytes(lossless), 1.0);
            ReportRatio(frames + "lossless size: 1.02 x order-0 entropy of the residuals / size",
                        1.02 * EntropyBoundBytes(lossless[0]) / double(lossless[0].size()), 1.0);
            int64_t allocations = 0;
            for (uint32_t type = 0; type < kTypes; ++type) {
                const std::string mode = frames + "type " + std::to_string(type) + " ";
                ReportRatio(mode + "compression ratio",
                            TotalBytes(set.frames) / TotalBytes(set.bixor[type]));
                if (type != BIXOR_LOSSLESS && content == "photo") {
                    for (const char* operation : {"compress", "decompress"}) {
                        ReportValue(mode + operation,
                                    rate(Name("Bixor", operation, content, size, type)) / 1e6,
                                    "MB/s");
                    }
                }
                allocations = std::max(allocations, AllocationsPerCallPair(set, type));
            }
            ReportValue(frames + "allocations of one compress and one decompress call, at most",
                        double(allocations), "");
        }
    }
    ReportValue("load average (1 min) before the runs", loadBefore, "");
    ReportValue("load average (1 min) after the runs", bench_support::LoadAverage(), "");
    benchmark::Shutdown();
    return 0;
}
