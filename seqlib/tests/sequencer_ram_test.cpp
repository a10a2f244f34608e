// The raw memory sequencer: frames written and read back with their timestamps and metadata,
// the error codes, preallocation, writing past the end, planar layouts, truncation, sorting,
// running out of heap memory, and concurrent writing, reading and playback.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "platform/testing/TestSupport.h"
#include "seqlib/SequencerRAM.h"

namespace seqlib {
namespace {

// Runs the raw memory sequencer through a fixture that creates a fresh sequence for each test, and
// checks it by pixel values, timestamps, error codes and the block counts of its private heap. The
// heap is made public here so that tests can count blocks and set limits. FillImage and
// WriteFrames produce 8-bit frames filled with one value, and PixelOf reads that value back to
// tell which frame sits at an index. Tests that loop over cases call Create() again to start each
// case empty.
class HeapVisibleRAM : public CQuorinSequencerRAM {
  public:
    using CQuorinSequencerRAM::Heap;
};

// Notes the frame count at the moment of each callback. Three writes must give 1, 2, 3, which
// shows that a frame is already counted when its callback runs.
class CountingCallbacks : public YSequencerCallbacks {
  public:
    explicit CountingCallbacks(YSequencer& sequence) : sequence_(sequence) {}
    void OnFrameWritten(std::uintptr_t, std::uintptr_t) override {
        // Runs with the frame lock held; the sequencer's own calls still work.
        countsSeen.push_back(sequence_.GetFrameCount());
    }
    std::vector<std::uint32_t> countsSeen;

  private:
    YSequencer& sequence_;
};

// An image of `width` x `height` 8-bit pixels, all `value`, stamped `seconds`.`milliseconds`.
void FillImage(CQuorinImage& image, std::uint32_t width, std::uint32_t height, std::uint8_t value,
               std::int32_t seconds = 0, std::uint16_t milliseconds = 0) {
    // Allocates only on a change of size, so a run of equal frames reuses one buffer.
    if (image.GetImageInfo()->width != width || image.GetImageInfo()->height != height) {
        ASSERT_TRUE(image.Allocate(width, height, 8, 8, kFormatMono));
    }
    std::memset(image.GetImageData()->plane0, value, image.GetImageInfo()->imageSize);
    // The microseconds are always 7; tests that compare whole timestamps rely on it.
    image.SetTimestamp(seconds, milliseconds, 7);
}

class SequencerRAMTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(sequence_.Create()); }
    void TearDown() override {
        // TearDown runs even after a failed assertion ended the test body, so both shared images
        // are released either way.
        image_.Release(true);
        read_.Release(true);
    }

    // Writes frames whose pixels are 1, 2, ... and whose timestamps are the given seconds.
    void WriteFrames(const std::vector<std::int32_t>& seconds) {
        for (std::size_t i = 0; i < seconds.size(); ++i) {
            // The pixel value restarts at 1 with each call and does not depend on the write index:
            // the first frame of a second call holds 1 again.
            FillImage(image_, 8, 8, static_cast<std::uint8_t>(i + 1), seconds[i]);
            ASSERT_TRUE(sequence_.WriteFrame(&image_));
        }
    }
    // One pixel is enough because FillImage gives the whole frame the same value. The call
    // overwrites read_.
    std::uint8_t PixelOf(std::uint32_t frame) {
        EXPECT_TRUE(sequence_.ReadFrame(&read_, frame));
        return read_.GetImageData()->plane0[0];
    }

    // Declared first, so it is constructed before the sequencer and destroyed after it.
    testing_support::TempRegistry registry_;
    HeapVisibleRAM sequence_;
    CQuorinImage image_;
    CQuorinImage read_;
};

TEST_F(SequencerRAMTest, CreatedSequenceIsEmptyAndInMemory) {
    // Create() alone does not make the sequence open; IsOpen() is true in the next test, after
    // frames were written.
    EXPECT_FALSE(sequence_.IsOpen());
    EXPECT_TRUE(sequence_.IsInMemory());
    EXPECT_TRUE(sequence_.CanRewrite());
    EXPECT_EQ(sequence_.GetCompressionType(), kCompressionRaw);
    EXPECT_EQ(sequence_.GetFrameCount(), 0u);
    EXPECT_EQ(sequence_.GetReadIndex(), 1u);
    EXPECT_EQ(sequence_.GetWriteIndex(), 1u);
    EXPECT_TRUE(sequence_.AttachMetadataFile(0, 0));
    // An empty sequence keeps read index 1, so it stays created.
    sequence_.SetReadIndex(5);
    EXPECT_EQ(sequence_.GetReadIndex(), 1u);
}

