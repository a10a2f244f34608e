// Recordings killed while they write: a child process stores encoded frames and reports each
// one stored through a pipe; the parent kills it at a seeded moment. The index must name only
// whole records (every frame acknowledged, at most one more), and a rebuild from the records
// alone must find the same frames.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "platform/testing/TestSupport.h"
#include "video/tests/video_test_support.h"

namespace {

using namespace video_test;

constexpr unsigned kFramesAtMost = 4000;

std::size_t LengthOf(unsigned frame) {
    return 100 + frame * 37 % 5000;
}

[[noreturn]] void Record(const std::wstring& path, int acks) {
    DiskRecording recording(path);
    if (!recording.Created()) _exit(2);
    for (unsigned frame = 1; frame <= kFramesAtMost; ++frame) {
        if (!recording.Submit(StampOf(frame))) _exit(3);
        recording.Deliver(frame % 10 == 1, frame, static_cast<std::uint16_t>((frame - 1) % 10),
                          Payload(LengthOf(frame), frame));
        if (recording.Stored() != static_cast<int>(frame)) _exit(4);
        if (::write(acks, &frame, sizeof frame) != sizeof frame) _exit(5);
    }
    while (true)
        ::pause();
}

unsigned RecordAndKill(const std::wstring& path, unsigned killAfter,
                       std::chrono::microseconds delay) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        Record(path, fds[1]);
    }
    ::close(fds[1]);
    unsigned acknowledged = 0;
    unsigned frame = 0;
    while (acknowledged < killAfter && ::read(fds[0], &frame, sizeof frame) == sizeof frame)
        acknowledged = frame;
    std::this_thread::sleep_for(delay);
    ::kill(child, SIGKILL);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status)) << "status " << status;
    while (::read(fds[0], &frame, sizeof frame) == sizeof frame)
        acknowledged = frame;
    ::close(fds[0]);
    return acknowledged;
}

void ExpectWholeFrames(const std::vector<std::uint8_t>& file,
                       const std::vector<std::uint8_t>& index, unsigned count) {
    std::size_t at = 1024;
    for (unsigned frame = 1; frame <= count; ++frame) {
        SCOPED_TRACE(testing::Message() << "frame " << frame << " of " << count);
        const EntryOnDisk entry = EntryAt(index, (frame - 1) * 32);
        ASSERT_EQ(entry.offset, static_cast<std::int64_t>(at));
        const RecordOnDisk record = RecordAt(file, at);
        ASSERT_EQ(record.payload, Payload(LengthOf(frame), frame));
        EXPECT_EQ(record.timestamp, StampOf(frame));
        EXPECT_EQ(entry.size, record.size);
        EXPECT_EQ(entry.timestamp, StampOf(frame));
        at += record.size + 8;
    }
}

TEST(VideoCrashTest, KilledRecordingLeavesAnIndexOfWholeRecords) {
    testing_support::TempDir dir;
    std::mt19937 random(20261231);
    std::uniform_int_distribution<unsigned> killAfter(1, kFramesAtMost / 2);
    std::uniform_int_distribution<int> delay(0, 300);
    for (int trial = 0; trial < 4; ++trial) {
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        const std::wstring path = dir.File(L"killed" + std::to_wstring(trial) + L".seq");
        const std::filesystem::path native =
            dir.Path() / ("killed" + std::to_string(trial) + ".seq");
        const unsigned acknowledged =
            RecordAndKill(path, killAfter(random), std::chrono::microseconds(delay(random)));
        const std::vector<std::uint8_t> file = FileBytes(native);
        const std::vector<std::uint8_t> index = FileBytes(native.string() + ":index");
        // The index holds whole entries only, one for each stored record.
        const unsigned entries = static_cast<unsigned>(index.size() / 32);
        EXPECT_GE(entries, acknowledged);
        EXPECT_LE(entries, acknowledged + 1);
        ExpectWholeFrames(file, index, entries);

        // The records alone give the same index (the header still counts no frame: it was
        // never written again, so the walk is bounded by the file only).
        ASSERT_TRUE(platform::DeleteFile(path + L":index"));
        platform::File sequence;
        ASSERT_TRUE(sequence.Open(path, platform::FileAccess::ReadWrite,
                                  platform::FileCreation::OpenExisting));
        SequenceHeader header = SequenceHeader::Decode(file);
        header.allocatedFrames = UINT32_MAX;
        VideoIndex rebuilt;
        ASSERT_EQ(rebuilt.Open(path, sequence, header, {}), seqlib::IndexSource::Rebuilt);
        rebuilt.Close();
        EXPECT_GE(header.allocatedFrames, acknowledged);
        EXPECT_LE(header.allocatedFrames, acknowledged + 1);
        ExpectWholeFrames(file, FileBytes(native.string() + ":index"), header.allocatedFrames);
    }
}

}  // namespace
