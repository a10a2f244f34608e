// The lossless memory sequence: frames with their items, gaps left by the write index, cut
// blocks, the sort, a failed allocation and timestamps read while another thread rewrites.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "pixmorph/IppImageCompress.h"
#include "seqlib/Codes.h"
#include "seqlib/ErrorDetect.h"
#include "seqlib/compressed/SequencerRAMCompress.h"
#include "seqlib/compressed/tests/lossless_test_support.h"
#include "tests/support/OwnedImage.h"

namespace seqlib {
namespace {

using testing_support::OwnedImage;
using namespace lossless_test;

// Every frame in these tests is 8-bit mono, so kWidth * kHeight is also its size in bytes, 48 * 20
// = 960. The zero-filled buffers and the InitCompress call count on that; a deeper format would
// need another size.
constexpr std::uint32_t kWidth = 48;
constexpr std::uint32_t kHeight = 20;

class LosslessMemoryTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(sequence_.Create(kCompressionLzFast)); }

    // Writes a frame at the current write index and returns its pixels for later comparison. The
    // seed picks pixels and timestamp but not the position: Write(9, true) after SetWriteIndex(2)
    // replaces frame 2. An item type of 0 means no item; otherwise one item carries the seed as
    // its data.
    std::vector<std::uint8_t> Write(std::uint32_t seed, bool noise = false,
                                    std::int32_t itemType = 0) {
        OwnedImage frame;
        MakeFrame(frame.image, kWidth, kHeight, 8, 8, kFormatMono, seed, noise);
        if (itemType != 0) {
            YMetadata item;
            item.SetType(itemType);
            item.SetData(&seed, sizeof seed);
            frame->AddMetadata(item);
        }
        EXPECT_TRUE(sequence_.WriteFrame(&frame.image)) << sequence_.GetLastErrorCode();
        return PixelsOf(frame.image);
    }

    FrameTimestamp StampOf(std::uint32_t frame) {
        FrameTimestamp t;
        EXPECT_TRUE(sequence_.GetFrameTimestamp(frame, t.seconds, t.milliseconds, t.microseconds));
        return t;
    }

    CQuorinSequencerRAMCompress sequence_;
};

TEST_F(LosslessMemoryTest, FrameReadsBackWithTimestampAndItems) {
    Write(1, false, 41);
    const std::vector<std::uint8_t> second = Write(2, false, 42);
    Write(3, false, 43);
    OwnedImage read;
    // An item already in the target shows that ReadFrame replaces the items: once frame 2 is read,
    // type 7 is gone and only type 42 is left.
    YMetadata stale;
    stale.SetType(7);
    read->AddMetadata(stale);
    ASSERT_TRUE(sequence_.ReadFrame(&read.image, 2));
    EXPECT_EQ(PixelsOf(read.image), second);
    EXPECT_EQ(read->GetImageData()->timestamp, disk_test::StampOf(2));
    ASSERT_EQ(read->GetMetadataCount(), 1);
    EXPECT_EQ(read->GetMetadata(0)->Type(), 42);
    EXPECT_EQ(sequence_.GetReadIndex(), 1u);
    // Rewritten with another frame of the same format: the old block goes.
    sequence_.SetWriteIndex(2);
    // The replacement has noise pixels and no item, so both the block and the item of the old
    // frame 2 must be gone, while the count stays 3.
    const std::vector<std::uint8_t> replaced = Write(9, true);
    ASSERT_TRUE(sequence_.ReadFrame(&read.image, 2));
    EXPECT_EQ(PixelsOf(read.image), replaced);
    EXPECT_EQ(read->GetMetadataCount(), 0);
    EXPECT_EQ(sequence_.GetFrameCount(), 3u);
}

TEST_F(LosslessMemoryTest, FramesSkippedByTheWriteIndexReadAsZeros) {
    for (std::uint32_t n = 1; n <= 3; ++n)
        Write(n);
    sequence_.SetWriteIndex(10);
    const std::vector<std::uint8_t> tenth = Write(10);
    EXPECT_EQ(sequence_.GetFrameCount(), 10u);
    OwnedImage read;
    for (std::uint32_t n = 4; n <= 9; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(sequence_.ReadFrame(&read.image, n));
        EXPECT_EQ(PixelsOf(read.image), std::vector<std::uint8_t>(kWidth * kHeight, 0));
        std::int32_t seconds = 0;
        std::uint16_t milliseconds = 0;
        std::uint16_t microseconds = 0;
        // A gap frame can be read but has no timestamp, so this call fails where ReadFrame
        // succeeds.
        EXPECT_FALSE(sequence_.GetFrameTimestamp(n, seconds, milliseconds, microseconds));
        EXPECT_EQ(sequence_.GetLastErrorCode(), kErrInvalidIndex);
    }
    ASSERT_TRUE(sequence_.ReadFrame(&read.image, 12));  // past the end: the last
    EXPECT_EQ(PixelsOf(read.image), tenth);
}

