// Raw-Bayer codec sequences on disk against the work they cannot avoid: writing, BixorCompress
// of the same frames and one pwrite of each payload and its timestamp at growing offsets of a
// fresh file; reading, one pread of each record and BixorDecompress. 2048x2048 and 1920x1080
// Mono8 Bayer frames of a natural-looking scene with sensor noise, in modes 0 (lossless) and 1,
// on the benchmark disk; the repetitions of the two sides interleave, so the machine's load
// falls on both. Target: frames per second at least 0.9 of the direct path's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/summary.h"
#include "platform/Text.h"
#include "rawcodec/Bixor.h"
#include "seqlib/Codes.h"
#include "seqlib/Image.h"
#include "seqlib/compressed/WystrelBYRCompressDisk.h"
#include "tests/support/SceneFrames.h"

namespace {

// Name() is used in both the benchmark names and the disk file names, so a change to its format
// affects both. A frame of 1920 by 1080 gives "1920x1080".
struct Size {
    std::uint32_t width, height;
    std::string Name() const { return std::to_string(width) + "x" + std::to_string(height); }
};
constexpr Size kSizes[] = {{2048, 2048}, {1920, 1080}};
constexpr std::int32_t kModes[] = {0, 1};
constexpr std::uint32_t kFrames = 16;
constexpr int kRepetitions = 5;

std::filesystem::path g_folder;

// Builds each image on the first request and returns the same one afterwards, so making the scene
// costs nothing inside the timed loops once a size has been used. The map is keyed by width alone,
// which works because the sizes in kSizes differ in width; two sizes sharing a width would share
// the first one's image. References stay valid as entries are added, because std::map does not
// move its elements.
CQuorinImage& FrameImage(const Size& size) {
    static std::map<std::uint32_t, CQuorinImage> images;
    auto [at, added] = images.try_emplace(size.width);
    if (added) {
        at->second.Allocate(size.width, size.height, 8, 8, kFormatMonoBayer);
        const std::vector<std::uint8_t> pixels =
            testing_support::SceneFrame({size.width, size.height, 1, 1, 255});
        std::memcpy(at->second.GetImageData()->plane0, pixels.data(), pixels.size());
    }
    return at->second;
}

std::wstring SequencePath(const std::string& name) {
    return platform::Utf8ToWide((g_folder / (name + ".seq")).string());
}

// At one byte per pixel the row length in bytes equals the width and the whole frame is width *
// height, so 1920x1080 gives 1920 and 2,073,600.
BixorImageInfo Descriptor(const Size& size) {
    return {
        size.width, size.height, static_cast<std::int32_t>(size.width), size.width * size.height, 3,
        8};
}

// One iteration is a whole file: creating it, setting the mode, writing kFrames frames and closing
// it are all timed, as open and close are on the direct side. The path leaves out the mode, so
// both modes write to the same file name.
void BM_SequenceWrite(benchmark::State& state, Size size, std::int32_t mode) {
    CQuorinImage& frame = FrameImage(size);
    const std::wstring path = SequencePath("write" + size.Name());
    for (auto _ : state) {
        CQuorinWystrelBYRCompressDisk sequence;
        sequence.Create(path, true, false);
        sequence.SetMode(mode);
        for (std::uint32_t n = 0; n < kFrames; ++n) {
            if (!sequence.WriteFrame(&frame)) state.SkipWithError("write failed");
        }
        sequence.Close();
    }
    // Counts frames, not iterations: 10 iterations make 160 frames, which the library divides by
    // the time it measured. The direct benchmarks must count the same way for the ratios in main
    // to mean anything.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations() * kFrames),
                                               benchmark::Counter::kIsRate);
}

