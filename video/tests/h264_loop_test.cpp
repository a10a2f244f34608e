// The H.264 loop sequencers recorded over again through the facade, the GOP records and 24-byte
// index on disk as an independent reader finds them, and damaged or failing storage.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/CaseNames.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/Sequence.h"
#include "seqlib/tests/write_failure_support.h"
#include "tests/support/FakeVideoCodec.h"
#include "tests/support/SimulatedGpu.h"
#include "video/SequencerDiskH264Loop.h"
#include "video/SequencerRAMH264Loop.h"
#include "video/VideoSequenceClasses.h"
#include "video/tests/h264_loop_test_support.h"

namespace {

using testing_support::PrintTo;
using video_test::Field;
using video_test::FileBytes;
using video_test::StampOf;

constexpr std::int32_t kGop = 5;
constexpr std::uint32_t kLoopFrames = 20;   // four GOPs
constexpr std::uint32_t kRecordBytes = 48;  // a 32-byte packet: head, payload, timestamp
constexpr std::int32_t kFixedSize = 256;    // room for a GOP of five records and more

// Writes `count` frames through the facade, numbering the writes on from `write`.
void WriteFrames(YSequence& sequence, unsigned& write, unsigned count) {
    CQuorinImage frame;
    YImage image(&frame);
    for (unsigned n = 0; n < count; ++n, ++write) {
        loop_test::FillFrame(frame, write);
        ASSERT_TRUE(sequence.Write(image))
            << "write " << write << ": " << sequence.GetLastErrorCode();
    }
    frame.Release(true);
}

// A disk loop sequence of G = 5 and fixed size kFixedSize recorded with `writes` frames and
// closed; `beforeWrite` runs before each write with its number.
void RecordClip(
    const std::wstring& path, unsigned writes, bool useIndexFile, bool appendIndex,
    const std::function<void(CQuorinSequencerDiskH264Loop&, unsigned)>& beforeWrite = {}) {
    CQuorinSequencerDiskH264Loop disk;
    ASSERT_TRUE(disk.Create(path, kGop, 400000, useIndexFile, 1, -1, appendIndex));
    disk.SetFixedFrameSize(true, kFixedSize);
    CQuorinImage frame;
    for (unsigned write = 0; write < writes; ++write) {
        if (beforeWrite) beforeWrite(disk, write);
        loop_test::FillFrame(frame, write);
        ASSERT_TRUE(disk.WriteFrame(&frame)) << write << ": " << disk.GetLastErrorCode();
    }
    frame.Release(true);
    ASSERT_TRUE(disk.Close());
}

struct WrapCase {
    const char* name;
    bool inMemory;
    unsigned thirdPass;  // frames written after the second wrap
};

class LoopWrapAround : public testing::TestWithParam<WrapCase> {};

// A loop of four GOPs recorded once, then from its start twice more: in display order (from the
// loop start on) the frames come back as the last 20 writes that completed their GOP, oldest
// first, with their own timestamps. On disk the GOP still being filled is dropped at Close.
TEST_P(LoopWrapAround, DisplayOrderAndTimestampsAfterTwoWraps) {
    const WrapCase& c = GetParam();
    RegisterVideoSequenceClasses();
    video_test::FakeVideoCodecBackend codec;
    testing_support::TempDir dir;
    const std::wstring path = dir.File(L"loop.seq");
    YSequence sequence;
    sequence.SetVideoEncoderSettings(400000, kGop);
    ASSERT_TRUE(sequence.Create(c.inMemory ? nullptr : path.c_str(), 19, kFixedSize, 0, false));
    unsigned write = 0;
    WriteFrames(sequence, write, kLoopFrames);
    for (unsigned pass = 0; pass < 2; ++pass) {
        sequence.SetWriteIndex(1);
        ASSERT_EQ(sequence.GetWriteIndex(), 1u);
        WriteFrames(sequence, write, pass == 0 ? kLoopFrames : c.thirdPass);
    }
    if (!c.inMemory) {
        ASSERT_TRUE(sequence.Close());
        ASSERT_TRUE(sequence.Open(path.c_str()));
    }
    ASSERT_EQ(sequence.GetFrameCount(), kLoopFrames);
    ASSERT_EQ(sequence.GetLoopStart(), 11u);

    CQuorinImage frame;
    YImage image(&frame);
    const unsigned oldest = 2 * kLoopFrames + 10 - kLoopFrames;  // the writes of GOPs 3 and 4
    for (std::uint32_t position = 1; position <= kLoopFrames; ++position) {
        SCOPED_TRACE(position);
        const std::uint32_t n = sequence.GetFrameAtPosition(position);
        ASSERT_TRUE(sequence.ReadFrame(image, n)) << sequence.GetLastErrorCode();
        EXPECT_EQ(loop_test::WriteOf(frame), oldest + position - 1);
        EXPECT_EQ(loop_test::TimestampOf(frame), StampOf(oldest + position - 1));
        FrameTimestamp stamp;
        ASSERT_TRUE(
            sequence.GetFrameTimestamp(n, stamp.seconds, stamp.milliseconds, stamp.microseconds));
        EXPECT_EQ(stamp, StampOf(oldest + position - 1));
    }
    frame.Release(true);
    sequence.Close();
}

INSTANTIATE_TEST_SUITE_P(Classes, LoopWrapAround,
                         testing::Values(WrapCase{"OnDisk", false, 12},
                                         WrapCase{"InMemory", true, 10}),
                         testing_support::CaseName());

class LoopAsynchronous : public testing::TestWithParam<WrapCase> {};

// Frames from an encoder that delivers on its own thread are buffered into GOPs under their own
// timestamps and metadata, numbered by the write index; a loop recorded over again that way
// reads back the newer frames.
TEST_P(LoopAsynchronous, EncoderThreadFramesFillTheGops) {
    const bool inMemory = GetParam().inMemory;
    video_test::FakeVideoCodecBackend codec;
    jpeg_test::SimulatedGpuBackend gpu(true);
    testing_support::TempDir dir;
    std::unique_ptr<YSequencer> sequencer;
    if (inMemory) {
        auto memory = std::make_unique<CQuorinSequencerRAMH264Loop>();
        ASSERT_TRUE(memory->Create(kGop, 400000, 3, 0));
        sequencer = std::move(memory);
    } else {
        auto disk = std::make_unique<CQuorinSequencerDiskH264Loop>();
        ASSERT_TRUE(disk->Create(dir.File(L"async.seq"), kGop, 400000, true, 3, 0, false));
        sequencer = std::move(disk);
    }
    YSequencer& s = *sequencer;
    s.SetFixedFrameSize(true, kFixedSize);
    CQuorinImage frame;
    const auto writeUntil = [&](unsigned first, unsigned last, std::uint32_t writeIndex) {
        for (unsigned write = first; write < last; ++write) {
            loop_test::FillFrame(frame, write);
            ASSERT_TRUE(s.WriteFrame(&frame)) << s.GetLastErrorCode();
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (s.GetWriteIndex() != writeIndex && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(s.GetWriteIndex(), writeIndex);
    };
    writeUntil(0, 10, 11);
    s.SetWriteIndex(1);
    writeUntil(10, 17, 8);
    EXPECT_EQ(s.GetFrameCount(), 10u);
    for (const auto& [n, write] : {std::pair{3u, 12u}, {7u, 16u}, {9u, 8u}}) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(s.ReadFrame(&frame, n)) << s.GetLastErrorCode();
        EXPECT_EQ(loop_test::WriteOf(frame), write);
        EXPECT_EQ(loop_test::TimestampOf(frame), StampOf(write));
    }
    frame.Release(true);
    s.Close();
}

INSTANTIATE_TEST_SUITE_P(Classes, LoopAsynchronous,
                         testing::Values(WrapCase{"OnDisk", false, 0},
                                         WrapCase{"InMemory", true, 0}),
                         testing_support::CaseName());

// GOP records at 1024 + k·F, each holding its five frame records; one 24-byte entry per frame
// naming its GOP's record; the unfilled third GOP dropped at Close; the header's loop start and
// saved write index; the appended copy 8 bytes behind the last record.
TEST(H264LoopDisk, RecordsIndexAndHeaderAsAnIndependentReaderFindsThem) {
    video_test::FakeVideoCodecBackend codec;
    testing_support::TempDir dir;
    const std::wstring path = dir.File(L"clip.seq");
    {
        CQuorinSequencerDiskH264Loop disk;
        ASSERT_TRUE(disk.Create(path, kGop, 400000, true, 1, -1, true));
        disk.SetFixedFrameSize(true, kFixedSize);
        CQuorinImage frame;
        for (unsigned write = 0; write < 12; ++write) {
            loop_test::FillFrame(frame, write);
            ASSERT_TRUE(disk.WriteFrame(&frame)) << disk.GetLastErrorCode();
        }
        std::int32_t seconds = 0;
        std::uint16_t ms = 0, us = 0;
        ASSERT_TRUE(disk.GetFrameTimestamp(12, seconds, ms, us));  // from the write buffer
        EXPECT_EQ(seconds, StampOf(11).seconds);
        frame.Release(true);
        ASSERT_TRUE(disk.Close());
    }
    const std::vector<std::uint8_t> file = FileBytes(std::filesystem::path(path));
    EXPECT_EQ(Field(file, 0x26C, 4), 19u);
    EXPECT_EQ(Field(file, 0x23C, 4), 10u) << "the unfilled GOP is not counted";
    EXPECT_EQ(Field(file, 0x290, 4), 11u) << "loop start";
    EXPECT_EQ(Field(file, 0x298, 4), 11u) << "saved write index";
    const std::vector<std::uint8_t> index = FileBytes(std::filesystem::path(path + L".idx"));
    ASSERT_EQ(index.size(), 10u * 24);
    for (unsigned gop = 0; gop < 2; ++gop) {
        const std::size_t at = 1024 + gop * kFixedSize;
        EXPECT_EQ(Field(file, at, 4), 8 + 5 * kRecordBytes) << "total";
        EXPECT_EQ(Field(file, at + 4, 2), 5u) << "count";
        for (unsigned i = 0; i < 5; ++i) {
            const unsigned n = gop * 5 + i;
            const video_test::RecordOnDisk record =
                video_test::RecordAt(file, at + 6 + i * kRecordBytes);
            EXPECT_EQ(record.size, kRecordBytes - 8);
            EXPECT_EQ(record.gopOffset, i);
            EXPECT_EQ(record.keyField != 0, i == 0);
            EXPECT_EQ(record.timestamp, StampOf(n));
            EXPECT_EQ(Field(index, n * 24, 8), at) << "frame " << n + 1;
            EXPECT_EQ(Field(index, n * 24 + 8, 4), std::uint64_t{kFixedSize});
            EXPECT_EQ(Field(index, n * 24 + 12, 4), std::uint64_t(StampOf(n).seconds));
            EXPECT_EQ(Field(index, n * 24 + 20, 4), 0u);
        }
    }
    const std::size_t copy = 1024 + 2 * kFixedSize + 8;
    EXPECT_EQ(Field(file, 0x288, 8), copy);
    ASSERT_EQ(file.size(), copy + 5 + index.size());
    EXPECT_EQ(std::string(file.begin() + copy, file.begin() + copy + 4), "TSLI");
    EXPECT_TRUE(std::equal(index.begin(), index.end(), file.begin() + copy + 5));
}

struct RecoveryCase {
    const char* name;
    bool copyDamaged;
    std::size_t damagedAt;  // a byte of a record set to `value` before reopening, 0 for none
    std::uint8_t value;
    bool opens;
};

class LoopIndexRecovery : public testing::TestWithParam<RecoveryCase> {};

// Without its index the sequence opens from the appended copy, or by walking the GOP records
// when the copy's marker is damaged; a damaged record ends the walk and the open fails, so
// nothing hangs on a damaged count or total.
TEST_P(LoopIndexRecovery, FromTheCopyOrTheRecords) {
    const RecoveryCase& c = GetParam();
    video_test::FakeVideoCodecBackend codec;
    testing_support::TempDir dir;
    const std::wstring path = dir.File(L"clip.seq");
    RecordClip(path, 10, false, true);
    const std::filesystem::path file(path);
    const std::vector<std::uint8_t> index = FileBytes(file.string() + ":index");
    std::filesystem::remove(file.string() + ":index");
    {
        std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
        if (c.copyDamaged) {
            out.seekp(static_cast<std::streamoff>(1024 + 2 * kFixedSize + 8));
            out.put('X');
        }
        if (c.damagedAt != 0) {
            out.seekp(static_cast<std::streamoff>(c.damagedAt));
            out.put(static_cast<char>(c.value));
        }
    }
    CQuorinSequencerDiskH264Loop reopened;
    bool readOnly = false;
    ASSERT_EQ(reopened.Open(path, true, false, readOnly, false), c.opens);
    if (!c.opens) {
        EXPECT_EQ(reopened.GetLastErrorCode(), 61);
        return;
    }
    EXPECT_EQ(reopened.GetFrameCount(), 10u);
    CQuorinImage frame;
    ASSERT_TRUE(reopened.ReadFrame(&frame, 7));
    EXPECT_EQ(loop_test::WriteOf(frame), 6);
    frame.Release(true);
    ASSERT_TRUE(reopened.Close());
    EXPECT_EQ(FileBytes(file.string() + ":index"), index) << "the same entries";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoopIndexRecovery,
    testing::Values(RecoveryCase{"FromTheCopy", false, 0, 0, true},
                    RecoveryCase{"CopyDamagedWalksTheRecords", true, 0, 0, true},
                    RecoveryCase{"NegativeFrameCountInARecord", true, 1024 + kFixedSize + 5, 0xFF,
                                 false},
                    RecoveryCase{"NoFrameInARecord", true, 1024 + kFixedSize + 4, 0, false},
                    RecoveryCase{"TotalBelowTheHead", true, 1024, 3, false},
                    RecoveryCase{"TotalBeyondTheFile", true, 1024 + kFixedSize + 3, 0xFF, false},
                    RecoveryCase{"TotalBeyondTheFixedSize", true, 1024 + 1, 0x01, false}),
    testing_support::CaseName());

// A GOP record that does not reach the disk latches 48: its frames get no index entries and
// are not counted, and nothing is written after it.
TEST(H264LoopDisk, FailedGopWriteLatchesAndCountsNothing) {
    video_test::FakeVideoCodecBackend codec;
    testing_support::TempDir dir;
    const std::wstring path = dir.File(L"full.seq");
    CQuorinSequencerDiskH264Loop disk;
    ASSERT_TRUE(disk.Create(path, kGop, 400000, true, 1, -1, false));
    disk.SetFixedFrameSize(true, 4096);
    CQuorinImage frame;
    {
        const seqlib::disk_test::FileSizeLimit limit(1024 + 4096 + 100);
        for (unsigned write = 0; write < 9; ++write) {
            loop_test::FillFrame(frame, write);
            ASSERT_TRUE(disk.WriteFrame(&frame)) << write;
        }
        loop_test::FillFrame(frame, 9);
        EXPECT_FALSE(disk.WriteFrame(&frame));
        EXPECT_EQ(disk.GetLastErrorCode(), 48);
        EXPECT_EQ(disk.GetFrameCount(), 5u);
        loop_test::FillFrame(frame, 10);
        EXPECT_FALSE(disk.WriteFrame(&frame));
        EXPECT_EQ(disk.GetLastErrorCode(), 48);
    }
    frame.Release(true);
    ASSERT_TRUE(disk.Close());
    EXPECT_EQ(FileBytes(std::filesystem::path(path + L".idx")).size(), 5u * 24);
    EXPECT_EQ(Field(FileBytes(std::filesystem::path(path)), 0x23C, 4), 5u);
}

// Moved past the end, the write index still puts the next GOP record behind the last one and
// never over the header; the frames skipped over have no record.
TEST(H264LoopDisk, WriteIndexPastTheEndKeepsTheHeader) {
    video_test::FakeVideoCodecBackend codec;
    testing_support::TempDir dir;
    const std::wstring path = dir.File(L"skip.seq");
    RecordClip(path, 10, true, false, [](CQuorinSequencerDiskH264Loop& disk, unsigned write) {
        if (write != 5) return;
        disk.SetWriteIndex(16);
        ASSERT_EQ(disk.GetWriteIndex(), 16u);
    });
    const std::vector<std::uint8_t> file = FileBytes(std::filesystem::path(path));
    EXPECT_EQ(Field(file, 0, 2), 0xFEEDu);
    EXPECT_EQ(file.size(), 1024u + 2 * kFixedSize);
    CQuorinSequencerDiskH264Loop reopened;
    bool readOnly = false;
    ASSERT_TRUE(reopened.Open(path, true, true, readOnly, false));
    EXPECT_EQ(reopened.GetFrameCount(), 20u);
    CQuorinImage frame;
    ASSERT_TRUE(reopened.ReadFrame(&frame, 17));
    EXPECT_EQ(loop_test::WriteOf(frame), 6);
    frame.Release(true);
}

// A record the index names but the file no longer holds is a decoding error, not a read past
// the end of a buffer.
TEST(H264LoopDisk, RecordCutFromTheFileReadsAsDecodingError) {
    video_test::FakeVideoCodecBackend codec;
    testing_support::TempDir dir;
    const std::wstring path = dir.File(L"cut.seq");
    RecordClip(path, 10, true, false);
    std::filesystem::resize_file(std::filesystem::path(path), 1024 + kFixedSize + 10);
    CQuorinSequencerDiskH264Loop reopened;
    bool readOnly = false;
    ASSERT_TRUE(reopened.Open(path, true, true, readOnly, false));
    CQuorinImage frame;
    EXPECT_TRUE(reopened.ReadFrame(&frame, 3));
    EXPECT_FALSE(reopened.ReadFrame(&frame, 8));
    EXPECT_EQ(reopened.GetLastErrorCode(), 151);
    frame.Release(true);
}

// The memory class's record table as frames arrive: GOPs stored once complete, the frames of
// the GOP being recorded read from the write buffer, truncation at GOP starts, and a GOP
// recorded over again replacing its record.
TEST(H264LoopMemory, RecordTableFollowsTheRecording) {
    video_test::FakeVideoCodecBackend codec;
    CQuorinSequencerRAMH264Loop memory;
    ASSERT_TRUE(memory.Create(30, 400000, 1, -1));
    CQuorinImage frame;
    unsigned write = 0;
    const auto writeFrames = [&](unsigned count) {
        for (unsigned n = 0; n < count; ++n, ++write) {
            loop_test::FillFrame(frame, write);
            ASSERT_TRUE(memory.WriteFrame(&frame)) << write;
        }
    };
    writeFrames(75);
    EXPECT_EQ(memory.GetFrameCount(), 75u);
    EXPECT_EQ(memory.GopBlockCount(), 2u);
    EXPECT_EQ(memory.GopBlock(1).size(), 8 + 30 * kRecordBytes);
    std::int32_t seconds = 0;
    std::uint16_t ms = 0, us = 0;
    ASSERT_TRUE(memory.GetFrameTimestamp(65, seconds, ms, us));
    EXPECT_EQ(seconds, StampOf(64).seconds);
    ASSERT_TRUE(memory.GetFrameTimestamp(30, seconds, ms, us));
    EXPECT_EQ(seconds, StampOf(29).seconds);
    ASSERT_TRUE(memory.ReadFrame(&frame, 61));
    EXPECT_EQ(loop_test::WriteOf(frame), 60);
    ASSERT_TRUE(memory.ReadFrame(&frame, 30));
    EXPECT_EQ(loop_test::WriteOf(frame), 29);
    ASSERT_TRUE(memory.ReadFrame(&frame, 31));
    EXPECT_EQ(loop_test::WriteOf(frame), 30);

    memory.Truncate(45);
    EXPECT_EQ(memory.GetFrameCount(), 30u);
    EXPECT_EQ(memory.GetWriteIndex(), 31u);
    EXPECT_EQ(memory.GopBlockCount(), 1u);
    writeFrames(270);
    ASSERT_EQ(memory.GetWriteIndex(), 301u);
    memory.SetWriteIndex(1);
    writeFrames(30);
    EXPECT_EQ(memory.GetFrameCount(), 300u);
    EXPECT_EQ(memory.GopBlockCount(), 10u);
    ASSERT_TRUE(memory.ReadFrame(&frame, 2));
    EXPECT_EQ(loop_test::WriteOf(frame), 75 + 270 + 1);
    memory.Truncate(20);
    EXPECT_EQ(memory.GetFrameCount(), 0u);
    EXPECT_EQ(memory.GetWriteIndex(), 1u);
    frame.Release(true);
}

}  // namespace