TEST_F(LosslessMemoryTest, BlockLongerThanTheFixedSizeReadsAsZerosWithItsTimestamp) {
    // F between the block lengths of the two frames, as the imaging library codes them.
    std::uint32_t lengths[2] = {};
    // Codes both frames outside the sequence to learn their block lengths, which stand in the
    // first four bytes of each block, low byte first. Frame 2 is noise, so its block comes out
    // longer.
    for (std::uint32_t n = 1; n <= 2; ++n) {
        OwnedImage frame;
        MakeFrame(frame.image, kWidth, kHeight, 8, 8, kFormatMono, n, n == 2);
        CIppImageCompress coder;
        std::vector<std::uint8_t> block(coder.InitCompress(IPP_COMPRESS_LZ, kWidth * kHeight));
        ASSERT_TRUE(coder.EncodeImage(frame.Pixels(), block.data(), block.size()));
        lengths[n - 1] = U32At(block, 0);
    }
    // The midpoint is rounded down, so lengths at least 2 apart put it strictly between them: 300
    // and 302 give 301, but 300 and 301 would give 300.
    ASSERT_LT(lengths[0] + 1, lengths[1]);
    sequence_.SetFixedFrameSize(true, static_cast<std::int32_t>(lengths[0] + lengths[1]) / 2);
    const std::vector<std::uint8_t> smooth = Write(1);
    Write(2, true);
    OwnedImage read;
    ASSERT_TRUE(sequence_.ReadFrame(&read.image, 1));
    EXPECT_EQ(PixelsOf(read.image), smooth);
    ASSERT_TRUE(sequence_.ReadFrame(&read.image, 2));
    // A cut block cannot be decoded, yet the read succeeds, with zeros for pixels and the
    // timestamp kept.
    EXPECT_EQ(PixelsOf(read.image), std::vector<std::uint8_t>(kWidth * kHeight, 0));
    EXPECT_EQ(read->GetImageData()->timestamp, disk_test::StampOf(2));
    EXPECT_EQ(StampOf(2), disk_test::StampOf(2));
}

TEST_F(LosslessMemoryTest, SortKeepsEveryFrame) {
    const std::int32_t seconds[] = {5, 3, 3, 1};
    std::vector<std::vector<std::uint8_t>> pixels;
    for (std::uint32_t n = 1; n <= 4; ++n) {
        OwnedImage frame;
        MakeFrame(frame.image, kWidth, kHeight, 8, 8, kFormatMono, n);
        // Replaces the stamp MakeFrame derived from the seed, so it has to stand between MakeFrame
        // and the write.
        frame->SetTimestamp(seconds[n - 1], 0, 0);
        pixels.push_back(PixelsOf(frame.image));
        ASSERT_TRUE(sequence_.WriteFrame(&frame.image));
    }
    sequence_.SetReferenceFrame(1);
    ASSERT_TRUE(sequence_.SortByTimestamp());
    ASSERT_EQ(sequence_.GetFrameCount(), 4u);
    const std::int32_t sorted[] = {1, 3, 3, 5};
    // from[n - 1] is the old number of the frame now at n. Frames 2 and 3 both have 3 seconds and
    // must keep their order, which only the pixels can show.
    const std::uint32_t from[] = {4, 2, 3, 1};
    OwnedImage read;
    for (std::uint32_t n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(StampOf(n).seconds, sorted[n - 1]);
        ASSERT_TRUE(sequence_.ReadFrame(&read.image, n));
        EXPECT_EQ(PixelsOf(read.image), pixels[from[n - 1] - 1]);
    }
    // The reference follows its picture: old frame 1 has the latest time, 5, and ends up as frame
    // 4.
    EXPECT_EQ(sequence_.GetReferenceFrame(), 4);
}

class FailingAllocation : public CQuorinSequencerRAMCompress {
  public:
    // Off at first so that Create and the first write get their memory; the test turns it on
    // before the second write.
    bool fail = false;

  protected:
    void* AllocateBlock(std::size_t bytes) override {
        return fail ? nullptr : CQuorinSequencerRAMCompress::AllocateBlock(bytes);
    }
};

TEST(LosslessMemoryAllocationTest, FailedAllocationIs63AndKeepsTheCount) {
    FailingAllocation sequence;
    ASSERT_TRUE(sequence.Create(kCompressionHuffman));
    OwnedImage frame;
    MakeFrame(frame.image, kWidth, kHeight, 8, 8, kFormatMono, 1);
    ASSERT_TRUE(sequence.WriteFrame(&frame.image));
    sequence.fail = true;
    EXPECT_FALSE(sequence.WriteFrame(&frame.image));
    EXPECT_EQ(sequence.GetLastErrorCode(), kErrOutOfMemory);
    EXPECT_EQ(sequence.GetFrameCount(), 1u);
    EXPECT_EQ(sequence.GetWriteIndex(), 2u);
}

// Timestamps read on one thread while another rewrites the frame (freeing its old block).
TEST_F(LosslessMemoryTest, TimestampsWhileAnotherThreadRewrites) {
    Write(1);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        OwnedImage frame;
        MakeFrame(frame.image, kWidth, kHeight, 8, 8, kFormatMono, 1);
        for (int i = 0; i < 300; ++i) {
            // A write moves the index on, so it is set back to 1 to hit the same frame 300 times.
            // The seed stays the same too, so the reader expects one and the same timestamp at any
            // moment.
            sequence_.SetWriteIndex(1);
            sequence_.WriteFrame(&frame.image);
        }
        done = true;
    });
    while (!done) {
        std::int32_t seconds = 0;
        std::uint16_t milliseconds = 0;
        std::uint16_t microseconds = 0;
        sequence_.GetFrameTimestamp(1, seconds, milliseconds, microseconds);
        EXPECT_EQ(seconds, disk_test::StampOf(1).seconds);
    }
    // Destroying a std::thread that is still joinable ends the process, and the writer uses
    // sequence_ and done by reference, so it must finish before they go.
    writer.join();
}

}  // namespace
}  // namespace seqlib