void BM_DirectWrite(benchmark::State& state, Size size, std::int32_t mode) {
    CQuorinImage& frame = FrameImage(size);
    const BixorImageInfo info = Descriptor(size);
    const std::string path = (g_folder / ("direct" + size.Name() + ".raw")).string();
    // Twice the raw frame plus slack, 4,147,232 bytes for 1920x1080. The compressor is given 20
    // bytes less: 4 are kept in front for the length and 16 behind, so the 8 timestamp bytes fit
    // even after a payload that fills its whole allowance.
    std::vector<std::uint8_t> buffer(2 * (std::size_t{size.width} * size.height + 16));
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        // Records start at byte 1024, the same place from which BM_DirectRead reads a sequence
        // file. Nothing is written below it here.
        std::uint64_t offset = 1024;
        for (std::uint32_t n = 0; n < kFrames; ++n) {
            std::uint32_t written = 0;
            BixorCompress(frame.GetImageData()->plane0, &info, buffer.data() + 4,
                          static_cast<std::uint32_t>(buffer.size() - 20), &written,
                          static_cast<std::uint32_t>(mode));
            // The stored length counts its own 4 bytes. A payload of 100 bytes gives length 104,
            // which is also the index just past the payload in the buffer, so the zeroed timestamp
            // goes there and 112 bytes are written.
            const std::uint32_t length = written + 4;
            std::memcpy(buffer.data(), &length, 4);
            std::memset(buffer.data() + length, 0, 8);
            if (::pwrite(fd, buffer.data(), length + 8, static_cast<off_t>(offset)) < 0) {
                state.SkipWithError("pwrite failed");
            }
            // The step is 8 bytes more than was written, which leaves a gap after each timestamp.
            // With length 104 the record at 1024 is followed by one at 1144.
            offset += length + 16;
        }
        ::close(fd);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations() * kFrames),
                                               benchmark::Counter::kIsRate);
}

// Makes the input for both read benchmarks and closes it before returning, so they open a finished
// file. It runs ahead of their timed loops, and each call writes the file anew under the same name
// for a given size and mode.
std::wstring WrittenSequence(const Size& size, std::int32_t mode) {
    const std::wstring path = SequencePath("read" + size.Name() + "m" + std::to_string(mode));
    CQuorinWystrelBYRCompressDisk sequence;
    sequence.Create(path, true, false);
    sequence.SetMode(mode);
    for (std::uint32_t n = 0; n < kFrames; ++n)
        sequence.WriteFrame(&FrameImage(size));
    sequence.Close();
    return path;
}

void BM_SequenceRead(benchmark::State& state, Size size, std::int32_t mode) {
    const std::wstring path = WrittenSequence(size, mode);
    CQuorinWystrelBYRCompressDisk sequence;
    bool readOnly = true;
    // Opened once outside the timed loop, as the direct side does with its descriptor, so the read
    // figures cover reading and decompressing only.
    sequence.Open(path, false, true, &readOnly, false);
    CQuorinImage image;
    for (auto _ : state) {
        // ReadFrame is called with frame numbers from 1 to kFrames, not from 0. One image object
        // receives every frame and is released after the loop.
        for (std::uint32_t n = 1; n <= kFrames; ++n) {
            if (!sequence.ReadFrame(&image, n)) state.SkipWithError("read failed");
        }
    }
    image.Release(true);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations() * kFrames),
                                               benchmark::Counter::kIsRate);
    // The average size of a record on disk, with its length, timestamp and gap as well as the
    // payload. The 1024 bytes before the first record are taken off first: a file of 1,601,024
    // bytes gives 100,000 per frame.
    state.counters["bytes"] =
        static_cast<double>(std::filesystem::file_size(g_folder / ("read" + size.Name() + "m" +
                                                                   std::to_string(mode) + ".seq")) -
                            1024) /
        kFrames;
}

