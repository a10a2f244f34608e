// The lossless disk sequence's container bytes as a reader of its own finds them, and its edge
// cases: cut and padded records, rewrites, truncation, missing indexes, appending after Open.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kestrix/ImageCompress.h"
#include "platform/File.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/Codes.h"
#include "seqlib/ErrorDetect.h"
#include "seqlib/compressed/SequencerDiskCompress.h"
#include "seqlib/compressed/tests/lossless_test_support.h"
#include "tests/support/OwnedImage.h"

namespace seqlib {
namespace {

using testing_support::OwnedImage;
using namespace lossless_test;

constexpr std::uint32_t kWidth = 64;
constexpr std::uint32_t kHeight = 32;
constexpr std::uint32_t kFrameBytes = kWidth * kHeight;

class LosslessDiskTest : public ::testing::Test {
  protected:
    void SetUp() override { path_ = dir_.File(L"disk.seq"); }

    // Writes frames 1 .. count (frame `noisy` as noise), each with its pixels kept in pixels_.
    void WriteFrames(CQuorinSequencerDiskCompress& sequence, std::uint32_t count,
                     std::uint32_t noisy = 0, std::uint32_t firstSeed = 1) {
        for (std::uint32_t n = firstSeed; n < firstSeed + count; ++n) {
            OwnedImage frame;
            MakeFrame(frame.image, kWidth, kHeight, 8, 8, kFormatMono, n, n == noisy);
            pixels_.push_back(PixelsOf(frame.image));
            ASSERT_TRUE(sequence.WriteFrame(&frame.image)) << sequence.GetLastErrorCode();
        }
    }

    void ExpectFrame(CQuorinSequencerDiskCompress& sequence, std::uint32_t n,
                     const std::vector<std::uint8_t>& pixels, const FrameTimestamp& stamp) {
        SCOPED_TRACE(testing::Message() << "frame " << n);
        OwnedImage read;
        ASSERT_TRUE(sequence.ReadFrame(&read.image, n)) << sequence.GetLastErrorCode();
        EXPECT_EQ(PixelsOf(read.image), pixels);
        EXPECT_EQ(read->GetImageData()->timestamp, stamp);
    }

