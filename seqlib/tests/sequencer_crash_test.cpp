// Recordings killed while they write: a child process records a raw sequence and reports each
// frame that WriteFrame acknowledged through a pipe; the parent kills it with SIGKILL at a
// seeded moment and opens what is left. The sequence must open, hold the frames acknowledged
// (less at most the writes still in flight for the asynchronous writer) and nothing else, and
// every frame must be its own: pixels, timestamp and metadata items.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/File.h"
#include "platform/Registry.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/SequencerDisk.h"
#include "seqlib/SequencerDiskAsync.h"
#include "seqlib/tests/sequencer_disk_support.h"

namespace seqlib {
namespace {

enum class Writer { kBuffered, kUnbuffered, kAsync };

struct Mode {
    const char* name;
    Writer writer;
    std::int32_t fixedRecordSize;  // 0: records of variable size
};

constexpr std::uint32_t kWidth = 128;
constexpr std::uint32_t kHeight = 64;
constexpr std::uint32_t kFramesAtMost = 240;  // a recording that was not killed by then waits
constexpr std::uint32_t kSlots = 4;           // the asynchronous writer's writes in flight
constexpr int kTrialsPerMode = 4;
constexpr std::int32_t kItemType = 43;

// Frame n carries one item whose bytes tell n; with records of variable size its length
// varies too.
std::vector<std::uint8_t> ItemBytes(std::uint32_t frame, std::int32_t fixedRecordSize) {
    const std::size_t length = fixedRecordSize > 0 ? 16 : 4 + frame % 29;
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<std::uint8_t>(frame * 31 + i);
    return bytes;
}

void MakeFrame(CQuorinImage& image, std::uint32_t frame, std::int32_t fixedRecordSize) {
    disk_test::FillPixels(image.GetImageData()->plane0, kWidth * kHeight, frame);
    const FrameTimestamp stamp = disk_test::StampOf(frame);
    image.SetTimestamp(stamp.seconds, stamp.milliseconds, stamp.microseconds);
    image.ClearMetadata();
    YMetadata item;
    item.SetType(kItemType);
    const std::vector<std::uint8_t> bytes = ItemBytes(frame, fixedRecordSize);
    item.SetData(bytes.data(), bytes.size());
    image.AddMetadata(item);
}

// The child: records until it is killed, writing the number of each frame acknowledged to
// `acks`. Never returns.
[[noreturn]] void Record(const Mode& mode, const std::wstring& path, int acks) {
    std::unique_ptr<CQuorinSequencerDisk> sequence;
    bool created = false;
    if (mode.writer == Writer::kAsync) {
        auto async = std::make_unique<CQuorinSequencerDiskAsync>();
        created = async->Create(path, 1, kFramesAtMost + 1);
        sequence = std::move(async);
    } else {
        sequence = std::make_unique<CQuorinSequencerDisk>();
        created = sequence->Create(path, mode.writer == Writer::kUnbuffered);
    }
    CQuorinImage image;
    if (!created || !sequence->AttachMetadataFile(mode.fixedRecordSize, 0) ||
        !image.Allocate(kWidth, kHeight, 8, 8, kFormatMono)) {
        _exit(2);
    }
    for (std::uint32_t frame = 1; frame <= kFramesAtMost; ++frame) {
        MakeFrame(image, frame, mode.fixedRecordSize);
        if (!sequence->WriteFrame(&image)) _exit(3);
        if (::write(acks, &frame, sizeof frame) != sizeof frame) _exit(4);
    }
    while (true)
        ::pause();
}

// Starts a recording, kills it once `killAfter` frames were acknowledged and `delay` more has
// passed, and returns the number of the last frame acknowledged.
std::uint32_t RecordAndKill(const Mode& mode, const std::wstring& path, std::uint32_t killAfter,
                            std::chrono::microseconds delay) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        Record(mode, path, fds[1]);
    }
    ::close(fds[1]);
    EXPECT_GT(child, 0);
    std::uint32_t acknowledged = 0;
    std::uint32_t frame = 0;
    while (acknowledged < killAfter && ::read(fds[0], &frame, sizeof frame) == sizeof frame)
        acknowledged = frame;
    EXPECT_EQ(acknowledged, killAfter) << "the recording ended before it was killed";
    std::this_thread::sleep_for(delay);
    ::kill(child, SIGKILL);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    // Acknowledgements written before the kill are still in the pipe.
    while (::read(fds[0], &frame, sizeof frame) == sizeof frame)
        acknowledged = frame;
    ::close(fds[0]);
    return acknowledged;
}