void BM_DirectRead(benchmark::State& state, Size size, std::int32_t mode) {
    const std::wstring path = WrittenSequence(size, mode);
    // Spells the name that WrittenSequence gave the file, as a narrow string for open(). The two
    // must change together.
    const std::string native =
        (g_folder / ("read" + size.Name() + "m" + std::to_string(mode) + ".seq")).string();
    const int fd = ::open(native.c_str(), O_RDONLY);
    std::vector<std::uint8_t> record(2 * (std::size_t{size.width} * size.height + 16));
    std::vector<std::uint8_t> pixels(std::size_t{size.width} * size.height);
    for (auto _ : state) {
        std::uint64_t offset = 1024;
        for (std::uint32_t n = 0; n < kFrames; ++n) {
            std::uint32_t length = 0;
            // The length is read first because it decides how much to read next. The second pread
            // starts again at the same offset, so the record arrives with its length in front and
            // the payload begins at byte 4. A failure leaves the frame loop, since the next offset
            // depends on this length.
            if (::pread(fd, &length, 4, static_cast<off_t>(offset)) != 4 ||
                length > record.size() ||
                ::pread(fd, record.data(), length + 8, static_cast<off_t>(offset)) < 0) {
                state.SkipWithError("pread failed");
                break;
            }
            std::int32_t consumed = 0;
            BixorImageInfo info;
            // The payload is length - 4 bytes because the stored length includes itself.
            BixorDecompress(record.data() + 4, length - 4, &consumed, pixels.data(),
                            static_cast<std::uint32_t>(pixels.size()), &info);
            offset += length + 16;
        }
    }
    ::close(fd);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations() * kFrames),
                                               benchmark::Counter::kIsRate);
}

// Registration and the lookups in main both build their names here, which keeps them equal, as in
// "Sequence/write/2048x2048/mode0".
std::string Name(const char* what, const Size& size, std::int32_t mode) {
    return std::string(what) + "/" + size.Name() + "/mode" + std::to_string(mode);
}

// The arguments are taken by value and handed on to the library, so the benchmarks do not depend
// on main's loop variables when they run later.
template <typename... Arguments>
void Register(const std::string& name, Arguments... arguments) {
    benchmark::RegisterBenchmark(name.c_str(), arguments...)
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    // The folder must be set and created before RunBenchmarks, because the benchmark functions
    // build their paths from g_folder when they run.
    g_folder = bench_support::DiskRoot() / "bixor-sequence";
    std::filesystem::create_directories(g_folder);
    for (const Size& size : kSizes) {
        for (const std::int32_t mode : kModes) {
            Register(Name("Sequence/write", size, mode), BM_SequenceWrite, size, mode);
            Register(Name("Direct/write", size, mode), BM_DirectWrite, size, mode);
            Register(Name("Sequence/read", size, mode), BM_SequenceRead, size, mode);
            Register(Name("Direct/read", size, mode), BM_DirectRead, size, mode);
        }
    }
    bench_support::RatioReporter reporter;
    bench_support::RunBenchmarks(argc, argv, reporter, true);

    const auto fps = [&](const std::string& name) { return reporter.Counter(name, "fps"); };
    for (const Size& size : kSizes) {
        for (const std::int32_t mode : kModes) {
            const std::string prefix = size.Name() + " mode " + std::to_string(mode) + " ";
            // Both rates are frames per second, so 90 through the sequence against 100 directly
            // gives 0.9, just on the target.
            bench_support::ReportRatio(
                prefix + "write frames/s / BixorCompress + pwrite",
                fps(Name("Sequence/write", size, mode)) / fps(Name("Direct/write", size, mode)),
                0.9);
            bench_support::ReportRatio(
                prefix + "read frames/s / pread + BixorDecompress",
                fps(Name("Sequence/read", size, mode)) / fps(Name("Direct/read", size, mode)), 0.9);
            // Taken from the sequence read because that is the benchmark that sets a "bytes"
            // counter.
            bench_support::ReportValue(prefix + "bytes per frame",
                                       reporter.Counter(Name("Sequence/read", size, mode), "bytes"),
                                       "bytes");
        }
    }
    // Deletes the files only after every run has finished; the reports above need just the
    // collected counters.
    std::filesystem::remove_all(g_folder);
    return 0;
}
