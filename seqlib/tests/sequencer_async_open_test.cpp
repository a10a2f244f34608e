// The asynchronous disk sequencer's files as others see them: open and read back, append after
// reopening, the read-only refusal, the file cut back on Close, and the facade's option.
#include <gtest/gtest.h>

#include "seqlib/Sequence.h"
#include "seqlib/tests/sequencer_async_support.h"

namespace seqlib {
namespace {

using namespace async_test;

// Writes short recordings through the asynchronous sequencer and checks them by file length and by
// reading them back. Frame n carries the pixels and timestamp of seed n, so a frame number alone
// tells what it must hold. One helper leaves a closed file at path_, and the other checks frames
// through the YSequencer interface, so plain and asynchronous readers pass the same test. The file
// is measured or opened by another sequencer only after Close, which finishes the writes and cuts
// off unused space.
class AsyncSequencerFiles : public AsyncSequencerTest {
  protected:
    // A sequence of frames 1 .. count written through the asynchronous sequencer.
    void WriteSequence(std::uint32_t count, std::int32_t preallocated) {
        auto sequence = MakeSequencer(2);
        ASSERT_TRUE(sequence->Create(path_, 1, preallocated));
        for (std::uint32_t seed = 1; seed <= count; ++seed) {
            MakeFrame(seed);
            ASSERT_TRUE(sequence->WriteFrame(&image_));
        }
        ASSERT_TRUE(sequence->Close());
    }

