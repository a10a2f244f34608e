// The asynchronous disk sequencer's writing: frames copied before WriteFrame returns, the slot
// pool running dry under a slow disk, a failed write ending the recording, the preallocation
// and its limit, and the refused writes with their codes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "seqlib/tests/sequencer_async_support.h"

namespace seqlib {
namespace {

using namespace async_test;
using namespace std::chrono_literals;

// Tests what WriteFrame promises while the disk is slow, failing or full. WriteFrame copies the
// image into a slot and returns, the write runs in the background, and its outcome shows only in a
// later call or in Close. WriteGate holds those writes back, counts them or fails one, while the
// slot count given to MakeSequencer decides when WriteFrame itself has to wait. A held gate must
// be opened before Close, because Close waits for the writes. File contents are checked after
// that, straight from the bytes or through a plain reader.
TEST_F(AsyncSequencerTest, OneReusedImageGivesEveryFrameOnDisk) {
    auto sequence = MakeSequencer(4);
    {
        // The disk takes nothing until four frames were handed over from the same buffer.
        WriteGate gate;
        ASSERT_TRUE(sequence->Create(path_, 1, 20));
        // Four frames fill the four slots exactly. A fifth would wait for a slot that only this
        // thread can free by opening the gate.
        for (std::uint32_t seed = 1; seed <= 4; ++seed) {
            MakeFrame(seed);
            ASSERT_TRUE(sequence->WriteFrame(&image_));
        }
        gate.Open();
        for (std::uint32_t seed = 5; seed <= 10; ++seed) {
            MakeFrame(seed);
            ASSERT_TRUE(sequence->WriteFrame(&image_));
        }
        EXPECT_TRUE(sequence->Close());
        // Close has waited for the writes, so the count is final here.
        EXPECT_EQ(gate.Writes(), 10);
    }
    const std::vector<std::uint8_t> file = disk_test::ReadBytes(path_);
    EXPECT_EQ(file.size(), kLargeSectorSize + 10ull * Stride());
    // Had a slot kept a pointer to image_ instead of a copy, frames 1 to 3 would show the pixels
    // of a later seed.
    for (std::uint32_t frame = 1; frame <= 10; ++frame)
        ExpectFrameOnDisk(file, frame, frame);
    const SequenceHeader header = SequenceHeader::Decode(file);
    // The header counts the ten frames written and names 11 as the next one, but keeps the
    // preallocated count of 20 although the file was cut back.
    EXPECT_EQ(header.allocatedFrames, 10u);
    EXPECT_EQ(header.preallocatedFrames, 20);
    EXPECT_EQ(header.savedWriteIndex, 11);
}

TEST_F(AsyncSequencerTest, FullPoolMakesTheWriterWaitWithoutBlockingReads) {
    WriteGate gate;
    auto sequence = MakeSequencer(2);
    ASSERT_TRUE(sequence->Create(path_, 1, 20));
    for (std::uint32_t seed = 1; seed <= 2; ++seed) {
        MakeFrame(seed);
        ASSERT_TRUE(sequence->WriteFrame(&image_));
    }
    MakeFrame(3);
    // Runs on a second thread because both slots are taken and the call cannot return until the
    // gate opens. image_ must stay untouched until then.
    auto third = std::async(std::launch::async, [&] { return sequence->WriteFrame(&image_); });
    EXPECT_EQ(third.wait_for(150ms), std::future_status::timeout);
    // Both frames are in flight: none is readable yet, and the read does not wait.
    EXPECT_FALSE(sequence->ReadFrame(&read_, 1));
    // A frame in flight is normally replaced by the one before it; with nothing on disk there is
    // none to give, so the read fails.
    EXPECT_EQ(sequence->GetLastErrorCode(), kErrInvalidIndex);
    gate.Open();
    // Joins the writing thread first, so Close does not overlap with WriteFrame.
    EXPECT_TRUE(third.get());
    EXPECT_TRUE(sequence->Close());
    const std::vector<std::uint8_t> file = disk_test::ReadBytes(path_);
    for (std::uint32_t frame = 1; frame <= 3; ++frame)
        ExpectFrameOnDisk(file, frame, frame);
}

TEST_F(AsyncSequencerTest, FrameInFlightReadsAsTheFrameBeforeIt) {
    WriteGate gate;
    // Opened at once so that frames 1 and 2 reach the disk; the gate is closed again only for
    // frame 3.
    gate.Open();
    auto sequence = MakeSequencer(4);
    ASSERT_TRUE(sequence->Create(path_, 1, 20));
    for (std::uint32_t seed = 1; seed <= 2; ++seed) {
        MakeFrame(seed);
        ASSERT_TRUE(sequence->WriteFrame(&image_));
    }
    // Wait until frame 2 is on disk.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // Success alone proves nothing, since a read of frame 2 still in flight succeeds with frame 1.
    // Only the timestamp tells that frame 2 itself has arrived.
    while (!(sequence->ReadFrame(&read_, 2) &&
             read_.GetImageData()->timestamp == disk_test::StampOf(2))) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(1ms);
    }
    gate.Hold();
    MakeFrame(3);
    ASSERT_TRUE(sequence->WriteFrame(&image_));
    // The count includes the frame in flight: three handed over, two on disk.
    EXPECT_EQ(sequence->GetFrameCount(), 3u);
    ASSERT_TRUE(sequence->ReadFrame(&read_, 3));
    EXPECT_EQ(read_.GetImageData()->timestamp, disk_test::StampOf(2));
    gate.Open();
    EXPECT_TRUE(sequence->Close());
}

// Frame 2 fails after WriteFrame took it: the first call to see it reports 48, and so does
// every call after it; the file ends with frame 1, which is all its header counts.
TEST_F(AsyncSequencerTest, FailedWriteEndsTheRecordingAndEveryLaterCallReportsIt) {
    struct Case {
        const char* name;
        std::uint32_t slots;
        // Runs the call that must report the failure first; returns its error code.
        std::function<std::int32_t(CQuorinSequencerDiskAsync&, CQuorinImage&)> report;
    };
    const Case cases[] = {
        // One slot: the next write waits for the failed one, so it sees its outcome.
        {"WriteFrame", 1,
         [](CQuorinSequencerDiskAsync& s, CQuorinImage& image) {
             EXPECT_FALSE(s.WriteFrame(&image));
             return s.GetLastErrorCode();
         }},
        {"Flush", 2,
         [](CQuorinSequencerDiskAsync& s, CQuorinImage&) {
             // The failure arrives in the background at an unknown moment, so Flush is repeated
             // until its code appears. After five seconds the loop gives up and the caller's
             // comparison fails.
             const auto deadline = std::chrono::steady_clock::now() + 5s;
             while (s.GetLastErrorCode() != kErrImageNotWritten &&
                    std::chrono::steady_clock::now() < deadline) {
                 std::this_thread::sleep_for(1ms);
                 s.Flush();
             }
             return s.GetLastErrorCode();
         }},
        {"Close", 2,
         [](CQuorinSequencerDiskAsync& s, CQuorinImage&) {
             // Close waits for frame 2, so a single call is enough to see the failure.
             EXPECT_FALSE(s.Close());
             return s.GetLastErrorCode();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The gate fails the write that starts one stride behind the header, which is where
            // frame 2 lies.
            WriteGate gate(2, Stride());
            gate.Open();
            auto sequence = MakeSequencer(c.slots);
            ASSERT_TRUE(sequence->Create(path_, 1, 20));
            for (std::uint32_t seed = 1; seed <= 2; ++seed) {
                MakeFrame(seed);
                // Frame 2 is accepted too, as its failure is not known yet. With one slot this
                // call merely waits for frame 1, which succeeds.
                ASSERT_TRUE(sequence->WriteFrame(&image_));
            }
            MakeFrame(3);
            EXPECT_EQ(c.report(*sequence, image_), kErrImageNotWritten);
            // The Close case has already closed the sequence. A nonzero count marks the cases
            // where it is still open and the later calls can be tried.
            if (sequence->GetFrameCount() != 0) {
                // The failed frame is taken out of the count again, which drops from 2 to 1.
                EXPECT_EQ(sequence->GetFrameCount(), 1u);
                EXPECT_FALSE(sequence->WriteFrame(&image_));
                EXPECT_EQ(sequence->GetLastErrorCode(), kErrImageNotWritten);
                sequence->Flush();
                EXPECT_EQ(sequence->GetLastErrorCode(), kErrImageNotWritten);
                // Close reports the failure but still does its work: the file checked below is cut
                // to one frame and its header agrees.
                EXPECT_FALSE(sequence->Close());
                EXPECT_EQ(sequence->GetLastErrorCode(), kErrImageNotWritten);
            }
            // The two are frame 1 and the failed frame 2; frame 3 is refused before it reaches the
            // disk.
            EXPECT_EQ(gate.Writes(), 2) << "nothing is written behind the failed frame";
        }
        const std::vector<std::uint8_t> file = disk_test::ReadBytes(path_);
        EXPECT_EQ(file.size(), kLargeSectorSize + Stride());
        EXPECT_EQ(SequenceHeader::Decode(file).allocatedFrames, 1u);
        ExpectFrameOnDisk(file, 1, 1);
    }
}

// The first write reserves the space of the preallocated frames without lengthening the file;
// closing gives back what was not written.
TEST_F(AsyncSequencerTest, WritesStopOneFrameShortOfThePreallocatedCount) {
    auto sequence = MakeSequencer();
    // A count of 5 lets frames 1 to 4 in and refuses the fifth.
    ASSERT_TRUE(sequence->Create(path_, 1, 5));
    MakeFrame(1);
    ASSERT_TRUE(sequence->WriteFrame(&image_));
    EXPECT_GE(disk_test::AllocatedBytes(path_), 5ull * Stride());
    // An upper bound rather than an exact length, because frame 1 may still be in flight.
    EXPECT_LE(disk_test::FileLength(path_), kLargeSectorSize + Stride());
    for (std::uint32_t seed = 2; seed <= 4; ++seed) {
        MakeFrame(seed);
        ASSERT_TRUE(sequence->WriteFrame(&image_));
    }
    MakeFrame(5);
    EXPECT_FALSE(sequence->WriteFrame(&image_));
    EXPECT_EQ(sequence->GetLastErrorCode(), kErrOutOfRange);
    EXPECT_EQ(sequence->GetFrameCount(), 4u);
    // The refused write does not move the index, which still names frame 5 as the next.
    EXPECT_EQ(sequence->GetWriteIndex(), 5u);
    EXPECT_TRUE(sequence->Close());
    EXPECT_EQ(disk_test::FileLength(path_), kLargeSectorSize + 4ull * Stride());
    // Less than the header and five frames means that the reserved space is really given back, not
    // just hidden behind a shorter length.
    EXPECT_LT(disk_test::AllocatedBytes(path_), kLargeSectorSize + 5ull * Stride());
}

TEST_F(AsyncSequencerTest, FirstWriteLogsThatTheValidLengthCannotBeSet) {
    // On Windows, SetFileValidData needs this privilege. Here it cannot be enabled, which leads to
    // the message expected below.
    EXPECT_FALSE(CQuorinSequencerDiskAsync::EnablePrivilege(L"SeManageVolumePrivilege", true));
    // Has to exist before the first write, since that is when the message is logged.
    testing_support::DebugCapture capture;
    auto sequence = MakeSequencer();
    ASSERT_TRUE(sequence->Create(path_, 1, 10));
    MakeFrame(1);
    ASSERT_TRUE(sequence->WriteFrame(&image_));
    EXPECT_TRUE(sequence->Close());
    EXPECT_NE(capture.Joined().find(L"*****Cannot use SetFileValidData to set frame******"),
              std::wstring::npos);
    // The message is only a notice: the frame is still written in full.
    ExpectFrameOnDisk(disk_test::ReadBytes(path_), 1, 1);
}

TEST_F(AsyncSequencerTest, RefusedWritesRecordTheirCodeAndWriteNothing) {
    auto sequence = MakeSequencer();
    EXPECT_FALSE(sequence->WriteFrame(&image_));  // nothing created
    EXPECT_EQ(sequence->GetLastErrorCode(), kErrNoSequenceOrInvalidImage);
    ASSERT_TRUE(sequence->Create(path_, 1, 10));
    EXPECT_FALSE(sequence->WriteFrame(nullptr));
    EXPECT_EQ(sequence->GetLastErrorCode(), kErrNoSequenceOrInvalidImage);

    CQuorinImage parted;
    // Refused for its format. It must not fix the sequence's dimensions either, as the 640 x 480
    // frame below is still accepted as the first.
    disk_test::MakeFrame(parted, 64, 64, 8, kPartedJpegFormat, 1);
    EXPECT_FALSE(sequence->WriteFrame(&parted));
    EXPECT_EQ(sequence->GetLastErrorCode(), kErrFormatNotSupportedBySequence);
    parted.Release(true);

    MakeFrame(1);
    ASSERT_TRUE(sequence->WriteFrame(&image_));
    CQuorinImage other;
    // Frame 1 has set the format to 640 x 480, so an image of half the height no longer fits.
    disk_test::MakeFrame(other, kWidth, kHeight / 2, 8, kFormatMono, 2);
    EXPECT_FALSE(sequence->WriteFrame(&other));
    EXPECT_EQ(sequence->GetLastErrorCode(), kErrIncompatibleImageFormat);
    // The fixture releases only image_ and read_, so a test releases its own images.
    other.Release(true);
    EXPECT_EQ(sequence->GetFrameCount(), 1u);
    EXPECT_TRUE(sequence->Close());
    EXPECT_EQ(disk_test::FileLength(path_), kLargeSectorSize + Stride());
}

TEST_F(AsyncSequencerTest, PlanarSequenceTakesOnlyItsFirstFrame) {
    auto sequence = MakeSequencer();
    ASSERT_TRUE(sequence->Create(path_, 1, 10));
    CQuorinImage planar;
    disk_test::MakeFrame(planar, 64, 64, 24, kFormatBgrPlanar, 1);
    EXPECT_TRUE(sequence->WriteFrame(&planar));
    // The very same image is refused the second time, so the cause is its planar format and not a
    // difference from the first frame.
    EXPECT_FALSE(sequence->WriteFrame(&planar));
    EXPECT_EQ(sequence->GetLastErrorCode(), kErrFormatNotSupportedBySequence);
    EXPECT_EQ(sequence->GetFrameCount(), 1u);
    EXPECT_TRUE(sequence->Close());
    CQuorinSequencerDisk reader;
    bool readOnly = true;
    ASSERT_TRUE(reader.Open(path_, readOnly, 0));
    ASSERT_TRUE(reader.ReadFrame(&read_, 1));
    // The three planes lie in one block behind plane0: 64 x 64 x 3 is 12288 bytes.
    EXPECT_TRUE(disk_test::HasPixels(read_.GetImageData()->plane0, 64 * 64 * 3, 1));
    planar.Release(true);
}

TEST_F(AsyncSequencerTest, ReadsRacingTheWriterSeeWholeFrames) {
    constexpr std::uint32_t kFrames = 60;
    auto sequence = MakeSequencer(3);
    // One more than is written, because the writer stops one frame short: 61 lets 60 in.
    ASSERT_TRUE(sequence->Create(path_, 1, kFrames + 1));
    std::atomic<bool> written{false};
    auto reader = std::async(std::launch::async, [&] {
        CQuorinImage seen;
        while (!written) {
            // The newest frame on disk, whatever the writer is doing meanwhile.
            if (!sequence->ReadFrame(&seen, kFrames)) continue;
            // The stamp's seconds are 1000 plus the seed, so 1017 means the pixels must be those
            // of seed 17. A frame mixed from two writes would not match its own stamp.
            const std::int32_t seed = seen.GetImageData()->timestamp.seconds - 1000;
            EXPECT_TRUE(seed >= 1 &&
                        disk_test::HasPixels(seen.GetImageData()->plane0, kWidth * kHeight,
                                             static_cast<std::uint32_t>(seed)));
        }
        seen.Release(true);
    });
    // A failed ASSERT below leaves the test early, and the future from std::async waits for its
    // thread when destroyed. Declared after the reader, this object is destroyed before it and
    // ends the loop, so that wait can finish.
    struct EndReader {
        std::atomic<bool>& written;
        ~EndReader() { written = true; }
    } endReader{written};
    for (std::uint32_t seed = 1; seed <= kFrames; ++seed) {
        MakeFrame(seed);
        ASSERT_TRUE(sequence->WriteFrame(&image_));
    }
    // Must come before get(), which would otherwise wait for a loop that nothing ends.
    written = true;
    reader.get();
    EXPECT_TRUE(sequence->Close());
}

}  // namespace
}  // namespace seqlib
