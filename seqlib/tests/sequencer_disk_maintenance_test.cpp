// The raw disk sequencer's operations on a whole file: truncation, sorting by time (with the
// header fields and metadata carried along, and the original kept on failure) and the read-only
// fallback of Open.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/CaseNames.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/SequencerDisk.h"
#include "seqlib/tests/sequencer_disk_support.h"

namespace seqlib {
namespace {

using namespace disk_test;
using testing_support::PrintTo;

class DiskMaintenanceTest : public ::testing::Test {
  protected:
    ~DiskMaintenanceTest() override {
        image_.Release(true);
        read_.Release(true);
    }

    // Frames 1 .. seconds.size() with pixels of seed N, stamped seconds[N - 1]; frame N carries
    // one metadata item holding N when `metadata` is set.
    void WriteFrames(CQuorinSequencerDisk& sequence, const std::vector<std::int32_t>& seconds,
                     bool metadata) {
        ASSERT_TRUE(sequence.Create(path_, true));
        if (metadata) {
            ASSERT_TRUE(sequence.AttachMetadataFile(0, 0));
        }
        for (std::uint32_t n = 1; n <= seconds.size(); ++n) {
            MakeFrame(image_, 32, 16, 8, kFormatMono, n);
            image_.SetTimestamp(seconds[n - 1], 0, 0);
            if (metadata) {
                YMetadata item;
                item.SetType(5);
                item.SetData(&n, sizeof n);
                image_.AddMetadata(item);
            }
            ASSERT_TRUE(sequence.WriteFrame(&image_));
        }
    }
    void WriteSequence(const std::vector<std::int32_t>& seconds) {
        CQuorinSequencerDisk sequence;
        WriteFrames(sequence, seconds, false);
        ASSERT_TRUE(sequence.Close());
    }
    bool Open(CQuorinSequencerDisk& sequence) {
        bool readOnly = false;
        return sequence.Open(path_, readOnly, 1);
    }
    // The seed of the pixels that frame `frame` holds (0 when they match none of 1 .. 99).
    std::uint32_t SeedAt(CQuorinSequencerDisk& sequence, std::uint32_t frame) {
        if (!sequence.ReadFrame(&read_, frame)) return 0;
        for (std::uint32_t seed = 1; seed < 100; ++seed) {
            if (HasPixels(read_.GetImageData()->plane0, read_.GetImageInfo()->imageSize, seed)) {
                return seed;
            }
        }
        return 0;
    }

