// The wavelet disk sequence: its extended header and first record on disk, the formats it
// takes, rebuilding a lost index from 1088, the extended header sizes it refuses, rewrites,
// cut frames and appending after Open.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pixmorph/IppWavletCompression.h"
#include "platform/File.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/Codes.h"
#include "seqlib/ErrorDetect.h"
#include "seqlib/compressed/SequencerDiskWavelet.h"
#include "seqlib/compressed/tests/lossless_test_support.h"
#include "tests/support/OwnedImage.h"

namespace seqlib {
namespace {

using testing_support::OwnedImage;
using namespace lossless_test;

constexpr std::uint32_t kWidth = 64;
constexpr std::uint32_t kHeight = 48;
constexpr std::uint64_t kFirstRecord = 1088;

class WaveletDiskTest : public ::testing::Test {
  protected:
    void SetUp() override { path_ = dir_.File(L"wavelet.seq"); }

    void WriteFrames(CQuorinSequencerDiskWavelet& sequence, std::uint32_t count,
                     std::uint32_t format = kFormatMonoBayer) {
        for (std::uint32_t n = 1; n <= count; ++n) {
            OwnedImage frame;
            MakeFrame(frame.image, kWidth, kHeight, 8, 8, format, n, n == 2);
            pixels_.push_back(PixelsOf(frame.image));
            ASSERT_TRUE(sequence.WriteFrame(&frame.image)) << sequence.GetLastErrorCode();
        }
    }

    void ExpectFrames(CQuorinSequencerDiskWavelet& sequence) {
        ASSERT_EQ(sequence.GetFrameCount(), pixels_.size());
        for (std::uint32_t n = 1; n <= pixels_.size(); ++n) {
            SCOPED_TRACE(testing::Message() << "frame " << n);
            OwnedImage read;
            ASSERT_TRUE(sequence.ReadFrame(&read.image, n)) << sequence.GetLastErrorCode();
            EXPECT_EQ(PixelsOf(read.image), pixels_[n - 1]);
            EXPECT_EQ(read->GetImageData()->timestamp, disk_test::StampOf(n));
        }
    }

    bool OpenForReading(CQuorinSequencerDiskWavelet& sequence, bool allowRebuild = true) {
        bool readOnly = false;
        return sequence.Open(path_, allowRebuild, true, &readOnly, false);
    }