TEST_F(SequencerRAMTest, FramesReadBackWithTimestampsAndMetadata) {
    CountingCallbacks callbacks(sequence_);
    sequence_.SetCallbacks(&callbacks, 0, 0);
    YMetadata item;
    item.SetType(-5);
    item.SetData("abc", 3);
    for (std::uint8_t frame = 1; frame <= 3; ++frame) {
        FillImage(image_, 16, 4, frame, 100 + frame, 10 * frame);
        // image_ is reused, so without this the items would pile up and frame 3 would carry 1 + 2
        // + 3 = 6 of them instead of 3.
        image_.ClearMetadata();
        for (int i = 0; i < frame; ++i)
            image_.AddMetadata(item);
        ASSERT_TRUE(sequence_.WriteFrame(&image_));
    }
    EXPECT_THAT(callbacks.countsSeen, ::testing::ElementsAre(1, 2, 3));
    EXPECT_TRUE(sequence_.IsOpen());
    // The write index stands one past the last frame.
    EXPECT_EQ(sequence_.GetWriteIndex(), 4u);
    EXPECT_EQ(sequence_.GetImageSize(), 64u);
    // The 64 image bytes take a whole 8192-byte unit, as frame sizes are rounded up to a multiple
    // of it.
    EXPECT_EQ(sequence_.GetTrueImageSize(), 8192u);

    for (std::uint32_t frame = 1; frame <= 3; ++frame) {
        ASSERT_TRUE(sequence_.ReadFrame(&read_, frame));
        EXPECT_EQ(*read_.GetImageInfo(), *image_.GetImageInfo());
        // Byte 63 is the last of the 16 x 4 pixels, so this also catches a copy that stops short.
        EXPECT_EQ(read_.GetImageData()->plane0[63], frame);
        EXPECT_EQ(read_.GetImageData()->timestamp,
                  (FrameTimestamp{static_cast<std::int32_t>(100 + frame),
                                  static_cast<std::uint16_t>(10 * frame), 7}));
        ASSERT_EQ(read_.GetMetadataCount(), static_cast<int>(frame));
        EXPECT_EQ(read_.GetMetadata(0)->Type(), -5);

        std::int32_t seconds = 0;
        std::uint16_t milliseconds = 0;
        std::uint16_t microseconds = 0;
        ASSERT_TRUE(sequence_.GetFrameTimestamp(frame, seconds, milliseconds, microseconds));
        EXPECT_EQ(seconds, static_cast<std::int32_t>(100 + frame));
        EXPECT_EQ(milliseconds, 10 * frame);
        EXPECT_EQ(microseconds, 7);
    }
    // Past the end: the last frame.
    EXPECT_EQ(PixelOf(8), 3);
    sequence_.SetReadIndex(2);
    ASSERT_TRUE(sequence_.ReadCurrentFrame(&read_));
    EXPECT_EQ(read_.GetImageData()->plane0[0], 2);
}

TEST_F(SequencerRAMTest, RewritingAFrameReplacesItInPlace) {
    WriteFrames({1, 2, 3});
    // After three writes the index is 4; moving it back to 2 turns the next write into a
    // replacement, and the count stays 3.
    sequence_.SetWriteIndex(2);
    FillImage(image_, 8, 8, 9, 50);
    ASSERT_TRUE(sequence_.WriteFrame(&image_));
    EXPECT_EQ(sequence_.GetFrameCount(), 3u);
    EXPECT_EQ(PixelOf(2), 9);
    EXPECT_EQ(sequence_.Header().savedWriteIndex, 2);
}