    // Reads from the last frame down to 1, so a read cannot succeed merely by continuing where the
    // one before stopped.
    void ExpectFrames(YSequencer& sequence, std::uint32_t count) {
        ASSERT_EQ(sequence.GetFrameCount(), count);
        for (std::uint32_t frame = count; frame >= 1; --frame) {
            ASSERT_TRUE(sequence.ReadFrame(&read_, frame));
            EXPECT_TRUE(
                disk_test::HasPixels(read_.GetImageData()->plane0, kWidth * kHeight, frame));
            EXPECT_EQ(read_.GetImageData()->timestamp, disk_test::StampOf(frame));
            std::int32_t seconds = 0;
            std::uint16_t milliseconds = 0;
            std::uint16_t microseconds = 0;
            ASSERT_TRUE(sequence.GetFrameTimestamp(frame, seconds, milliseconds, microseconds));
            EXPECT_EQ(seconds, disk_test::StampOf(frame).seconds);
        }
    }
};

TEST_F(AsyncSequencerFiles, OpenReadsWhatWasWrittenAndAppendsBehindIt) {
    WriteSequence(5, 20);
    // The 20 preallocated frames do not show in the length: five strides of 311296 bytes follow
    // the header.
    EXPECT_EQ(disk_test::FileLength(path_), kLargeSectorSize + 5ull * Stride());
    {
        // The inner scope ends the plain reader before the same file is opened for writing.
        CQuorinSequencerDisk plain;
        bool readOnly = true;
        ASSERT_TRUE(plain.Open(path_, readOnly, 1));
        ExpectFrames(plain, 5);
    }
    auto sequence = MakeSequencer();
    bool readOnly = false;
    ASSERT_TRUE(sequence->Open(path_, readOnly, 1));
    EXPECT_FALSE(readOnly);
    ExpectFrames(*sequence, 5);
    // The write index is the 1-based number of the next frame, so five frames on disk give 6.
    EXPECT_EQ(sequence->GetWriteIndex(), 6u);
    MakeFrame(6);
    ASSERT_TRUE(sequence->WriteFrame(&image_));
    ASSERT_TRUE(sequence->Close());
    ASSERT_TRUE(sequence->Open(path_, readOnly, 0));
    ExpectFrames(*sequence, 6);
    EXPECT_EQ(sequence->Header().preallocatedFrames, 20);
}

TEST_F(AsyncSequencerFiles, OldFileWithSmallSectorsIsAppendedTo) {
    // Its frames lie at multiples of 512 bytes, which unbuffered writes do not take.
    SequenceHeader header = disk_test::RawHeader(kWidth, kHeight, 4, 3);
    // Leaves room for frame 4, since the writer stops one frame short of this count.
    header.preallocatedFrames = 10;
    disk_test::WriteRawFile(path_, header, 3);
    auto sequence = MakeSequencer();
    bool readOnly = false;
    ASSERT_TRUE(sequence->Open(path_, readOnly, 1));
    MakeFrame(4);
    ASSERT_TRUE(sequence->WriteFrame(&image_));
    ASSERT_TRUE(sequence->Close());
    // The plain sequencer reads old and appended frames alike, so frame 4 must follow the spacing
    // of the first three.
    CQuorinSequencerDisk plain;
    readOnly = true;
    ASSERT_TRUE(plain.Open(path_, readOnly, 0));
    ExpectFrames(plain, 4);
}

TEST_F(AsyncSequencerFiles, OpenRefusesReadOnlyAccessAndMissingFiles) {
    // A good file exists, so the first refusal can only come from the read-only request.
    WriteSequence(2, 10);
    auto sequence = MakeSequencer();
    bool readOnly = true;
    EXPECT_FALSE(sequence->Open(path_, readOnly, 1));
    EXPECT_EQ(sequence->GetLastErrorCode(), kErrCannotOpenFile);
    readOnly = false;
    EXPECT_FALSE(sequence->Open(L"", readOnly, 1));
    EXPECT_EQ(sequence->GetLastErrorCode(), kErrFileNotFound);
    EXPECT_FALSE(sequence->Open(dir_.File(L"missing.seq"), readOnly, 1));
    EXPECT_EQ(sequence->GetLastErrorCode(), kErrCannotOpenFile);
    EXPECT_FALSE(sequence->IsOpen());
}

TEST_F(AsyncSequencerFiles, CloseWithoutFramesLeavesOnlyTheHeader) {
    auto sequence = MakeSequencer();
    // No frame follows, so none of the 50 preallocated frames may remain in the file after Close.
    ASSERT_TRUE(sequence->Create(path_, 1, 50));
    EXPECT_TRUE(sequence->Close());
    EXPECT_EQ(disk_test::FileLength(path_), kLargeSectorSize);
}

TEST_F(AsyncSequencerFiles, TruncateWaitsForTheWritesAndKeepsTheFramesBefore) {
    auto sequence = MakeSequencer(4);
    ASSERT_TRUE(sequence->Create(path_, 1, 20));
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        MakeFrame(seed);
        ASSERT_TRUE(sequence->WriteFrame(&image_));
    }
    // The argument is the first frame dropped: 4 removes frames 4 to 6 and leaves three. With four
    // slots, some of those writes may still be in flight here.
    sequence->Truncate(4);
    EXPECT_EQ(sequence->GetFrameCount(), 3u);
    ASSERT_TRUE(sequence->Close());
    EXPECT_EQ(disk_test::FileLength(path_), kLargeSectorSize + 3ull * Stride());
    auto reopened = MakeSequencer();
    bool readOnly = false;
    ASSERT_TRUE(reopened->Open(path_, readOnly, 1));
    ExpectFrames(*reopened, 3);
}

TEST_F(AsyncSequencerFiles, FacadeUsesTheAsynchronousWriterWhenAskedWithACount) {
    struct Case {
        bool enable;
        std::int32_t count;
        bool async;
    };
    // The asynchronous writer needs both the flag and a nonzero count; the other two cases fall
    // back to the plain writer. Every case creates path_ anew over the file of the one before.
    for (const Case c : {Case{true, 3, true}, Case{true, 0, false}, Case{false, 3, false}}) {
        SCOPED_TRACE(testing::Message() << c.enable << " " << c.count);
        YSequence sequence;
        sequence.EnableAsyncDiskWriter(c.enable, c.count);
        ASSERT_TRUE(sequence.Create(path_.c_str(), kCompressionRaw, 0, 0, true));
        // The wrapper is made once, before the first case has filled image_, so the writes rely on
        // it following what MakeFrame puts there.
        YImage frame(&image_);
        for (std::uint32_t seed = 1; seed <= 2; ++seed) {
            MakeFrame(seed);
            ASSERT_TRUE(sequence.Write(frame));
        }
        // The asynchronous writer stops one frame short of its preallocated count.
        MakeFrame(3);
        // With a count of 3 the asynchronous writer takes two frames and refuses the third; the
        // plain writer takes all three.
        EXPECT_EQ(sequence.Write(frame), !c.async);
        EXPECT_EQ(sequence.GetLastErrorCode(), c.async ? kErrOutOfRange : kErrSuccess);
        EXPECT_TRUE(sequence.Close());
        ASSERT_TRUE(sequence.Open(path_.c_str()));
        EXPECT_EQ(sequence.GetFrameCount(), c.async ? 2u : 3u);
        EXPECT_TRUE(sequence.Close());
    }
}

}  // namespace
}  // namespace seqlib
