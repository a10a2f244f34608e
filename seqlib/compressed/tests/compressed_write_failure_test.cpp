// Compressed recordings (lossless, lossless JPEG, wavelet, raw Bayer codec) that end badly: killed
// while they write, and writing into a full disk or past a file-size limit. What a writer
// acknowledged is there afterwards, each frame with its own pixels, timestamp and metadata items,
// and nothing half-written counts as a frame.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/File.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/Codes.h"
#include "seqlib/ErrorDetect.h"
#include "seqlib/compressed/SequencerDiskCompress.h"
#include "seqlib/compressed/SequencerDiskJPEG.h"
#include "seqlib/compressed/SequencerDiskWavelet.h"
#include "seqlib/compressed/WystrelBYRCompressDisk.h"
#include "seqlib/compressed/tests/lossless_test_support.h"
#include "seqlib/tests/write_failure_support.h"
#include "tests/support/OwnedImage.h"

namespace seqlib {
namespace {

using testing_support::OwnedImage;
using namespace lossless_test;

constexpr std::uint32_t kWidth = 96;
constexpr std::uint32_t kHeight = 64;
constexpr std::int32_t kItemType = 43;

struct Recording {
    const char* name;
    std::int32_t fixedFrameSize;   // 0: records of their own length
    std::int32_t fixedRecordSize;  // metadata: -1 none, 0 records of variable size
};

constexpr Recording kRecordings[] = {
    {"variable records, no metadata", 0, -1},
    {"variable records, variable metadata", 0, 0},
    {"fixed records, fixed metadata", 12000, 64},  // F above every lossless JPEG record
};

std::vector<std::uint8_t> ItemBytes(std::uint32_t frame) {
    std::vector<std::uint8_t> bytes(4 + frame % 23);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(frame * 31 + i);
    return bytes;
}

// Frame n: noise every third frame (so records differ in length), one item telling n.
void MakeRecordedFrame(OwnedImage& frame, std::uint32_t n, const Recording& recording) {
    MakeFrame(frame.image, kWidth, kHeight, 8, 8, kFormatMono, n, n % 3 == 0);
    if (recording.fixedRecordSize < 0) return;
    YMetadata item;
    item.SetType(kItemType);
    const std::vector<std::uint8_t> bytes = ItemBytes(n);
    item.SetData(bytes.data(), bytes.size());
    frame->AddMetadata(item);
}

using Sequence = std::unique_ptr<CompressedDiskSequencer>;

// A kind of compressed disk sequence: how one is made at a path, and opened read-only there.
struct Kind {
    const char* name;
    Sequence (*create)(const std::wstring& path);  // null when Create failed
    Sequence (*open)(const std::wstring& path);    // null when Open failed
    std::uint64_t gap;  // bytes behind the last record that its entry counts, maybe not written
};

template <typename Sequencer, typename Creation>
Sequence Made(Creation&& creation) {
    auto sequence = std::make_unique<Sequencer>();
    return creation(*sequence) ? std::move(sequence) : nullptr;
}

template <typename Sequencer>
Sequence OpenReadOnly(const std::wstring& path) {
    return Made<Sequencer>([&](Sequencer& sequence) {
        bool readOnly = true;
        return sequence.Open(path, false, true, &readOnly, false);
    });
}

const Kind kKinds[] = {
    {"lossless",
     [](const std::wstring& path) {
         return Made<CQuorinSequencerDiskCompress>([&](CQuorinSequencerDiskCompress& sequence) {
             return sequence.Create(path, true, kCompressionLzFast, false);
         });
     },
     &OpenReadOnly<CQuorinSequencerDiskCompress>, 0},
    {"lossless JPEG",
     [](const std::wstring& path) {
         return Made<CQuorinSequencerDiskJPEG>([&](CQuorinSequencerDiskJPEG& sequence) {
             return sequence.Create(path, true, 90, true, false);
         });
     },
     &OpenReadOnly<CQuorinSequencerDiskJPEG>, 0},
    {"wavelet",
     [](const std::wstring& path) {
         return Made<CQuorinSequencerDiskWavelet>([&](CQuorinSequencerDiskWavelet& sequence) {
             return sequence.Create(path, true, false);
         });
     },
     &OpenReadOnly<CQuorinSequencerDiskWavelet>, 0},
    {"raw Bayer codec",
     [](const std::wstring& path) {
         return Made<CQuorinWystrelBYRCompressDisk>([&](CQuorinWystrelBYRCompressDisk& sequence) {
             sequence.SetMode(0);
             return sequence.Create(path, true, false);
         });
     },
     &OpenReadOnly<CQuorinWystrelBYRCompressDisk>, 8},
};

Sequence CreateRecording(const Kind& kind, const std::wstring& path, const Recording& recording) {
    Sequence sequence = kind.create(path);
    if (!sequence) return nullptr;
    sequence->SetFixedFrameSize(recording.fixedFrameSize != 0, recording.fixedFrameSize);
    if (recording.fixedRecordSize >= 0 &&
        !sequence->AttachMetadataFile(recording.fixedRecordSize, 0)) {
        return nullptr;
    }
    return sequence;
}

// The sequence at `path` holds `count` frames, each its own.
void ExpectRecordedFrames(const Kind& kind, const std::wstring& path, const Recording& recording,
                          std::uint32_t count) {
    const Sequence opened = kind.open(path);
    ASSERT_TRUE(opened);
    CompressedDiskSequencer& reader = *opened;
    ASSERT_EQ(reader.GetFrameCount(), count);
    for (std::uint32_t n = 1; n <= count; ++n) {
        SCOPED_TRACE(testing::Message() << "frame " << n << " of " << count);
        OwnedImage expected;
        MakeRecordedFrame(expected, n, recording);
        OwnedImage read;
        ASSERT_TRUE(reader.ReadFrame(&read.image, n));
        EXPECT_EQ(PixelsOf(read.image), PixelsOf(expected.image));
        EXPECT_EQ(read->GetImageData()->timestamp, disk_test::StampOf(n));
        if (recording.fixedRecordSize < 0) continue;
        ASSERT_EQ(read->GetMetadataCount(), 1);
        const std::span<const std::uint8_t> bytes = read->GetMetadata(0)->Bytes();
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), ItemBytes(n));
    }
}