TEST_F(SequencerRAMTest, ErrorCodes) {
    // Create() is never called on this one, so writing, reading and preallocating all fail with
    // the same code.
    CQuorinSequencerRAM closed;
    FillImage(image_, 8, 8, 1);
    EXPECT_FALSE(closed.WriteFrame(&image_));
    EXPECT_EQ(closed.GetLastErrorCode(), kErrNoSequenceOrInvalidImage);
    EXPECT_FALSE(closed.ReadFrame(&read_, 1));
    EXPECT_EQ(closed.GetLastErrorCode(), kErrNoSequenceOrInvalidImage);
    EXPECT_FALSE(closed.Preallocate(100, 1));
    EXPECT_EQ(closed.GetLastErrorCode(), kErrNoSequenceOrInvalidImage);

    // The values start at 1 so that the zeros expected below prove that the failing call cleared
    // them.
    std::int32_t seconds = 1;
    std::uint16_t milliseconds = 1;
    std::uint16_t microseconds = 1;
    EXPECT_FALSE(sequence_.GetFrameTimestamp(1, seconds, milliseconds, microseconds));
    // A created but empty sequence reports a bad index, not a missing sequence.
    EXPECT_EQ(sequence_.GetLastErrorCode(), kErrInvalidIndex);
    EXPECT_EQ(seconds, 0);
    EXPECT_EQ(milliseconds, 0);
    EXPECT_EQ(microseconds, 0);

    CQuorinImage empty;
    EXPECT_FALSE(sequence_.WriteFrame(&empty));
    EXPECT_EQ(sequence_.GetLastErrorCode(), kErrNoSequenceOrInvalidImage);
    EXPECT_FALSE(sequence_.WriteFrame(nullptr));

    WriteFrames({1});
    // Index 0 is an error, whereas an index past the end reads the last frame.
    EXPECT_FALSE(sequence_.ReadFrame(&read_, 0));
    EXPECT_EQ(sequence_.GetLastErrorCode(), kErrInvalidIndex);
    // The failed reads so far have given read_ no buffer.
    EXPECT_EQ(read_.GetImageData()->plane0, nullptr);
    EXPECT_FALSE(sequence_.ReadFrame(nullptr, 1));
    EXPECT_EQ(sequence_.GetLastErrorCode(), kErrInvalidIndex);
    EXPECT_FALSE(sequence_.GetFrameTimestamp(0, seconds, milliseconds, microseconds));
    EXPECT_EQ(sequence_.GetLastErrorCode(), kErrInvalidIndex);

    // Another geometry than the first frame's.
    FillImage(image_, 16, 8, 2);
    EXPECT_FALSE(sequence_.WriteFrame(&image_));
    EXPECT_EQ(sequence_.GetLastErrorCode(), kErrIncompatibleImageFormat);
    EXPECT_EQ(sequence_.GetFrameCount(), 1u);
}

TEST_F(SequencerRAMTest, PreallocatedBlocksAreUsedByTheFirstFrames) {
    ASSERT_TRUE(sequence_.Preallocate(1'000'000, 10));
    EXPECT_EQ(sequence_.GetPreallocatedCount(), 10u);
    // 1,000,000 / 8192 is a little over 122, so each block takes 123 units, or 1,007,616 bytes.
    EXPECT_EQ(sequence_.Heap()->BytesInUse(), 10u * 123 * 8192);

    // 1000 x 1000 pixels of 8 bits are exactly the preallocated size, so these frames can take
    // blocks from the pool. The pixels stay unset because only the counts matter.
    ASSERT_TRUE(image_.Allocate(1000, 1000, 8, 8, kFormatMono));
    for (std::uint32_t frame = 1; frame <= 10; ++frame) {
        ASSERT_TRUE(sequence_.WriteFrame(&image_));
        EXPECT_EQ(sequence_.GetPreallocatedCount(), 10 - frame);
        EXPECT_EQ(sequence_.Heap()->BlockCount(), 10u);  // nothing allocated while writing
    }
    EXPECT_EQ(sequence_.GetTrueImageSize(), 123u * 8192);
    // The pool is empty now, so the eleventh frame needs a block of its own.
    ASSERT_TRUE(sequence_.WriteFrame(&image_));
    EXPECT_EQ(sequence_.Heap()->BlockCount(), 11u);
}