    testing_support::TempDir dir_;
    std::wstring path_;
    std::vector<std::vector<std::uint8_t>> pixels_;
};

// The bytes as they lie on disk: the header's fields, each record (the coder's block, its
// timestamp behind it, the next record behind that), the index entries and the appended copy.
TEST_F(LosslessDiskTest, ContainerBytesOnDisk) {
    {
        CQuorinSequencerDiskCompress sequence;
        ASSERT_TRUE(sequence.Create(path_, true, kCompressionLz, true));
        WriteFrames(sequence, 3, 2);
        ASSERT_TRUE(sequence.Close());
    }
    const std::vector<std::uint8_t> file = disk_test::ReadBytes(path_);
    const std::vector<std::uint8_t> index = disk_test::ReadBytes(path_ + L".idx");
    EXPECT_FALSE(disk_test::Exists(platform::IndexStreamPath(path_)));
    ASSERT_GE(file.size(), 1024u);
    EXPECT_EQ(U32At(file, header_offset::kMagic), 0xFEEDu);
    EXPECT_EQ(U32At(file, header_offset::kCompression), 4u);
    EXPECT_EQ(U32At(file, header_offset::kImageInfo), kWidth);
    EXPECT_EQ(U32At(file, header_offset::kImageInfo + 4), kHeight);
    EXPECT_EQ(U32At(file, header_offset::kImageInfo + 16), kFrameBytes);
    EXPECT_EQ(U32At(file, header_offset::kImageInfo + 20), kFormatMono);
    EXPECT_EQ(U32At(file, header_offset::kAllocatedFrames), 3u);
    EXPECT_EQ(U32At(file, header_offset::kTrueImageSize), kFrameBytes + 8);
    EXPECT_EQ(U32At(file, header_offset::kFixedFrameSize), 0u);
    EXPECT_EQ(U32At(file, header_offset::kSavedWriteIndex), 4u);

    // Each record holds the very block the compression library makes of the frame.
    CImageCompress coder;
    const std::uint32_t bound = coder.InitCompress(COMPRESS_LZ, kFrameBytes);
    ASSERT_EQ(index.size(), 3u * 24);
    std::uint64_t at = 1024;
    for (std::uint32_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        std::vector<std::uint8_t> block(bound);
        ASSERT_TRUE(coder.EncodeImage(pixels_[n - 1].data(), block.data(), block.size()));
        const std::uint32_t length = U32At(block, 0);
        block.resize(length);
        const Entry entry = EntryAt(index, (n - 1) * 24);
        EXPECT_EQ(entry.offset, at);
        EXPECT_EQ(entry.size, length);
        EXPECT_EQ(entry.stamp, disk_test::StampOf(n));
        EXPECT_EQ(entry.reserved, 0u);
        ASSERT_LE(at + length + 8, file.size());
        EXPECT_TRUE(std::equal(block.begin(), block.end(), file.begin() + at));
        EXPECT_EQ(StampAt(file, at + length), disk_test::StampOf(n));
        // The decoder of the library gives the frame back from the stored bytes.
        std::vector<std::uint8_t> decoded(kFrameBytes);
        EXPECT_TRUE(coder.DecodeImage(file.data() + at, length, decoded.data(), decoded.size()));
        EXPECT_EQ(decoded, pixels_[n - 1]);
        at += length + 8;
    }
    EXPECT_EQ(U64At(file, header_offset::kAppendedIndexOffset), at);
    ASSERT_EQ(file.size(), at + 5 + index.size());
    EXPECT_EQ(std::string(file.begin() + at, file.begin() + at + 5), std::string("TSLI\0", 5));
    EXPECT_TRUE(std::equal(index.begin(), index.end(), file.begin() + at + 5));
}

// With a fixed frame size F every record takes F + 8 bytes: a longer block is cut to F and
// reads back as zeros with its timestamp, a shorter one is padded with zeros behind its stamp.
TEST_F(LosslessDiskTest, FixedFrameSizeCutsAndPads) {
    constexpr std::int32_t kFixed = 2800;  // smooth frames code below it, noise above
    {
        CQuorinSequencerDiskCompress sequence;
        ASSERT_TRUE(sequence.Create(path_, true, kCompressionHuffman, false));
        sequence.SetFixedFrameSize(true, kFixed);
        WriteFrames(sequence, 3, 2);
        ASSERT_TRUE(sequence.Close());
    }
    const std::vector<std::uint8_t> file = disk_test::ReadBytes(path_);
    const std::vector<std::uint8_t> index = disk_test::ReadBytes(path_ + L".idx");
    ASSERT_EQ(file.size(), 1024u + 3 * (kFixed + 8));
    for (std::uint32_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const std::uint64_t at = 1024 + (n - 1) * std::uint64_t{kFixed + 8};
        const Entry entry = EntryAt(index, (n - 1) * 24);
        EXPECT_EQ(entry.offset, at);
        EXPECT_EQ(entry.size, static_cast<std::uint32_t>(kFixed));
        const std::uint32_t length = U32At(file, at);
        const std::uint32_t stampAt = std::min<std::uint32_t>(length, kFixed);
        EXPECT_EQ(n == 2, length > static_cast<std::uint32_t>(kFixed));
        EXPECT_EQ(StampAt(file, at + stampAt), disk_test::StampOf(n));
        for (std::uint64_t i = stampAt + 8; i < kFixed + 8; ++i)
            ASSERT_EQ(file[at + i], 0) << i;
    }
    CQuorinSequencerDiskCompress sequence;
    bool readOnly = true;
    ASSERT_TRUE(sequence.Open(path_, false, true, &readOnly, false));
    ExpectFrame(sequence, 1, pixels_[0], disk_test::StampOf(1));
    ExpectFrame(sequence, 2, std::vector<std::uint8_t>(kFrameBytes, 0), disk_test::StampOf(2));
    ExpectFrame(sequence, 3, pixels_[2], disk_test::StampOf(3));
}

// The write index moves back only where records have a fixed size; such a frame is then
// rewritten in its own slot.
TEST_F(LosslessDiskTest, RewritesNeedAFixedFrameSize) {
    CQuorinSequencerDiskCompress variable;
    ASSERT_TRUE(variable.Create(path_, true, kCompressionRle, false));
    WriteFrames(variable, 10);
    EXPECT_FALSE(variable.CanRewrite());
    variable.SetWriteIndex(3);
    EXPECT_EQ(variable.GetWriteIndex(), 11u);

    CQuorinSequencerDiskCompress fixed;
    ASSERT_TRUE(fixed.Create(dir_.File(L"fixed.seq"), true, kCompressionRle, false));
    fixed.SetFixedFrameSize(true, 4096);
    WriteFrames(fixed, 10, 0, 11);
    const std::uint64_t length = disk_test::FileLength(dir_.File(L"fixed.seq"));
    fixed.SetWriteIndex(3);
    OwnedImage frame;
    MakeFrame(frame.image, kWidth, kHeight, 8, 8, kFormatMono, 99);
    ASSERT_TRUE(fixed.WriteFrame(&frame.image));
    EXPECT_EQ(fixed.GetFrameCount(), 10u);
    EXPECT_EQ(disk_test::FileLength(dir_.File(L"fixed.seq")), length);
    ExpectFrame(fixed, 3, PixelsOf(frame.image), disk_test::StampOf(99));
    ExpectFrame(fixed, 4, pixels_[13], disk_test::StampOf(14));
}

// A negative fixed frame size from a damaged header means records of their own length: they
// are read as such and never rewritten in place.
TEST_F(LosslessDiskTest, NegativeFixedFrameSizeIsVariable) {
    {
        CQuorinSequencerDiskCompress sequence;
        ASSERT_TRUE(sequence.Create(path_, true, kCompressionLz, false));
        WriteFrames(sequence, 2);
        ASSERT_TRUE(sequence.Close());
    }
    std::vector<std::uint8_t> file = disk_test::ReadBytes(path_);
    const std::int32_t negative = -5;
    std::memcpy(file.data() + header_offset::kFixedFrameSize, &negative, 4);
    disk_test::WriteBytes(path_, file);
    CQuorinSequencerDiskCompress sequence;
    bool readOnly = false;
    ASSERT_TRUE(sequence.Open(path_, false, true, &readOnly, false));
    EXPECT_FALSE(sequence.CanRewrite());
    ExpectFrame(sequence, 2, pixels_[1], disk_test::StampOf(2));
}

TEST_F(LosslessDiskTest, OverwritingFrameThreeOfTenWithoutFixedSizeIs72) {
    CQuorinSequencerDiskCompress sequence;
    ASSERT_TRUE(sequence.Create(path_, true, kCompressionRle, false));
    WriteFrames(sequence, 10);
    // Only a sequence that allows rewrites moves its write index back; with F it is allowed.
    sequence.SetFixedFrameSize(true, 4096);
    sequence.SetWriteIndex(3);
    sequence.SetFixedFrameSize(false, 0);
    const std::uint64_t length = disk_test::FileLength(path_);
    OwnedImage frame;
    MakeFrame(frame.image, kWidth, kHeight, 8, 8, kFormatMono, 50);
    EXPECT_FALSE(sequence.WriteFrame(&frame.image));
    EXPECT_EQ(sequence.GetLastErrorCode(), kErrRewriteUnsupported);
    EXPECT_EQ(disk_test::FileLength(path_), length);
    ExpectFrame(sequence, 3, pixels_[2], disk_test::StampOf(3));
}

TEST_F(LosslessDiskTest, TruncateFourOfTenKeepsThree) {
    CQuorinSequencerDiskCompress sequence;
    ASSERT_TRUE(sequence.Create(path_, true, kCompressionHuffmanFast, false));
    WriteFrames(sequence, 10);
    sequence.SetReadIndex(7);
    sequence.Truncate(12);  // past the end: nothing changes
    EXPECT_EQ(sequence.GetFrameCount(), 10u);
    sequence.Truncate(4);
    EXPECT_EQ(sequence.GetFrameCount(), 3u);
    EXPECT_EQ(sequence.GetReadIndex(), 3u);
    EXPECT_EQ(sequence.GetWriteIndex(), 4u);
    const std::vector<std::uint8_t> index = disk_test::ReadBytes(path_ + L".idx");
    ASSERT_GE(index.size(), 3u * 24);
    const Entry third = EntryAt(index, 2 * 24);
    EXPECT_EQ(disk_test::FileLength(path_), third.offset + third.size + 8);
    // The next frame goes behind frame 3; reopened, the sequence holds the four.
    WriteFrames(sequence, 1, 0, 20);
    ASSERT_TRUE(sequence.Close());
    bool readOnly = true;
    ASSERT_TRUE(sequence.Open(path_, false, true, &readOnly, false));
    EXPECT_EQ(sequence.GetFrameCount(), 4u);
    ExpectFrame(sequence, 3, pixels_[2], disk_test::StampOf(3));
    ExpectFrame(sequence, 4, pixels_[10], disk_test::StampOf(20));
}

TEST_F(LosslessDiskTest, EmptySequenceAndFramesPastTheEnd) {
    CQuorinSequencerDiskCompress sequence;
    ASSERT_TRUE(sequence.Create(path_, true, kCompressionLz, false));
    EXPECT_FALSE(sequence.IsOpen());
    OwnedImage read;
    EXPECT_FALSE(sequence.ReadFrame(&read.image, 1));
    EXPECT_EQ(sequence.GetLastErrorCode(), kErrInvalidIndex);
    std::int32_t seconds = -1;
    std::uint16_t milliseconds = 1;
    std::uint16_t microseconds = 1;
    EXPECT_TRUE(sequence.GetFrameTimestamp(1, seconds, milliseconds, microseconds));
    EXPECT_EQ(seconds, 0);
    EXPECT_EQ(milliseconds, 0);
    EXPECT_FALSE(sequence.GetFrameTimestamp(0, seconds, milliseconds, microseconds));

    // With F, an empty sequence may be written at frame 5: the record goes behind the header,
    // and frames 1 to 4, never written, read as zeros.
    sequence.SetFixedFrameSize(true, 3000);
    sequence.SetWriteIndex(5);
    WriteFrames(sequence, 1);
    EXPECT_EQ(sequence.GetFrameCount(), 5u);
    const Entry fifth = EntryAt(disk_test::ReadBytes(path_ + L".idx"), 4 * 24);
    EXPECT_EQ(fifth.offset, 1024u);
    EXPECT_EQ(U32At(disk_test::ReadBytes(path_), header_offset::kMagic), 0xFEEDu);
    ExpectFrame(sequence, 2, std::vector<std::uint8_t>(kFrameBytes, 0), FrameTimestamp{});
    ExpectFrame(sequence, 9, pixels_[0], disk_test::StampOf(1));  // past the end: the last
    ASSERT_TRUE(sequence.Close());
    bool readOnly = true;
    ASSERT_TRUE(sequence.Open(path_, false, true, &readOnly, false));
    ExpectFrame(sequence, 5, pixels_[0], disk_test::StampOf(1));
}

// Incompressible frames appended to an opened sequence that no read has set the coder up for:
// the coder is set up and the record buffer holds its largest block.
TEST_F(LosslessDiskTest, NoiseAppendedAfterOpen) {
    for (std::int32_t code = kCompressionRle; code <= kCompressionLzFast; ++code) {
        SCOPED_TRACE(code);
        pixels_.clear();
        {
            CQuorinSequencerDiskCompress sequence;
            ASSERT_TRUE(sequence.Create(path_, true, code, false));
            WriteFrames(sequence, 2);
            ASSERT_TRUE(sequence.Close());
        }
        CQuorinSequencerDiskCompress sequence;
        bool readOnly = false;
        ASSERT_TRUE(sequence.Open(path_, false, true, &readOnly, false));
        EXPECT_EQ(sequence.GetWriteIndex(), 3u);
        WriteFrames(sequence, 2, 3, 3);
        ASSERT_TRUE(sequence.Close());
        ASSERT_TRUE(sequence.Open(path_, false, true, &readOnly, false));
        ASSERT_EQ(sequence.GetFrameCount(), 4u);
        for (std::uint32_t n = 1; n <= 4; ++n)
            ExpectFrame(sequence, n, pixels_[n - 1], disk_test::StampOf(n));
    }
}

// Without its index a sequence is restored from the appended copy, else rebuilt by scanning;
// read-only, or with rebuilding off, it does not open and leaves nothing open.
TEST_F(LosslessDiskTest, MissingIndex) {
    struct Case {
        const char* name;
        bool appendCopy;
        bool damageCopy;
        bool readOnly;
        bool allowRebuild;
        bool opens;
    };
    const Case cases[] = {
        {"from the appended copy", true, false, false, true, true},
        {"bad marker: rebuilt by scanning", true, true, false, true, true},
        {"no copy: rebuilt by scanning", false, false, false, true, true},
        {"read-only", true, false, true, true, false},
        {"rebuild not allowed", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pixels_.clear();
        {
            CQuorinSequencerDiskCompress sequence;
            ASSERT_TRUE(sequence.Create(path_, false, kCompressionLz, c.appendCopy));
            WriteFrames(sequence, 4);
            ASSERT_TRUE(sequence.Close());
        }
        ASSERT_TRUE(platform::DeleteFile(platform::IndexStreamPath(path_)));
        if (c.damageCopy) {
            std::vector<std::uint8_t> file = disk_test::ReadBytes(path_);
            file[U64At(file, header_offset::kAppendedIndexOffset)] = 'X';
            disk_test::WriteBytes(path_, file);
        }
        CQuorinSequencerDiskCompress sequence;
        bool readOnly = c.readOnly;
        EXPECT_EQ(sequence.Open(path_, c.allowRebuild, true, &readOnly, false), c.opens);
        if (!c.opens) {
            EXPECT_EQ(sequence.GetLastErrorCode(), kErrCannotOpenFile);
            EXPECT_FALSE(disk_test::Exists(path_ + L".idx"));
            continue;
        }
        EXPECT_EQ(sequence.GetFrameCount(), 4u);
        for (std::uint32_t n = 1; n <= 4; ++n)
            ExpectFrame(sequence, n, pixels_[n - 1], disk_test::StampOf(n));
        ASSERT_TRUE(sequence.Close());
        EXPECT_TRUE(disk_test::Exists(path_ + L".idx"));
        platform::DeleteFile(path_ + L".idx");
    }
}

// Damaged files: a geometry far larger than the file, a record length beyond its entry.
TEST_F(LosslessDiskTest, DamagedFilesReadAsErrors) {
    {
        CQuorinSequencerDiskCompress sequence;
        ASSERT_TRUE(sequence.Create(path_, true, kCompressionRle, false));
        WriteFrames(sequence, 2);
        ASSERT_TRUE(sequence.Close());
    }
    const std::vector<std::uint8_t> good = disk_test::ReadBytes(path_);
    struct Damage {
        const char* name;
        std::uint64_t at;
        std::uint32_t value;
    };
    const Damage damages[] = {
        {"huge geometry", header_offset::kImageInfo, 60000},  // width 60000, size to match
        {"record length past its entry", 1024, 0x7FFFFFFF},
        {"record length below 4", 1024, 2},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        std::vector<std::uint8_t> file = good;
        std::memcpy(file.data() + d.at, &d.value, 4);
        if (d.at == header_offset::kImageInfo) {
            const std::uint32_t size = 60000 * kHeight;
            std::memcpy(file.data() + header_offset::kImageInfo + 16, &size, 4);
        }
        disk_test::WriteBytes(path_, file);
        CQuorinSequencerDiskCompress sequence;
        bool readOnly = true;
        ASSERT_TRUE(sequence.Open(path_, false, true, &readOnly, false));
        OwnedImage read;
        EXPECT_FALSE(sequence.ReadFrame(&read.image, 1));
        EXPECT_EQ(sequence.GetLastErrorCode(), kErrInvalidIndex);
        if (d.at == 1024) {
            ExpectFrame(sequence, 2, pixels_[1], disk_test::StampOf(2));
        } else {
            EXPECT_FALSE(sequence.ReadFrame(&read.image, 2));
        }
    }
}

}  // namespace
}  // namespace seqlib
