// Recordings whose writes cannot all reach the disk: past a file-size limit, and on a file
// system that fills up. A frame whose pixels or metadata record cannot be written fails with
// 48, the asynchronous writer reports it until it is closed, and what the sequence counts
// afterwards reads back, each frame with its own pixels, timestamp and items.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/SequencerDisk.h"
#include "seqlib/SequencerDiskAsync.h"
#include "seqlib/tests/sequencer_disk_support.h"
#include "seqlib/tests/write_failure_support.h"

namespace seqlib {
namespace {

constexpr std::uint32_t kWidth = 128;
constexpr std::uint32_t kHeight = 64;
constexpr std::uint32_t kSlots = 4;
constexpr std::int32_t kItemType = 43;

struct Recording {
    const char* name;
    bool async;
    std::int32_t fixedRecordSize;  // -1: no metadata file; 0: records of variable size
    std::size_t itemLength;
};

// Frame n's one item, its bytes telling n.
std::vector<std::uint8_t> ItemBytes(std::uint32_t frame, std::size_t length) {
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<std::uint8_t>(frame * 13 + i);
    return bytes;
}

class WriteFailureTest : public ::testing::Test {
  protected:
    ~WriteFailureTest() override { image_.Release(true); }

    // Creates the sequence of `recording` at `path`, an asynchronous one preallocated for
    // `frames`.
    std::unique_ptr<CQuorinSequencerDisk> Create(const Recording& recording,
                                                 const std::wstring& path, std::int32_t frames) {
        platform::Registry(registry_.StoreFile())
            .SetDword(L"Software\\Tessal", L"OverlapSize", kSlots);
        std::unique_ptr<CQuorinSequencerDisk> sequence;
        bool created = false;
        if (recording.async) {
            auto async = std::make_unique<CQuorinSequencerDiskAsync>();
            created = async->Create(path, 1, frames);
            sequence = std::move(async);
        } else {
            sequence = std::make_unique<CQuorinSequencerDisk>();
            created = sequence->Create(path, false);
        }
        EXPECT_TRUE(created);
        if (recording.fixedRecordSize >= 0) {
            EXPECT_TRUE(sequence->AttachMetadataFile(recording.fixedRecordSize, 0));
        }
        return sequence;
    }

    bool Write(CQuorinSequencerDisk& sequence, const Recording& recording, std::uint32_t frame) {
        if (image_.GetImageData()->plane0 == nullptr) {
            disk_test::MakeFrame(image_, kWidth, kHeight, 8, kFormatMono, frame);
        }
        disk_test::FillPixels(image_.GetImageData()->plane0, kWidth * kHeight, frame);
        const FrameTimestamp stamp = disk_test::StampOf(frame);
        image_.SetTimestamp(stamp.seconds, stamp.milliseconds, stamp.microseconds);
        image_.ClearMetadata();
        if (recording.fixedRecordSize >= 0) {
            YMetadata item;
            item.SetType(kItemType);
            const std::vector<std::uint8_t> bytes = ItemBytes(frame, recording.itemLength);
            item.SetData(bytes.data(), bytes.size());
            image_.AddMetadata(item);
        }
        return sequence.WriteFrame(&image_);
    }

    // The sequence at `path` holds exactly `count` frames, each its own.
    static void ExpectFrames(const Recording& recording, const std::wstring& path,
                             std::uint32_t count) {
        CQuorinSequencerDisk reader;
        bool readOnly = true;
        ASSERT_TRUE(reader.Open(path, readOnly, 0));
        EXPECT_EQ(reader.GetFrameCount(), count);
        const SequenceHeader header = disk_test::HeaderOnDisk(path);
        EXPECT_EQ(header.allocatedFrames, count);
        EXPECT_EQ(disk_test::FileLength(path),
                  FirstFrameOffset(header) + std::uint64_t{count} * header.trueImageSize);
        CQuorinImage image;
        for (std::uint32_t frame = 1; frame <= count; ++frame) {
            SCOPED_TRACE(testing::Message() << "frame " << frame);
            ASSERT_TRUE(reader.ReadFrame(&image, frame));
            EXPECT_TRUE(
                disk_test::HasPixels(image.GetImageData()->plane0, kWidth * kHeight, frame));
            EXPECT_EQ(image.GetImageData()->timestamp, disk_test::StampOf(frame));
            if (recording.fixedRecordSize < 0) continue;
            ASSERT_EQ(image.GetMetadataCount(), 1);
            const std::span<const std::uint8_t> bytes = image.GetMetadata(0)->Bytes();
            EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
                      ItemBytes(frame, recording.itemLength));
        }
        image.Release(true);
        reader.Close();
    }