    testing_support::TempDir dir_;
    std::wstring path_;
    std::vector<std::vector<std::uint8_t>> pixels_;
};

TEST_F(WaveletDiskTest, ExtendedHeaderAndFirstRecordOnDisk) {
    {
        CQuorinSequencerDiskWavelet sequence;
        ASSERT_TRUE(sequence.Create(path_, true, false));
        EXPECT_EQ(sequence.GetCompressionType(), kCompressionWavelet);
        WriteFrames(sequence, 3);
        ASSERT_TRUE(sequence.Close());
    }
    const std::vector<std::uint8_t> file = disk_test::ReadBytes(path_);
    const std::vector<std::uint8_t> index = disk_test::ReadBytes(path_ + L".idx");
    ASSERT_GE(file.size(), kFirstRecord);
    EXPECT_EQ(U32At(file, header_offset::kCompression), 9u);
    EXPECT_EQ(U32At(file, header_offset::kExtendedHeaderSize), 64u);
    const std::uint32_t words[] = {0, 1, 3, 100, 100, 1};
    for (std::uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(U32At(file, 1024 + 4 * i), words[i]) << i;
    for (std::uint64_t at = 1024 + 24; at < kFirstRecord; ++at)
        EXPECT_EQ(file[at], 0u) << at;

    // Each record: the codec's block (its own length first), then the timestamp; the next one
    // right behind. An independent decoder reads the blocks.
    ASSERT_EQ(index.size(), 3u * 24);
    std::uint64_t at = kFirstRecord;
    CIppWavletCompression decoder;
    ASSERT_TRUE(decoder.Initialize(kFormatMonoBayer, kWidth, kHeight, 8, 8, 3, 1, 1, 3));
    for (std::uint32_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const Entry entry = EntryAt(index, (n - 1) * 24);
        EXPECT_EQ(entry.offset, at);
        const std::uint32_t length = U32At(file, at);
        EXPECT_EQ(entry.size, length);
        EXPECT_EQ(StampAt(file, at + length), disk_test::StampOf(n));
        std::vector<std::uint8_t> decoded(kWidth * kHeight);
        ASSERT_TRUE(decoder.Decode(file.data() + at, length, nullptr, nullptr, decoded.data(),
                                   decoded.size()));
        EXPECT_EQ(decoded, pixels_[n - 1]);
        at += std::uint64_t{length} + 8;
    }
    EXPECT_EQ(file.size(), at);
}

TEST_F(WaveletDiskTest, OnlyEightBitMonoFormatsAreWritten) {
    CQuorinSequencerDiskWavelet sequence;
    ASSERT_TRUE(sequence.Create(path_, true, false));
    OwnedImage colour;
    MakeFrame(colour.image, kWidth, kHeight, 24, 8, kFormatBgr, 1);
    EXPECT_FALSE(sequence.WriteFrame(&colour.image));
    EXPECT_EQ(sequence.GetLastErrorCode(), kErrFeatureUnsupported);
    EXPECT_EQ(sequence.GetFrameCount(), 0u);
    ASSERT_TRUE(sequence.Close());
    EXPECT_EQ(disk_test::FileLength(path_), kFirstRecord);
    EXPECT_EQ(disk_test::FileLength(path_ + L".idx"), 0u);
}

// With the index side file gone, Open rebuilds it by scanning from 1088, or restores the
// appended copy; both read every frame back, and the file's parameters replace the object's.
TEST_F(WaveletDiskTest, LostIndexIsRebuiltFromTheFirstRecord) {
    for (const bool appended : {false, true}) {
        SCOPED_TRACE(appended ? "appended copy" : "scan");
        pixels_.clear();
        {
            CQuorinSequencerDiskWavelet sequence;
            ASSERT_TRUE(sequence.Create(path_, true, appended));
            WriteFrames(sequence, 4);
            ASSERT_TRUE(sequence.Close());
        }
        // The file's levels word, read back at Open and given to the codec.
        std::vector<std::uint8_t> file = disk_test::ReadBytes(path_);
        file[1024 + 8] = 2;
        disk_test::WriteBytes(path_, file);
        ASSERT_TRUE(platform::DeleteFile(path_ + L".idx"));
        CQuorinSequencerDiskWavelet sequence;
        ASSERT_TRUE(OpenForReading(sequence, true)) << sequence.GetLastErrorCode();
        EXPECT_EQ(sequence.ExtendedHeader().levels, 2);
        ExpectFrames(sequence);
        // Appending after Open sets the codec up itself.
        OwnedImage frame;
        MakeFrame(frame.image, kWidth, kHeight, 8, 8, kFormatMonoBayer, 5);
        pixels_.push_back(PixelsOf(frame.image));
        ASSERT_TRUE(sequence.WriteFrame(&frame.image)) << sequence.GetLastErrorCode();
        ExpectFrames(sequence);
    }
}

TEST_F(WaveletDiskTest, ExtendedHeaderOfAnotherSizeIsRefused) {
    {
        CQuorinSequencerDiskWavelet sequence;
        ASSERT_TRUE(sequence.Create(path_, true, false));
        WriteFrames(sequence, 2);
        ASSERT_TRUE(sequence.Close());
    }
    const std::vector<std::uint8_t> good = disk_test::ReadBytes(path_);
    for (const std::uint32_t size : {0u, 32u, 128u, 0xFFFFFFC0u}) {
        SCOPED_TRACE(size);
        std::vector<std::uint8_t> file = good;
        for (int i = 0; i < 4; ++i)
            file[header_offset::kExtendedHeaderSize + i] = static_cast<std::uint8_t>(size >> 8 * i);
        disk_test::WriteBytes(path_, file);
        testing_support::DebugCapture debug;
        CQuorinSequencerDiskWavelet sequence;
        EXPECT_FALSE(OpenForReading(sequence));
        EXPECT_EQ(sequence.GetLastErrorCode(), kErrNoSequenceOrInvalidImage);
        EXPECT_FALSE(sequence.IsOpen());
    }
}

// Without a fixed frame size a frame inside the sequence is not rewritten (72); with one, its
// F + 8 slot is rewritten in place. A block longer than F reads back as zeros with its stamp.
TEST_F(WaveletDiskTest, FixedFrameSizeRewritesAndCuts) {
    {
        CQuorinSequencerDiskWavelet sequence;
        ASSERT_TRUE(sequence.Create(path_, true, false));
        WriteFrames(sequence, 2);
        EXPECT_FALSE(sequence.CanRewrite());
        sequence.SetWriteIndex(1);
        EXPECT_EQ(sequence.GetWriteIndex(), 3u);
    }
    CQuorinSequencerDiskWavelet sequence;
    ASSERT_TRUE(sequence.Create(path_, true, false));
    // Frame 2 is noise and stored whole: longer than F, it is cut.
    const std::int32_t fixed = kWidth * kHeight - 64;
    sequence.SetFixedFrameSize(true, fixed);
    EXPECT_TRUE(sequence.CanRewrite());
    WriteFrames(sequence, 3);
    pixels_[1].assign(pixels_[1].size(), 0);
    sequence.SetWriteIndex(3);
    OwnedImage replacement;
    MakeFrame(replacement.image, kWidth, kHeight, 8, 8, kFormatMonoBayer, 9);
    ASSERT_TRUE(sequence.WriteFrame(&replacement.image));
    pixels_[2] = PixelsOf(replacement.image);
    ASSERT_TRUE(sequence.Close());
    EXPECT_EQ(disk_test::FileLength(path_), kFirstRecord + 3 * (fixed + 8u));

    ASSERT_TRUE(OpenForReading(sequence));
    ASSERT_EQ(sequence.GetFrameCount(), 3u);
    const FrameTimestamp stamps[] = {disk_test::StampOf(1), disk_test::StampOf(2),
                                     disk_test::StampOf(9)};
    for (std::uint32_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        OwnedImage read;
        // The image holds another frame's pixels first: a cut frame must not keep them.
        MakeFrame(read.image, kWidth, kHeight, 8, 8, kFormatMonoBayer, 7);
        ASSERT_TRUE(sequence.ReadFrame(&read.image, n)) << sequence.GetLastErrorCode();
        EXPECT_EQ(PixelsOf(read.image), pixels_[n - 1]);
        EXPECT_EQ(read->GetImageData()->timestamp, stamps[n - 1]);
    }
}

}  // namespace
}  // namespace seqlib