// Writes frames 1, 2, ... until one fails; the number of the last one written.
std::uint32_t RecordUntilAWriteFails(CompressedDiskSequencer& sequence,
                                     const Recording& recording) {
    std::uint32_t n = 1;
    for (; n < 100'000; ++n) {
        OwnedImage frame;
        MakeRecordedFrame(frame, n, recording);
        if (!sequence.WriteFrame(&frame.image)) break;
    }
    return n - 1;
}

// The child records until it is killed, writing the number of each acknowledged frame to
// `acks`.
[[noreturn]] void Record(const Kind& kind, const Recording& recording, const std::wstring& path,
                         int acks) {
    const Sequence sequence = CreateRecording(kind, path, recording);
    if (!sequence) _exit(2);
    for (std::uint32_t n = 1;; ++n) {
        OwnedImage frame;
        MakeRecordedFrame(frame, n, recording);
        if (!sequence->WriteFrame(&frame.image)) _exit(3);
        if (::write(acks, &n, sizeof n) != sizeof n) _exit(4);
        if (n == 400) ::pause();
    }
}

TEST(CompressedCrashTest, KilledRecordingKeepsTheFramesItAcknowledged) {
    testing_support::TempDir dir;
    std::mt19937 random(20261231);
    std::uniform_int_distribution<std::uint32_t> killAfter(1, 150);
    std::uniform_int_distribution<int> delay(0, 300);
    int trial = 0;
    for (const Kind& kind : kKinds) {
        for (const Recording& recording : kRecordings) {
            for (int n = 0; n < 3; ++n, ++trial) {
                const std::uint32_t after = killAfter(random);
                const std::chrono::microseconds wait(delay(random));
                SCOPED_TRACE(testing::Message()
                             << kind.name << ", " << recording.name << ", killed after " << after
                             << " frames and " << wait.count() << " us");
                const std::wstring path = dir.File(L"killed" + std::to_wstring(trial) + L".seq");
                int fds[2];
                ASSERT_EQ(::pipe(fds), 0);
                const pid_t child = ::fork();
                if (child == 0) {
                    ::close(fds[0]);
                    Record(kind, recording, path, fds[1]);
                }
                ::close(fds[1]);
                std::uint32_t acknowledged = 0;
                std::uint32_t frame = 0;
                while (acknowledged < after && ::read(fds[0], &frame, sizeof frame) == sizeof frame)
                    acknowledged = frame;
                std::this_thread::sleep_for(wait);
                ::kill(child, SIGKILL);
                int status = 0;
                ASSERT_EQ(::waitpid(child, &status, 0), child);
                ASSERT_TRUE(WIFSIGNALED(status)) << status;
                while (::read(fds[0], &frame, sizeof frame) == sizeof frame)
                    acknowledged = frame;
                ::close(fds[0]);

                const Sequence reader = kind.open(path);
                ASSERT_TRUE(reader);
                const std::uint32_t count = reader->GetFrameCount();
                reader->Close();
                // The frame being written when the kill came may be whole on disk too.
                EXPECT_GE(count, acknowledged);
                EXPECT_LE(count, acknowledged + 1);
                ExpectRecordedFrames(kind, path, recording, count);
            }
        }
    }
}

