// The sequence facade: the create and open dispatch by compression code, the settings applied
// to every sequencer made, the loop-start rule of Write, the deletion of empty sequences on
// Close, the values without a sequence, the header-flag helpers, and Close against the
// playback calls that skip the facade's lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/TestSupport.h"
#include "seqlib/Sequence.h"
#include "seqlib/tests/sequencer_disk_support.h"

namespace seqlib {
namespace {

using namespace disk_test;

// Counts the notifications for the tests below. The counters are atomic because the stop notice
// belongs to playback, which has its own thread. lastUser1 is a plain integer: it is read right
// after Write returns, so the test relies on the written notice having come by then.
class CountingCallbacks : public YSequencerCallbacks {
  public:
    void OnFrameWritten(std::uintptr_t user1, std::uintptr_t) override {
        ++written;
        lastUser1 = user1;
    }
    void OnPlaybackStopped(std::uintptr_t, std::uintptr_t) override { ++stopped; }
    std::atomic<int> written{0};
    std::atomic<int> stopped{0};
    std::uintptr_t lastUser1 = 0;
};

class SequenceFacadeTest : public ::testing::Test {
  protected:
    // Runs before the members are destroyed, so frame_ is still whole when it gives up the image
    // that MakeFrame last put there.
    ~SequenceFacadeTest() override { frame_.Release(true); }

    // Writes `count` mono frames of 32 x 16 (seeds 1 .. count) through the facade.
    void WriteFrames(YSequence& sequence, std::uint32_t count) {
        // The seed equals the frame number in a new sequence, which lets a reader check frame n
        // against seed n. ASSERT_TRUE requires a void function and ends just this helper on a
        // failed write, not the calling test.
        for (std::uint32_t seed = 1; seed <= count; ++seed) {
            MakeFrame(frame_, 32, 16, 8, kFormatMono, seed);
            YImage image(&frame_);
            ASSERT_TRUE(sequence.Write(image));
        }
    }
    // A closed raw sequence file of `count` frames at `path`.
    void MakeSequenceFile(const std::wstring& path, std::uint32_t count) {
        YSequence sequence;
        ASSERT_TRUE(sequence.Create(path.c_str(), kCompressionRaw, 0, 0, false));
        WriteFrames(sequence, count);
        // Closed explicitly rather than by the destructor, so that a failing Close shows up as a
        // test failure.
        ASSERT_TRUE(sequence.Close());
    }
    // A valid raw header that names another compression code.
    void MakeFileOfCode(const std::wstring& path, std::int32_t code) {
        SequenceHeader header = RawHeader(32, 16, 5, 1);
        // The rest of the header stays valid, so Open gets past its header check and refuses the
        // file for its code alone.
        header.compression = code;
        WriteRawFile(path, header, 1);
    }