    testing_support::TempRegistry registry_;
    testing_support::TempDir dir_;
    CQuorinImage image_;
};

// Frames of 8 KB carry items of 100 KB: the third frame's record passes the limit long before
// any frame does. That frame fails and is not in the file; the frames before it are.
TEST_F(WriteFailureTest, MetadataRecordThatCannotBeWrittenFailsItsFrame) {
    const Recording recordings[] = {
        {"buffered, variable records", false, 0, 100'000},
        {"buffered, fixed records", false, 100'100, 100'000},
        {"asynchronous, variable records", true, 0, 100'000},
        {"asynchronous, fixed records", true, 100'100, 100'000},
    };
    for (const Recording& recording : recordings) {
        SCOPED_TRACE(recording.name);
        const std::wstring path = dir_.File(L"limit.seq");
        {
            std::unique_ptr<CQuorinSequencerDisk> sequence = Create(recording, path, 10);
            const disk_test::FileSizeLimit limit(256 * 1024);
            ASSERT_TRUE(Write(*sequence, recording, 1));
            ASSERT_TRUE(Write(*sequence, recording, 2));
            EXPECT_FALSE(Write(*sequence, recording, 3));
            EXPECT_EQ(sequence->GetLastErrorCode(), kErrImageNotWritten);
            EXPECT_EQ(sequence->GetFrameCount(), 2u);
            // The asynchronous writer's recording ends there; the other's goes on.
            EXPECT_NE(sequence->Close(), recording.async);
            if (recording.async) {
                EXPECT_EQ(sequence->GetLastErrorCode(), kErrImageNotWritten);
            }
        }
        ExpectFrames(recording, path, 2);
    }
}

// Recording until the disk is full: the frame that does not fit fails with 48 (and, for the
// asynchronous writer, every call after it, Close too); every frame acknowledged before reads
// back, less at most the asynchronous writes in flight when the disk filled.
TEST_F(WriteFailureTest, FullDiskFailsTheWriterAndKeepsWhatWasAcknowledged) {
    const disk_test::SmallFileSystem disk(dir_.Path(), 8);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
    const Recording recordings[] = {
        {"buffered, no metadata", false, -1, 0},
        {"buffered, fixed records", false, 64, 40},
        {"buffered, variable records", false, 0, 200},
        {"asynchronous, no metadata", true, -1, 0},
        {"asynchronous, fixed records", true, 64, 40},
        {"asynchronous, variable records", true, 0, 200},
    };
    for (const Recording& recording : recordings) {
        SCOPED_TRACE(recording.name);
        const std::wstring path = disk.File("full.seq");
        const std::uint64_t freeBefore = disk.FreeBytes();
        std::uint32_t acknowledged = 0;
        {
            // Room for far more frames than the disk takes: the preallocation fails.
            std::unique_ptr<CQuorinSequencerDisk> sequence = Create(recording, path, 1'000'000);
            ASSERT_TRUE(Write(*sequence, recording, 1));
            acknowledged = 1;
            // The preallocation asked for more than the disk holds: it failed and gave back
            // the space it had taken.
            EXPECT_LT(disk_test::AllocatedBytes(path), 1u << 20);
            EXPECT_GT(disk.FreeBytes(), freeBefore - (1u << 20));
            while (acknowledged < 100'000 && Write(*sequence, recording, acknowledged + 1))
                ++acknowledged;
            EXPECT_EQ(sequence->GetLastErrorCode(), kErrImageNotWritten);
            EXPECT_GT(acknowledged, 100u);
            if (recording.async) {
                EXPECT_FALSE(Write(*sequence, recording, acknowledged + 1));
                EXPECT_EQ(sequence->GetLastErrorCode(), kErrImageNotWritten);
                EXPECT_FALSE(sequence->Close());
                EXPECT_EQ(sequence->GetLastErrorCode(), kErrImageNotWritten);
            } else {
                EXPECT_TRUE(sequence->Close());
            }
        }
        const std::uint32_t count = disk_test::HeaderOnDisk(path).allocatedFrames;
        EXPECT_LE(count, acknowledged);
        EXPECT_GE(count + (recording.async ? kSlots : 0), acknowledged);
        ExpectFrames(recording, path, count);
        platform::DeleteWithIndexStream(path + L".metadata");
        platform::DeleteFile(path);
    }
}

}  // namespace
}  // namespace seqlib