// Past a file-size limit a write fails as on a full disk: the frame that does not fit fails
// with 48 and leaves no bytes; the recording goes on after it as far as frames fit, and what
// was acknowledged reads back.
TEST(CompressedWriteFailureTest, WritesPastTheLimitFailAndLeaveNothing) {
    testing_support::TempDir dir;
    for (const Kind& kind : kKinds) {
        for (const Recording& recording : kRecordings) {
            SCOPED_TRACE(testing::Message() << kind.name << ", " << recording.name);
            const std::wstring path = dir.File(L"limit.seq");
            std::uint32_t acknowledged = 0;
            {
                const Sequence sequence = CreateRecording(kind, path, recording);
                ASSERT_TRUE(sequence);
                const disk_test::FileSizeLimit limit(200 * 1024);
                acknowledged = RecordUntilAWriteFails(*sequence, recording);
                EXPECT_EQ(sequence->GetLastErrorCode(), kErrImageNotWritten);
                EXPECT_GT(acknowledged, 5u);
                EXPECT_EQ(sequence->GetFrameCount(), acknowledged);
                EXPECT_TRUE(sequence->Close());
            }
            EXPECT_EQ(U32At(disk_test::ReadBytes(path), header_offset::kAllocatedFrames),
                      acknowledged);
            const std::vector<std::uint8_t> index = disk_test::ReadBytes(path + L".idx");
            ASSERT_EQ(index.size(), acknowledged * 24u);
            const Entry last = EntryAt(index, (acknowledged - 1) * 24);
            // The file ends behind the last record, its gap written or not.
            EXPECT_LE(disk_test::FileLength(path), last.offset + last.size + 8);
            EXPECT_GE(disk_test::FileLength(path), last.offset + last.size + 8 - kind.gap);
            ExpectRecordedFrames(kind, path, recording, acknowledged);
        }
    }
}

TEST(CompressedWriteFailureTest, FullDiskKeepsWhatWasAcknowledged) {
    testing_support::TempDir dir;
    const disk_test::SmallFileSystem disk(dir.Path(), 8);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
    for (const Kind& kind : kKinds) {
        for (const Recording& recording : kRecordings) {
            SCOPED_TRACE(testing::Message() << kind.name << ", " << recording.name);
            const std::wstring path = disk.File("full.seq");
            std::uint32_t acknowledged = 0;
            {
                const Sequence sequence = CreateRecording(kind, path, recording);
                ASSERT_TRUE(sequence);
                acknowledged = RecordUntilAWriteFails(*sequence, recording);
                EXPECT_EQ(sequence->GetLastErrorCode(), kErrImageNotWritten);
                EXPECT_GT(acknowledged, 100u);
                sequence->Close();
            }
            ExpectRecordedFrames(kind, path, recording, acknowledged);
            platform::DeleteWithIndexStream(path + L".metadata");
            platform::DeleteFile(path + L".idx");
            platform::DeleteFile(path);
        }
    }
}

}  // namespace
}  // namespace seqlib