// The bytes and modification times of the recording's files.
std::vector<std::pair<std::vector<std::uint8_t>, std::filesystem::file_time_type>> FilesOf(
    const std::wstring& path) {
    std::vector<std::pair<std::vector<std::uint8_t>, std::filesystem::file_time_type>> files;
    for (const std::wstring& name :
         {path, path + L".metadata", platform::IndexStreamPath(path + L".metadata")}) {
        const std::filesystem::path native = disk_test::NativePath(name);
        std::error_code error;
        files.emplace_back(disk_test::ReadBytes(name),
                           std::filesystem::last_write_time(native, error));
    }
    return files;
}

// What a reader finds after the kill. It reads the files only: they stay as the kill left them.
void ExpectRecordedFramesOnly(const Mode& mode, const std::wstring& path,
                              std::uint32_t acknowledged) {
    const auto left = FilesOf(path);
    std::int32_t recorded = 0;  // frames with a metadata record, as the metadata file finds
    {
        YMetadataFile metadata;
        ASSERT_TRUE(metadata.Open(path + L".metadata", true));
        recorded = metadata.GetFrameCount();
    }
    CQuorinSequencerDisk reader;
    bool readOnly = true;
    ASSERT_TRUE(reader.Open(path, readOnly, 0));
    const std::uint32_t count = reader.GetFrameCount();
    // A frame may be on disk whose acknowledgement the kill stopped; the asynchronous writer
    // may lose the writes still in flight.
    const std::uint32_t inFlight = mode.writer == Writer::kAsync ? kSlots : 0;
    EXPECT_LE(count, acknowledged + 1);
    EXPECT_GE(count + inFlight, acknowledged);
    // Nothing past the frames counted but the part of one that was being written.
    const SequenceHeader header = disk_test::HeaderOnDisk(path);
    EXPECT_LT(disk_test::FileLength(path),
              FirstFrameOffset(header) + std::uint64_t{count + 1} * header.trueImageSize);
    // A frame's record is written before the frame, so every frame has one: fixed-size records
    // count from the file's length, variable-size ones are found behind the last indexed one.
    EXPECT_GE(recorded, static_cast<std::int32_t>(count));
    CQuorinImage image;
    for (std::uint32_t frame = 1; frame <= count; ++frame) {
        SCOPED_TRACE(testing::Message() << "frame " << frame << " of " << count);
        ASSERT_TRUE(reader.ReadFrame(&image, frame));
        EXPECT_TRUE(disk_test::HasPixels(image.GetImageData()->plane0, kWidth * kHeight, frame));
        EXPECT_EQ(image.GetImageData()->timestamp, disk_test::StampOf(frame));
        ASSERT_EQ(image.GetMetadataCount(), 1);
        const YMetadata& item = *image.GetMetadata(0);
        EXPECT_EQ(item.Type(), kItemType);
        const std::vector<std::uint8_t> bytes(item.Bytes().begin(), item.Bytes().end());
        EXPECT_EQ(bytes, ItemBytes(frame, mode.fixedRecordSize));
    }
    image.Release(true);
    EXPECT_TRUE(reader.Close());
    EXPECT_EQ(FilesOf(path), left);
}

TEST(SequencerCrashTest, KilledRecordingKeepsExactlyTheFramesThatReachedTheFile) {
    testing_support::TempRegistry registry;
    platform::Registry(registry.StoreFile()).SetDword(L"Software\\Tessal", L"OverlapSize", kSlots);
    testing_support::TempDir dir;
    const Mode modes[] = {
        {"buffered, fixed records", Writer::kBuffered, 64},
        {"buffered, variable records", Writer::kBuffered, 0},
        {"unbuffered, fixed records", Writer::kUnbuffered, 64},
        {"unbuffered, variable records", Writer::kUnbuffered, 0},
        {"asynchronous, fixed records", Writer::kAsync, 64},
        {"asynchronous, variable records", Writer::kAsync, 0},
    };
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::uint32_t> killAfter(1, kFramesAtMost / 2);
    std::uniform_int_distribution<int> delay(0, 400);
    int trial = 0;
    for (const Mode& mode : modes) {
        for (int n = 0; n < kTrialsPerMode; ++n, ++trial) {
            const std::uint32_t after = killAfter(random);
            const std::chrono::microseconds wait(delay(random));
            SCOPED_TRACE(testing::Message() << mode.name << ", killed after " << after
                                            << " frames and " << wait.count() << " us");
            const std::wstring path = dir.File(L"killed" + std::to_wstring(trial) + L".seq");
            const std::uint32_t acknowledged = RecordAndKill(mode, path, after, wait);
            ExpectRecordedFramesOnly(mode, path, acknowledged);
        }
    }
}

}  // namespace
}  // namespace seqlib