    testing_support::TempRegistry registry_;
    testing_support::TempDir dir_;
    std::wstring path_ = dir_.File(L"sequence.seq");
    CQuorinImage image_;
    CQuorinImage read_;
};

TEST_F(DiskMaintenanceTest, TruncateKeepsTheFramesBeforeItAndIgnoresFramesPastTheEnd) {
    WriteSequence({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    CQuorinSequencerDisk sequence;
    ASSERT_TRUE(Open(sequence));
    const std::uint64_t stride = sequence.GetTrueImageSize();
    const std::uint64_t length = FileLength(path_);

    sequence.Truncate(20);
    sequence.Truncate(11);
    EXPECT_EQ(sequence.GetFrameCount(), 10u);
    EXPECT_EQ(FileLength(path_), length);

    sequence.SetReadIndex(8);
    sequence.Truncate(4);
    EXPECT_EQ(sequence.GetFrameCount(), 3u);
    EXPECT_EQ(sequence.GetReadIndex(), 3u);
    EXPECT_EQ(sequence.GetWriteIndex(), 4u);
    EXPECT_EQ(FileLength(path_), kLargeSectorSize + 3 * stride);
    EXPECT_EQ(HeaderOnDisk(path_).allocatedFrames, 3u);
    EXPECT_EQ(SeedAt(sequence, 3), 3u);

    sequence.Truncate(1);
    EXPECT_EQ(sequence.GetFrameCount(), 0u);
    EXPECT_FALSE(sequence.IsOpen());
    EXPECT_EQ(FileLength(path_), kLargeSectorSize);
}

TEST_F(DiskMaintenanceTest, SortOrdersFramesAndKeepsHeaderFieldsAndMetadata) {
    CQuorinSequencerDisk sequence;
    WriteFrames(sequence, {50, 10, 40, 20, 30}, true);
    char16_t description[kDescriptionUnits] = u"sorted by time";
    ASSERT_TRUE(sequence.SetDescription(description));
    sequence.SetBayerPattern(2);
    sequence.SetFlags(sequence.GetFlags() | kFlagEventMarkers | kFlagStored80);
    sequence.SetReferenceTime(123, 4, 5);
    sequence.SetUserValue1(11);
    sequence.SetUserValue2(22);
    sequence.SetUserValue3(33);
    sequence.SetOrigin(7);
    sequence.SetReferenceFrame(3);
    sequence.SetLoopStart(2);
    sequence.SetFrameRate(12.5);

    ASSERT_TRUE(sequence.SortByTimestamp());
    EXPECT_FALSE(Exists(path_ + L" sorted"));
    ASSERT_EQ(sequence.GetFrameCount(), 5u);
    const std::uint32_t expected[] = {2, 4, 5, 3, 1};
    for (std::uint32_t position = 1; position <= 5; ++position) {
        SCOPED_TRACE(position);
        const std::uint32_t frame = expected[position - 1];
        EXPECT_EQ(SeedAt(sequence, position), frame);
        ASSERT_EQ(read_.GetMetadataCount(), 1);
        std::uint32_t value = 0;
        std::memcpy(&value, read_.GetMetadata(0)->Data(), sizeof value);
        EXPECT_EQ(value, frame);
    }
    const SequenceHeader& header = sequence.Header();
    EXPECT_EQ(std::u16string(header.description), u"sorted by time");
    EXPECT_EQ(header.bayerPattern, 2);
    EXPECT_EQ(
        header.flags & (kFlagEventMarkers | kFlagStored80 | kFlagMetadataFile | kFlagReferenceTime),
        kFlagEventMarkers | kFlagStored80 | kFlagMetadataFile | kFlagReferenceTime);
    EXPECT_EQ(header.referenceTimeSeconds, 123);
    EXPECT_EQ(header.referenceTimeMilliseconds, 4);
    EXPECT_EQ(header.referenceTimeMicroseconds, 5);
    EXPECT_EQ(header.userValue1, 11);
    EXPECT_EQ(header.userValue2, 22);
    EXPECT_EQ(header.userValue3, 33);
    EXPECT_EQ(header.origin, 7u);
    EXPECT_EQ(header.referenceFrame, 4);  // old frame 3 is now the fourth
    EXPECT_EQ(header.loopStart, 0);       // the oldest frame is the first now
    EXPECT_EQ(header.frameRate, 12.5);
    EXPECT_FALSE(sequence.CanRewrite());
}

struct SortCase {
    const char* name;
    std::uint32_t width, height, frames;
    // Seconds of frame n (0-based) of `frames`.
    std::int32_t (*seconds)(std::uint32_t n, std::uint32_t frames);
};

class DiskSortBatchTest : public DiskMaintenanceTest,
                          public ::testing::WithParamInterface<SortCase> {};

// Files of many frames, larger than one batch of the sort: the sorted file holds the same bytes
// behind its header, and the same metadata file, as one written frame by frame in time order.
// The last frames carry no record: the sorted copy gives them none either.
TEST_P(DiskSortBatchTest, SortedFileEqualsOneWrittenInTimeOrder) {
    const SortCase& param = GetParam();
    std::vector<std::pair<std::int32_t, std::uint32_t>> order;  // (seconds, frame), stable
    const auto write = [&](const std::wstring& path, bool sortedOrder) {
        CQuorinSequencerDisk sequence;
        ASSERT_TRUE(sequence.Create(path, true));
        ASSERT_TRUE(sequence.AttachMetadataFile(0, 0));
        for (std::uint32_t n = 0; n < param.frames; ++n) {
            const std::uint32_t frame = sortedOrder ? order[n].second : n;
            MakeFrame(image_, param.width, param.height, 8, kFormatMono, frame % 97 + 1);
            image_.SetTimestamp(param.seconds(frame, param.frames), 0, 0);
            image_.ClearMetadata();
            if (frame % 3 != 0) {  // some frames carry no record
                YMetadata item;
                item.SetType(5);
                item.SetData(&frame, sizeof frame);
                image_.AddMetadata(item);
            }
            ASSERT_TRUE(sequence.WriteFrame(&image_));
        }
        ASSERT_TRUE(sequence.Close());
    };
    for (std::uint32_t n = 0; n < param.frames; ++n)
        order.emplace_back(param.seconds(n, param.frames), n);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const std::wstring expectedPath = dir_.File(L"expected.seq");
    write(path_, false);
    write(expectedPath, true);

    CQuorinSequencerDisk sequence;
    ASSERT_TRUE(Open(sequence));
    ASSERT_TRUE(sequence.SortByTimestamp());
    ASSERT_TRUE(sequence.Close());
    const std::vector<std::uint8_t> sorted = ReadBytes(path_);
    const std::vector<std::uint8_t> expected = ReadBytes(expectedPath);
    ASSERT_EQ(sorted.size(), expected.size());
    EXPECT_TRUE(std::equal(sorted.begin() + kLargeSectorSize, sorted.end(),
                           expected.begin() + kLargeSectorSize));
    EXPECT_EQ(ReadBytes(path_ + L".metadata"), ReadBytes(expectedPath + L".metadata"));
}

std::int32_t Backwards(std::uint32_t n, std::uint32_t frames) {
    return static_cast<std::int32_t>(frames - n);
}
// A fixed shuffle with ties.
std::int32_t Shuffled(std::uint32_t n, std::uint32_t frames) {
    return static_cast<std::int32_t>(n * 7919u % frames / 2);
}
// In order but for a frame now and then that came late.
std::int32_t MostlyInOrder(std::uint32_t n, std::uint32_t) {
    return static_cast<std::int32_t>(n % 50 == 49 ? n - 30 : n);
}

// Small frames have their timestamps read many frames at a time, large ones sector by sector.
INSTANTIATE_TEST_SUITE_P(Orders, DiskSortBatchTest,
                         ::testing::Values(SortCase{"small_backwards", 64, 64, 4200, Backwards},
                                           SortCase{"small_shuffled", 64, 64, 4200, Shuffled},
                                           SortCase{"large_shuffled", 520, 512, 130, Shuffled},
                                           SortCase{"large_mostly_in_order", 520, 512, 130,
                                                    MostlyInOrder}),
                         testing_support::CaseName());

TEST_F(DiskMaintenanceTest, SortingNoneOrOneFrameLeavesTheFileAsItIs) {
    for (const std::vector<std::int32_t>& seconds :
         {std::vector<std::int32_t>{7}, std::vector<std::int32_t>{7, 3}}) {
        WriteSequence(seconds);
        CQuorinSequencerDisk sequence;
        ASSERT_TRUE(Open(sequence));
        if (seconds.size() == 2) sequence.Truncate(1);  // an open sequence without frames
        ASSERT_TRUE(sequence.Close());
        const std::vector<std::uint8_t> before = ReadBytes(path_);
        ASSERT_TRUE(Open(sequence));
        EXPECT_TRUE(sequence.SortByTimestamp());
        ASSERT_TRUE(sequence.Close());
        EXPECT_EQ(ReadBytes(path_), before);
        EXPECT_FALSE(Exists(path_ + L" sorted"));
    }
}

TEST_F(DiskMaintenanceTest, FailedSortLeavesTheOriginalUntouched) {
    WriteSequence({3, 2, 1});
    const std::vector<std::uint8_t> before = ReadBytes(path_);
    // The sorted copy cannot be created where a folder has its name.
    std::filesystem::create_directory(NativePath(path_ + L" sorted"));
    {
        CQuorinSequencerDisk sequence;
        ASSERT_TRUE(Open(sequence));
        EXPECT_FALSE(sequence.SortByTimestamp());
        EXPECT_EQ(sequence.GetLastErrorCode(), kErrInvalidWriteHandle);
        EXPECT_EQ(SeedAt(sequence, 1), 1u);  // still open and unchanged
    }
    EXPECT_EQ(ReadBytes(path_), before);
    std::filesystem::remove(NativePath(path_ + L" sorted"));

    // A frame that cannot be read (the file was cut while open) stops the sort before anything
    // is replaced.
    std::vector<std::uint8_t> cut;
    {
        CQuorinSequencerDisk sequence;
        ASSERT_TRUE(Open(sequence));
        std::filesystem::resize_file(NativePath(path_),
                                     RawFrameOffset(HeaderOnDisk(path_), 3) + 100);
        cut = ReadBytes(path_);
        EXPECT_FALSE(sequence.SortByTimestamp());
        EXPECT_EQ(sequence.GetLastErrorCode(), kErrInvalidIndex);
        EXPECT_FALSE(Exists(path_ + L" sorted"));
    }
    EXPECT_EQ(ReadBytes(path_), cut);
}

// Makes the file refuse writing: immutable for the superuser (who may write any mode), else
// without write permission. False when the file system offers neither.
bool MakeReadOnly(const std::string& path, bool readOnly) {
    if (::geteuid() != 0) {
        return ::chmod(path.c_str(), readOnly ? 0444 : 0644) == 0;
    }
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = readOnly ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

TEST_F(DiskMaintenanceTest, ReadOnlyFileOpensReadOnlyWithItsTraceLines) {
    WriteSequence({1, 2});
    const std::string native = NativePath(path_).string();
    if (!MakeReadOnly(native, true)) GTEST_SKIP() << "the file system cannot refuse writes";
    struct Restore {
        std::string path;
        ~Restore() { MakeReadOnly(path, false); }
    } restore{native};
    if (::access(native.c_str(), W_OK) == 0 && ::geteuid() != 0) GTEST_SKIP();

    testing_support::DebugCapture capture;
    CQuorinSequencerDisk sequence;
    bool readOnly = false;
    ASSERT_TRUE(sequence.Open(path_, readOnly, 1));
    EXPECT_TRUE(readOnly);
    const std::wstring log = capture.Joined();
    EXPECT_NE(log.find(L"Trying to open without file flag no buffering"), std::wstring::npos);
    EXPECT_NE(log.find(L"Trying to open as read-only"), std::wstring::npos);
    EXPECT_EQ(SeedAt(sequence, 2), 2u);
    EXPECT_TRUE(sequence.Close());

    // Asked for read-only access, it opens without a retry; such a sequence is not sorted.
    capture.Clear();
    readOnly = true;
    ASSERT_TRUE(sequence.Open(path_, readOnly, 1));
    EXPECT_EQ(capture.Joined().find(L"Trying"), std::wstring::npos);
    EXPECT_FALSE(sequence.SortByTimestamp());
    EXPECT_EQ(sequence.GetLastErrorCode(), kErrNoSequenceOrInvalidImage);
}

}  // namespace
}  // namespace seqlib