    testing_support::TempRegistry registry_;
    testing_support::TempDir dir_;
    // Built from dir_, so it must stay declared after it.
    std::wstring path_ = dir_.File(L"facade.seq");
    CQuorinImage frame_;
};

TEST_F(SequenceFacadeTest, CreateDispatchesByCompressionCode) {
    YSequence sequence;
    ASSERT_TRUE(sequence.Create(path_.c_str(), kCompressionRaw, 0, 0, true));
    EXPECT_TRUE(sequence.IsOpen());
    EXPECT_FALSE(sequence.IsInMemory());
    EXPECT_EQ(sequence.GetCompressionType(), kCompressionRaw);
    // A null path asks for a sequence in memory. Create may be called on an open sequence: the one
    // on disk is replaced.
    ASSERT_TRUE(sequence.Create(nullptr, kCompressionRaw, 0, 0, false));
    EXPECT_TRUE(sequence.IsInMemory());

    // Codes without a class fail without recording anything, on disk and in memory; the
    // sequence that was open is closed first.
    for (std::int32_t code : {-1, 9, 10, 16, 20, 23, 1000}) {
        SCOPED_TRACE(code);
        // Opened anew in each round, so that IsOpen being false afterwards shows that the failed
        // Create closed it.
        ASSERT_TRUE(sequence.Create(nullptr, kCompressionRaw, 0, 0, false));
        // Code 9 is the one tried in memory; the others are given a file path.
        EXPECT_FALSE(sequence.Create(code == 9 ? nullptr : path_.c_str(), code, 0, 0, false));
        EXPECT_FALSE(sequence.IsOpen());
        EXPECT_EQ(sequence.GetLastErrorCode(), 0);
    }
}

TEST_F(SequenceFacadeTest, FailedCreateKeepsTheSequencersCodeUntilTheNextClose) {
    YSequence sequence;
    // The folder itself cannot be created as a file.
    const std::wstring folder = dir_.File(L"");
    EXPECT_FALSE(sequence.Create(folder.c_str(), kCompressionRaw, 0, 0, true));
    EXPECT_FALSE(sequence.IsOpen());
    // The sequencer that failed is gone, yet its error code can still be read from the facade.
    EXPECT_EQ(sequence.GetLastErrorCode(), kErrInvalidWriteHandle);
    // No sequencer class exists for code 16, so there is no new code to record and the one from
    // the failure above stays.
    EXPECT_FALSE(sequence.Create(path_.c_str(), 16, 0, 0, true));
    EXPECT_EQ(sequence.GetLastErrorCode(), kErrInvalidWriteHandle);  // nothing recorded
    ASSERT_TRUE(sequence.Create(nullptr, kCompressionRaw, 0, 0, false));
    // Closing the sequence that was made successfully clears the old code. A second Close finds
    // nothing open and answers false.
    EXPECT_TRUE(sequence.Close());
    EXPECT_EQ(sequence.GetLastErrorCode(), 0);
    EXPECT_FALSE(sequence.Close());
}

TEST_F(SequenceFacadeTest, OpenReportsEachFailureInTheLogAndKeepsOrDropsTheSequence) {
    MakeSequenceFile(path_, 2);
    const std::wstring invalid = dir_.File(L"invalid.seq");
    // The file exists and can be read, but 1024 zero bytes are not a valid header, which sets this
    // failure apart from the missing file.
    WriteBytes(invalid, std::vector<std::uint8_t>(1024, 0));
    const std::wstring missing = dir_.File(L"missing.seq");
    const std::wstring broken = dir_.File(L"broken.seq");
    SequenceHeader header = RawHeader(32, 16, 5, 1);
    // Written with the good header first; the patch below then changes just trueImageSize, so the
    // file passes the header check and fails later, in the sequencer.
    WriteRawFile(broken, header, 1);
    header.trueImageSize = 100;  // not a whole sector: the raw class refuses it
    PatchHeader(broken, header);

    YSequence sequence;
    ASSERT_TRUE(sequence.Open(path_.c_str()));
    testing_support::DebugCapture capture;
    EXPECT_FALSE(sequence.Open(invalid.c_str()));
    EXPECT_NE(capture.Joined().find(L"Invalid sequence header " + invalid + L"\n"),
              std::wstring::npos);
    EXPECT_FALSE(sequence.Open(missing.c_str()));
    EXPECT_NE(capture.Joined().find(L"Could not open " + missing + L"\n"), std::wstring::npos);
    // Neither reached the open sequence.
    EXPECT_TRUE(sequence.IsOpen());
    EXPECT_EQ(sequence.GetFrameCount(), 2u);

    // These headers are valid, so Open goes further than with the two files above: the open
    // sequence is already closed when the code turns out to have no class.
    for (std::int32_t code : {10, 16, 20, 99, -3}) {
        SCOPED_TRACE(code);
        const std::wstring other = dir_.File(L"code.seq");
        MakeFileOfCode(other, code);
        // The failed Open of the round before closed the sequence, so a good one is needed again
        // to show that this round closes it too.
        ASSERT_TRUE(sequence.Open(path_.c_str()));
        // The file name is the same in each round, so a message left from the round before would
        // satisfy the search below. Clearing has to come just before the failing Open.
        capture.Clear();
        EXPECT_FALSE(sequence.Open(other.c_str()));
        EXPECT_NE(capture.Joined().find(L"Unsupported sequence format " + other + L"\n"),
                  std::wstring::npos);
        EXPECT_FALSE(sequence.IsOpen());
    }

    capture.Clear();
    EXPECT_FALSE(sequence.Open(broken.c_str()));
    // The sequencer's error reaches the log as text. Unlike a failed Create, a failed Open leaves
    // the facade's own code at 0.
    EXPECT_NE(capture.Joined().find(L"Failed to open " + broken +
                                    L". Error: No sequence to write to or invalid image\n"),
              std::wstring::npos);
    EXPECT_FALSE(sequence.IsOpen());
    EXPECT_EQ(sequence.GetLastErrorCode(), 0);  // open failures are not recorded
}

TEST_F(SequenceFacadeTest, EverySequencerMadeStartsWithTheCommonSettings) {
    MakeSequenceFile(path_, 3);
    CountingCallbacks callbacks;
    YSequence sequence;
    // The answer is false because no sequencer took the callbacks, but the facade keeps them for
    // the ones it makes later. With a sequence open, the last call of this test answers true.
    EXPECT_FALSE(sequence.SetCallbacks(&callbacks, 42, 0));  // stored, no sequencer yet
    // Checks the common settings and then changes each of them, so that the next sequencer would
    // fail the check if it took over values from the one before.
    const auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(sequence.GetPlaybackRate(), 30.0);
        // Preset to 9, so that reading 0 shows that GetLoopRange wrote both values.
        std::uint32_t start = 9;
        std::uint32_t end = 9;
        sequence.GetLoopRange(start, end);
        EXPECT_EQ(start, 0u);
        EXPECT_EQ(end, 0u);
        EXPECT_EQ(sequence.GetSkipCount(), 0);
        sequence.SetPlaybackRate(10.0);
        sequence.SetLoopRange(1, 2);
        sequence.SetSkipCount(3);
    };
    ASSERT_TRUE(sequence.Create(nullptr, kCompressionRaw, 0, 0, false));
    check("create");
    ASSERT_TRUE(sequence.Create(nullptr, kCompressionRaw, 0, 0, false));
    check("second create");
    WriteFrames(sequence, 1);
    // The callbacks were handed over before any sequencer existed, so one notice with user value
    // 42 shows that they were passed on to the second one made.
    EXPECT_EQ(callbacks.written, 1);
    EXPECT_EQ(callbacks.lastUser1, 42u);
    ASSERT_TRUE(sequence.Open(path_.c_str()));
    check("open");
    EXPECT_TRUE(sequence.SetCallbacks(nullptr, 0, 0));
}

// The loop start moves to the frame after the one overwritten and wraps to 1 past the last. With
// ten frames, writing at 5 gives 6 and writing at 10 gives 1. Index 11 appends a frame, so the
// loop start keeps its 3.
struct LoopStartCase {
    std::uint32_t writeIndex;
    std::uint32_t loopStart;  // after the write; 3 is the value before
};

TEST_F(SequenceFacadeTest, WritingOverAnExistingFrameMovesTheLoopStart) {
    for (const LoopStartCase& c :
         {LoopStartCase{5, 6}, LoopStartCase{10, 1}, LoopStartCase{11, 3}, LoopStartCase{1, 2}}) {
        SCOPED_TRACE(c.writeIndex);
        YSequence sequence;
        ASSERT_TRUE(sequence.Create(nullptr, kCompressionRaw, 0, 0, false));
        WriteFrames(sequence, 10);
        // Set after the ten frames are written, so just the one write below can move it.
        sequence.SetLoopStart(3);
        sequence.SetWriteIndex(c.writeIndex);
        MakeFrame(frame_, 32, 16, 8, kFormatMono, 50);
        YImage image(&frame_);
        ASSERT_TRUE(sequence.Write(image));
        EXPECT_EQ(sequence.GetLoopStart(), c.loopStart);
    }
}

TEST_F(SequenceFacadeTest, CloseDeletesOnlyAnEmptySequenceItCreated) {
    {
        YSequence sequence;
        ASSERT_TRUE(sequence.Create(path_.c_str(), kCompressionRaw, 0, 0, true));
        // The test fills both index names itself, so that Close has something to delete at each of
        // them although no frame was written.
        WriteBytes(path_ + L".idx", {1, 2, 3});
        WriteBytes(path_ + L":index", {4, 5, 6});
        EXPECT_TRUE(sequence.Close());
        EXPECT_FALSE(Exists(path_));
        EXPECT_FALSE(Exists(path_ + L".idx"));
        EXPECT_FALSE(Exists(path_ + L":index"));
    }
    {
        YSequence sequence;  // the destructor closes too
        ASSERT_TRUE(sequence.Create(path_.c_str(), kCompressionRaw, 0, 0, true));
    }
    EXPECT_FALSE(Exists(path_));

    // A file without frames that was only opened always stays.
    MakeSequenceFile(path_, 1);
    {
        YSequence sequence;
        ASSERT_TRUE(sequence.Open(path_.c_str()));
        // Truncating at frame 1 removes that frame too, which leaves a file with no frames.
        sequence.Truncate(1);
        ASSERT_EQ(sequence.GetFrameCount(), 0u);
        // The sequence is empty now, as in the blocks above, but it was opened and not created, so
        // Close must leave the file. The openers below need it.
        EXPECT_TRUE(sequence.Close());
    }
    WriteBytes(path_ + L".idx", {1});
    using Opener = bool (*)(YSequence&, const std::wstring&);
    // Each way of opening must count as opened, not created. Lambdas without captures convert to
    // the plain function pointer, so one loop serves them.
    const std::pair<const char*, Opener> openers[] = {
        {"Open", [](YSequence& s, const std::wstring& p) { return s.Open(p.c_str()); }},
        {"OpenEx",
         [](YSequence& s, const std::wstring& p) {
             bool readOnly = true;
             return s.OpenEx(p.c_str(), readOnly);
         }},
        {"OpenBuffered",
         [](YSequence& s, const std::wstring& p) { return s.OpenBuffered(p.c_str()); }},
        {"CheckSequenceFile",
         [](YSequence& s, const std::wstring& p) { return s.CheckSequenceFile(p.c_str()); }},
    };
    // The rounds share one file: if one opener's Close deleted it, the checks at the end of that
    // round would fail and so would the next open.
    for (const auto& [name, open] : openers) {
        SCOPED_TRACE(name);
        YSequence sequence;
        ASSERT_TRUE(open(sequence, path_));
        EXPECT_EQ(sequence.GetFrameCount(), 0u);
        sequence.Close();
        EXPECT_TRUE(Exists(path_));
        EXPECT_TRUE(Exists(path_ + L".idx"));
    }
}

TEST_F(SequenceFacadeTest, DiskSequenceRoundTripThroughTheFacade) {
    {
        YSequence sequence;
        ASSERT_TRUE(sequence.Create(path_.c_str(), kCompressionRaw, 0, 0, true));
        WriteFrames(sequence, 3);
        EXPECT_TRUE(sequence.Close());
    }
    YSequence sequence;
    ASSERT_TRUE(sequence.Open(path_.c_str()));
    EXPECT_EQ(sequence.GetFrameCount(), 3u);
    EXPECT_EQ(sequence.GetWidth(), 32u);
    EXPECT_EQ(sequence.GetImageFormat(), static_cast<std::uint32_t>(kFormatMono));
    CQuorinImage read;
    YImage image(&read);
    ASSERT_TRUE(sequence.ReadFrame(image, 2));
    // Frame 2 was made with seed 2, so matching pixels show both the content and the right
    // position.
    EXPECT_TRUE(HasPixels(read.GetImageData()->plane0, read.GetImageInfo()->imageSize, 2));
    FrameTimestamp stamp;
    // Frame 3 is asked for although frame 2 was read last: the stamp goes by the index given, not
    // by the read position.
    ASSERT_TRUE(
        sequence.GetFrameTimestamp(3, stamp.seconds, stamp.milliseconds, stamp.microseconds));
    EXPECT_EQ(stamp, StampOf(3));
    // A local image, which the fixture's destructor does not reach, so it is released here.
    read.Release(true);
}

TEST_F(SequenceFacadeTest, WithoutASequenceTheForwardersAnswerTheirDefaults) {
    YSequence sequence;
    EXPECT_FALSE(sequence.IsOpen());
    // The user values answer -1 without a sequence, while the counts, indexes and rates answer 0.
    EXPECT_EQ(sequence.GetUserValue2(), -1);
    EXPECT_EQ(sequence.GetUserValue3(), -1);
    EXPECT_EQ(sequence.GetFrameRate(), 0.0);
    EXPECT_EQ(sequence.GetReadIndex(), 0u);
    EXPECT_EQ(sequence.GetFrameCount(), 0u);
    EXPECT_EQ(sequence.GetPlaybackRate(), 0.0);
    EXPECT_FALSE(sequence.Play());
    EXPECT_FALSE(sequence.Stop());
    EXPECT_FALSE(sequence.IsPlaying());
    EXPECT_FALSE(sequence.SetDecodeOnRead(true));
    std::int32_t pattern = 5;
    EXPECT_FALSE(sequence.GetBayerPattern(pattern));
    CQuorinImage read;
    YImage image(&read);
    EXPECT_FALSE(sequence.ReadFrame(image, 1));
    EXPECT_FALSE(sequence.Write(image));
    EXPECT_EQ(sequence.GetHeaderMode(), 0);
    sequence.SetHeaderMode(2);  // nothing to set

    // Not each answer is zero or false without a sequence: the encoder settings are accepted and
    // both index options read as true, while choosing a GPU device is refused.
    EXPECT_TRUE(sequence.SetVideoEncoderSettings(1000, 10));
    EXPECT_FALSE(sequence.SetGpuDevice(2, 0));
    EXPECT_EQ(sequence.GetBixorMode(), 1);
    EXPECT_TRUE(sequence.GetUseIndexFile());
    EXPECT_TRUE(sequence.GetAllowIndexRebuild());
}

TEST_F(SequenceFacadeTest, HeaderFlagHelpersSetOneModeAtATime) {
    YSequence sequence;
    ASSERT_TRUE(sequence.Create(nullptr, kCompressionRaw, 0, 0, false));
    // Starts with an unrelated flag beside mode 4, so the exact comparisons below show that
    // changing the mode drops the old mode bit and keeps the other flag.
    sequence.SetFlags(kFlagEventMarkers | kFlagHeaderMode4);
    EXPECT_TRUE(sequence.HasEventMarkers());
    EXPECT_EQ(sequence.GetHeaderMode(), 4);
    sequence.SetHeaderMode(2);
    EXPECT_EQ(sequence.GetFlags(), kFlagEventMarkers | kFlagHeaderMode2);
    EXPECT_EQ(sequence.GetHeaderMode(), 2);
    // Neither 5 nor 0 is taken as a mode: both calls leave mode 2 in place, so 0 does not clear
    // it.
    sequence.SetHeaderMode(5);
    sequence.SetHeaderMode(0);
    EXPECT_EQ(sequence.GetHeaderMode(), 2);
    sequence.SetHeaderMode(1);
    EXPECT_EQ(sequence.GetFlags(), kFlagEventMarkers | kFlagHeaderMode1);
    // Flag 7 is independent of the mode and of flag 2. Setting and clearing it must bring back
    // exactly the flags from before.
    sequence.SetHeaderFlag7(true);
    EXPECT_TRUE(sequence.HasHeaderFlag7());
    EXPECT_FALSE(sequence.HasHeaderFlag2());
    sequence.SetHeaderFlag7(false);
    EXPECT_EQ(sequence.GetFlags(), kFlagEventMarkers | kFlagHeaderMode1);
}

TEST_F(SequenceFacadeTest, FlagsSetAfterTheLastFrameReachTheFile) {
    {
        YSequence sequence;
        ASSERT_TRUE(sequence.Create(path_.c_str(), kCompressionRaw, 0, 0, false));
        WriteFrames(sequence, 2);
        char16_t description[kDescriptionUnits] = u"flags follow";
        ASSERT_TRUE(sequence.SetDescription(description));
        // Changed after the frames and the description, so Close is the one call left that can
        // bring the flags into the file. The old flags are kept by the OR.
        sequence.SetFlags(sequence.GetFlags() | kFlagEventMarkers);
        ASSERT_TRUE(sequence.Close());
    }
    YSequence sequence;
    ASSERT_TRUE(sequence.Open(path_.c_str()));
    EXPECT_TRUE(sequence.HasEventMarkers());
}

TEST_F(SequenceFacadeTest, CloseStopsPlaybackFirst) {
    // Declared before the sequence and so destroyed after it: the sequence's destructor also
    // closes, and a stop notice must still find a living client.
    CountingCallbacks callbacks;
    YSequence sequence;
    sequence.SetCallbacks(&callbacks, 0, 0);
    ASSERT_TRUE(sequence.Create(nullptr, kCompressionRaw, 0, 0, false));
    WriteFrames(sequence, 3);
    ASSERT_TRUE(sequence.Play());
    EXPECT_TRUE(sequence.IsPlaying());
    EXPECT_TRUE(sequence.Close());
    // Read without waiting: Close returns after the playback thread has delivered its stop notice.
    EXPECT_EQ(callbacks.stopped, 1);
    EXPECT_FALSE(sequence.IsPlaying());
}

// A client that asks the facade something from its new-frame callback (the playback thread)
// while another thread closes the sequence: Close must not hold the facade's lock while it waits
// for that thread.
TEST_F(SequenceFacadeTest, CloseWhileACallbackAsksTheFacadeReturns) {
    class AskingCallbacks : public YSequencerCallbacks {
      public:
        explicit AskingCallbacks(YSequence& sequence) : sequence_(sequence) {}
        void OnNewFrame(YImage*, std::uintptr_t, std::uintptr_t) override {
            // The count itself is not used; the call is there to enter the facade from the
            // playback thread.
            sequence_.GetFrameCount();
            ++frames;
        }
        std::atomic<int> frames{0};

      private:
        YSequence& sequence_;
    };
    YSequence sequence;
    AskingCallbacks callbacks(sequence);
    sequence.SetCallbacks(&callbacks, 0, 0);
    ASSERT_TRUE(sequence.Create(nullptr, kCompressionRaw, 0, 0, false));
    WriteFrames(sequence, 3);
    // A high rate and a loop over the three frames keep the callbacks coming, so that Close is
    // likely to meet one.
    sequence.SetPlaybackRate(1000.0);
    sequence.SetLoopRange(1, 3);
    ASSERT_TRUE(sequence.Play());
    // After two frames the playback thread is known to run and to have asked the facade at least
    // once.
    while (callbacks.frames < 2)
        std::this_thread::yield();
    // Close runs on a thread of its own so that the test can put a limit on the wait. If Close
    // held the lock while waiting for the playback thread, and that thread waited for the lock in
    // GetFrameCount, neither could go on.
    auto closing = std::async(std::launch::async, [&] { return sequence.Close(); });
    ASSERT_EQ(closing.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_TRUE(closing.get());
    EXPECT_FALSE(sequence.IsPlaying());
}

TEST_F(SequenceFacadeTest, PlaybackCallsFromAnotherThreadNeverMeetADeletedSequencer) {
    YSequence sequence;
    std::atomic<bool> done{false};
    // The results are ignored because they depend on the moment: there may be no sequencer, one
    // without frames, or one ready to play. What counts is that each call meets either a living
    // sequencer or none.
    std::thread player([&] {
        while (!done) {
            sequence.Play();
            sequence.IsPlaying();
            sequence.IsFixedRatePlayback();
            sequence.Stop();
        }
    });
    // Each round makes and deletes a sequencer while the player keeps calling. The two frames give
    // Play something to start on, so Close can also meet running playback.
    for (int round = 0; round < 40; ++round) {
        ASSERT_TRUE(sequence.Create(nullptr, kCompressionRaw, 0, 0, false));
        WriteFrames(sequence, 2);
        sequence.Close();
    }
    // Has to come before the join, since the player's loop ends on nothing else.
    done = true;
    player.join();
}

}  // namespace
}  // namespace seqlib