TEST_F(SequencerRAMTest, PreallocatingAnotherSizeReplacesThePool) {
    ASSERT_TRUE(sequence_.Preallocate(100, 5));
    ASSERT_TRUE(sequence_.Preallocate(20'000, 3));
    EXPECT_EQ(sequence_.GetPreallocatedCount(), 3u);
    // 20,000 bytes round up to 3 x 8192 = 24,576. Only three such blocks in use means that the
    // five of the first call were freed.
    EXPECT_EQ(sequence_.Heap()->BytesInUse(), 3u * 24576);
    // Frames of another size leave the pool alone.
    WriteFrames({1, 2});
    EXPECT_EQ(sequence_.GetPreallocatedCount(), 3u);
    // The three unused pool blocks plus one new block for each of the two frames.
    EXPECT_EQ(sequence_.Heap()->BlockCount(), 5u);
}

TEST_F(SequencerRAMTest, WritingPastTheEndAddsTheFramesBetween) {
    sequence_.SetWriteIndex(5);
    // 42 is the timestamp; the pixels hold 1, which is what frame 5 must show below. Frames 1 to 4
    // come into being with this single write.
    WriteFrames({42});
    EXPECT_EQ(sequence_.GetFrameCount(), 5u);
    EXPECT_EQ(sequence_.GetWriteIndex(), 6u);
    EXPECT_EQ(PixelOf(5), 1);
    // Index 0 is raised to 1, the first frame.
    sequence_.SetWriteIndex(0);
    EXPECT_EQ(sequence_.GetWriteIndex(), 1u);
}

TEST_F(SequencerRAMTest, PlanarFramesAreStoredAsOneBlock) {
    // Format 300 with its planes in three separate buffers.
    constexpr std::uint32_t kSize = 4 * 4 * 3;
    constexpr std::uint32_t kPlane = kSize / 3;
    ImageData data;
    std::uint8_t* planes[3];
    for (int p = 0; p < 3; ++p) {
        planes[p] = AllocateImageBlock(kPlane);
        // The planes hold 10, 20 and 30, so a plane stored in the wrong place shows up in the
        // final loop.
        std::memset(planes[p], 10 * (p + 1), kPlane);
    }
    data.plane0 = planes[0];
    data.plane1 = planes[1];
    data.plane2 = planes[2];
    image_.SetImageInfo(4, 4, 24, 8, kSize, kFormatBgrPlanar);
    image_.SetImageData(std::move(data), kPlane);
    ASSERT_TRUE(sequence_.WriteFrame(&image_));
    // The image owns only plane0; the others go back here.
    FreeImageBlock(planes[1]);
    FreeImageBlock(planes[2]);

    // Two of the source planes are already freed, so the pixels can only come from the sequencer's
    // own copy.
    ASSERT_TRUE(sequence_.ReadFrame(&read_, 1));
    const ImageData& got = *read_.GetImageData();
    EXPECT_EQ(got.plane1, got.plane0 + kPlane);
    EXPECT_EQ(got.plane2, got.plane0 + 2 * kPlane);
    // With 16 bytes per plane, bytes 0 to 15 must be 10, 16 to 31 must be 20 and 32 to 47 must be
    // 30.
    for (std::uint32_t i = 0; i < kSize; ++i)
        ASSERT_EQ(got.plane0[i], 10 * (i / kPlane + 1)) << i;
}

TEST_F(SequencerRAMTest, ReadPlanesFollowTheFormat) {
    const struct {
        std::uint32_t format;
        std::uint32_t bitDepth;
        std::ptrdiff_t plane1;  // offsets from plane0, -1 for none
        std::ptrdiff_t plane2;
    } cases[] = {
        {kFormatYuv420Planar, 12, 64, 80},  // 96 bytes: U at 4/6, V at 5/6
        {kFormatBgrPlanar, 24, 64, 128},
        {kFormatMono, 8, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        // Starts over for each format, because a sequence refuses frames whose geometry differs
        // from its first one.
        ASSERT_TRUE(sequence_.Create());
        ASSERT_TRUE(image_.Allocate(8, 8, c.bitDepth, 8, c.format));
        ASSERT_TRUE(sequence_.WriteFrame(&image_));
        ASSERT_TRUE(sequence_.ReadFrame(&read_, 1));
        const ImageData& got = *read_.GetImageData();
        // The offsets follow from 8 x 8 = 64 bytes in the first plane. In the 12-bit format each
        // further plane has 16 bytes, hence 64 and 80; in the 24-bit one each has 64, hence 64 and
        // 128.
        EXPECT_EQ(c.plane1 < 0 ? nullptr : got.plane0 + c.plane1, got.plane1);
        EXPECT_EQ(c.plane2 < 0 ? nullptr : got.plane0 + c.plane2, got.plane2);
    }
}

TEST_F(SequencerRAMTest, ReadingGivesTheImageTheSequencesGeometry) {
    WriteFrames({1});
    // read_ arrives with another size, depth and format, all of which the read must replace.
    ASSERT_TRUE(read_.Allocate(64, 64, 16, 12, kFormatMonoLE));
    ASSERT_TRUE(sequence_.ReadFrame(&read_, 1));
    EXPECT_EQ(*read_.GetImageInfo(), *image_.GetImageInfo());
    // The buffer has room for the full 8192-byte stored frame, not just for the 64 image bytes.
    EXPECT_GE(read_.BufferCapacity(), 8192u);

    // The right geometry around a buffer too small for it gets a buffer that fits.
    CQuorinImage adopted;
    ImageData small;
    small.plane0 = AllocateImageBlock(16);
    *adopted.GetImageInfo() = *image_.GetImageInfo();
    // The image info already matches the sequence, so only a check of the capacity can reveal that
    // 16 bytes do not hold a 64-byte frame.
    adopted.SetImageData(std::move(small), 16);
    ASSERT_TRUE(sequence_.ReadFrame(&adopted, 1));
    EXPECT_GE(adopted.BufferCapacity(), 8192u);
    EXPECT_EQ(adopted.GetImageData()->plane0[63], 1);
    // A local image, which TearDown does not release.
    adopted.Release(true);
}

TEST_F(SequencerRAMTest, TruncateKeepsTheFramesBefore) {
    // Truncate(n) keeps frames 1 to n - 1. With 3, two of the five frames remain, the read index
    // drops from 5 to 2 and the write index becomes 3. With 1 the sequence is empty and both
    // indices are 1. The values 0 and 9 change nothing.
    const struct {
        std::uint32_t keepBelow;
        std::uint32_t count;
        std::uint32_t readIndex;
        std::uint32_t writeIndex;
    } cases[] = {{3, 2, 2, 3}, {1, 0, 1, 1}, {0, 5, 5, 6}, {9, 5, 5, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keepBelow);
        ASSERT_TRUE(sequence_.Create());
        WriteFrames({1, 2, 3, 4, 5});
        sequence_.SetReadIndex(5);
        sequence_.Truncate(c.keepBelow);
        EXPECT_EQ(sequence_.GetFrameCount(), c.count);
        EXPECT_EQ(sequence_.GetReadIndex(), c.readIndex);
        EXPECT_EQ(sequence_.GetWriteIndex(), c.writeIndex);
        // One block per remaining frame: the blocks of the removed frames went back to the heap.
        EXPECT_EQ(sequence_.Heap()->BlockCount(), c.count);
    }
}

TEST_F(SequencerRAMTest, SortByTimestampMovesFramesNotPixels) {
    // Pixels 1 to 5 get these stamps. In time order that is 10 (pixel 2), 10 (pixel 4), 20 (pixel
    // 5), 30 (pixel 3) and 50 (pixel 1).
    WriteFrames({50, 10, 30, 10, 20});
    sequence_.SetReferenceFrame(3);  // the frame stamped 30
    sequence_.SetLoopStart(4);
    const std::size_t blocks = sequence_.Heap()->BlockCount();
    ASSERT_TRUE(sequence_.SortByTimestamp());
    // Equal stamps keep their order.
    std::vector<int> pixels;
    for (std::uint32_t frame = 1; frame <= 5; ++frame)
        pixels.push_back(PixelOf(frame));
    EXPECT_THAT(pixels, ::testing::ElementsAre(2, 4, 5, 3, 1));
    // The reference follows its frame, which moved from index 3 to index 4.
    EXPECT_EQ(sequence_.GetReferenceFrame(), 4);
    // The loop start does not follow its frame but goes back to 1, as the stored order is now the
    // time order.
    EXPECT_EQ(sequence_.GetLoopStart(), 1u);
    EXPECT_EQ(sequence_.Heap()->BlockCount(), blocks);
}

TEST_F(SequencerRAMTest, HeapLimitGivesOutOfMemory) {
    WriteFrames({1});
    platform::PrivateHeap& heap = *sequence_.Heap();
    // One block is in use, so the limit allows three in all.
    heap.SetLimit(heap.BytesInUse() + 2 * 8192);

    // Frames 2 and 3 fit; writing at 6 needs frames 4 to 6 and gets none of them.
    WriteFrames({1, 2});
    sequence_.SetWriteIndex(6);
    FillImage(image_, 8, 8, 6);
    EXPECT_FALSE(sequence_.WriteFrame(&image_));
    EXPECT_EQ(sequence_.GetLastErrorCode(), kErrOutOfMemory);
    EXPECT_EQ(sequence_.GetFrameCount(), 3u);
    EXPECT_EQ(heap.BlockCount(), 3u);

    // Preallocation keeps the blocks it got.
    heap.SetLimit(heap.BytesInUse() + 2 * 8192);
    EXPECT_FALSE(sequence_.Preallocate(64, 5));
    EXPECT_EQ(sequence_.GetLastErrorCode(), kErrOutOfMemory);
    EXPECT_EQ(sequence_.GetPreallocatedCount(), 2u);
}

TEST_F(SequencerRAMTest, CloseFreesEverything) {
    WriteFrames({1, 2});
    // Leaves blocks in the pool as well, so that Close() has both frames and unused blocks to
    // free.
    ASSERT_TRUE(sequence_.Preallocate(64, 2));
    ASSERT_TRUE(sequence_.Close());
    EXPECT_EQ(sequence_.Heap(), nullptr);
    EXPECT_FALSE(sequence_.IsOpen());
    // A closed sequence has both indices at 0, a created one at 1.
    EXPECT_EQ(sequence_.GetReadIndex(), 0u);
    EXPECT_EQ(sequence_.GetWriteIndex(), 0u);
    EXPECT_EQ(sequence_.GetPreallocatedCount(), 0u);
    EXPECT_EQ(sequence_.GetImageSize(), 0u);
    FillImage(image_, 8, 8, 1);
    EXPECT_FALSE(sequence_.WriteFrame(&image_));
    // The same object can be used again after Close() once Create() has run.
    ASSERT_TRUE(sequence_.Create());
    EXPECT_TRUE(sequence_.WriteFrame(&image_));
}

// Recording, playback and a polling client at once (run under ThreadSanitizer too).
TEST_F(SequencerRAMTest, WritingWhilePlayingAndPolling) {
    // Playback starts on a sequence that already holds a frame.
    WriteFrames({0});
    sequence_.SetPlaybackRate(2000);
    ASSERT_TRUE(sequence_.Play());
    std::atomic<bool> done{false};
    std::thread poller([&] {
        while (!done) {
            std::int32_t seconds = 0;
            std::uint16_t milliseconds = 0;
            std::uint16_t microseconds = 0;
            // The result is ignored on purpose: the writer may truncate between the two calls, so
            // the index can be out of date by the time it is used.
            sequence_.GetFrameTimestamp(sequence_.GetReadIndex(), seconds, milliseconds,
                                        microseconds);
            std::this_thread::yield();
        }
    });
    CQuorinImage image;
    for (int frame = 2; frame <= 200; ++frame) {
        FillImage(image, 8, 8, static_cast<std::uint8_t>(frame), frame);
        ASSERT_TRUE(sequence_.WriteFrame(&image));
        // At 50, Truncate(40) cuts the 50 frames to 39 and later writes go on from index 40. The
        // sequence therefore ends with fewer than 200 frames, and the check at the end compares
        // the count with the write index instead of a fixed number.
        if (frame % 50 == 0) sequence_.Truncate(frame - 10);
    }
    done = true;
    // The poller uses the fixture's sequence, so it has to finish before the test returns.
    poller.join();
    // Neither the writes nor the truncation may have ended playback.
    EXPECT_TRUE(sequence_.IsPlaying());
    EXPECT_TRUE(sequence_.Stop());
    EXPECT_EQ(sequence_.GetFrameCount(), sequence_.GetWriteIndex() - 1);
    image.Release(true);
}

}  // namespace
}  // namespace seqlib
