// Timestamp-paced playback on a stepped clock: pacing by the recorded times, the cut of long
// gaps, time running backward, loop ranges, seeks and the lag report.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/testing/CaseNames.h"
#include "seqlib/tests/playback_support.h"

namespace playback_testing {
namespace {

using testing_support::PrintTo;

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// The expected intervals lie between neighbouring frames, so intervalsMs holds one entry fewer
// than timestampsMs: the stamps 0, 40, 80, 200 give 40, 40, 120.
struct PacingCase {
    const char* name;
    std::vector<std::int64_t> timestampsMs;
    std::vector<std::int64_t> intervalsMs;
};

const PacingCase kPacingCases[] = {
    {"RecordedIntervals", {0, 40, 80, 200}, {40, 40, 120}},
    // A 60 s gap is shown as the 5 s maximum, and the frame after it at once.
    {"LongGapIsCut", {0, 40, 60040, 60080, 60120}, {40, 5000, 0, 40}},
    // A frame stamped before the reference (the first frame) starts a new reference there and
    // is shown at once.
    {"TimeRunningBackward", {1000, 2000, 500, 540}, {1000, 0, 40}},
};

class TimestampPacingTest : public PlaybackTest,
                            public ::testing::WithParamInterface<PacingCase> {};

TEST_P(TimestampPacingTest, FramesFollowTheirTimestamps) {
    const PacingCase& c = GetParam();
    // The client's frame limit equals the number of stamps, so the run ends on the last frame,
    // before a wrap could add another interval.
    Prepare(MakeSequence(c.timestampsMs), c.timestampsMs.size());
    PlayToStop(true);
    EXPECT_FALSE(sequence_->IsFixedRatePlayback());
    EXPECT_EQ(client_->FrameTimes().front(), 0ms);  // the first frame at once
    EXPECT_THAT(FrameIntervalsMs(), ElementsAreArray(c.intervalsMs));
}

INSTANTIATE_TEST_SUITE_P(Pacing, TimestampPacingTest, ::testing::ValuesIn(kPacingCases),
                         testing_support::CaseName());

// Five frames from a sequence of three force one wrap: the end is reported after frame 3, and
// frame 1 follows it.
TEST_F(PlaybackTest, TimestampPlaybackGoesOnAtFrameOneAfterTheEnd) {
    Prepare(MakeSequence(3), 5);
    EXPECT_EQ(PlayToStop(true), "1 2 3 end 1 2 stopped");
}

// A range whose start lies above its end runs over the last frame: 8, 9, 10, then 1, 2. Passing
// from 10 to 1 is not reported as an end; the range notice comes after frame 2, before 8 is shown
// again.
TEST_F(PlaybackTest, TimestampPlaybackLoopsThroughAWrappingRange) {
    Prepare(MakeSequence(10), 6);
    // Playback begins inside the range here, so this case checks the wrap alone.
    sequence_->SetReadIndex(8);
    sequence_->SetLoopRange(8, 2);
    EXPECT_EQ(PlayToStop(true), "8 9 10 1 2 range 8 stopped");
}

// The read position is left at the start of the sequence, outside 5 to 6, so the first frame shown
// must already be 5, with no notice before it.
TEST_F(PlaybackTest, TimestampPlaybackJumpsIntoTheRange) {
    Prepare(MakeSequence(10), 4);
    sequence_->SetLoopRange(5, 6);
    EXPECT_EQ(PlayToStop(true), "5 6 range 5 6 stopped");
}

// The 10000 ms gap is cut to the 250 ms set here. Frame 3, stamped 40 ms after frame 2, then
// follows without a wait.
TEST_F(PlaybackTest, MaxTimestampGapIsTheLongestWait) {
    Prepare(MakeSequence({0, 10000, 10040}), 3);
    sequence_->SetMaxTimestampGap(250);
    PlayToStop(true);
    EXPECT_THAT(FrameIntervalsMs(), ElementsAre(250, 0));
}

TEST_F(PlaybackTest, SeekToFrameGoesOnAtThatFrame) {
    Prepare(MakeSequence(10), 4);
    // The seek is asked for from within the callback of frame 2, while the run is under way. It
    // takes effect after the callback, so frame 7 comes next instead of 3.
    client_->onFrame = [this](int frame, std::size_t) {
        if (frame == 2) {
            EXPECT_TRUE(sequence_->SeekToFrame(7));
        }
    };
    EXPECT_EQ(PlayToStop(true), "1 2 7 8 stopped");
    // The new run starts its clock at frame 7.
    EXPECT_THAT(FrameIntervalsMs(), ElementsAre(40, 0, 40));
}

TEST_F(PlaybackTest, SeekToTimeShiftsThePlaybackClock) {
    const struct {
        std::int32_t seconds;
        std::int16_t milliseconds;
        // Seconds and signed milliseconds add up to one shift, which is added to the recorded 100
        // ms between frames 2 and 3: 1 s and -900 ms make 100, so the wait is 200 ms.
        std::int64_t thirdFrameAfterSecondMs;
    } cases[] = {{0, 500, 600}, {0, -50, 50}, {1, -900, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.milliseconds);
        Prepare(MakeSequence({0, 100, 200}), 3);
        client_->onFrame = [&](int frame, std::size_t) {
            if (frame == 2) {
                EXPECT_TRUE(sequence_->SeekToTime(c.seconds, c.milliseconds));
            }
        };
        PlayToStop(true);
        EXPECT_THAT(FrameIntervalsMs(), ElementsAre(100, c.thirdFrameAfterSecondMs));
    }
}

TEST_F(PlaybackTest, SeeksNeedTimestampPlayback) {
    Prepare(MakeSequence(10), 2);
    EXPECT_FALSE(sequence_->SeekToFrame(3));  // not playing
    EXPECT_EQ(sequence_->GetLastErrorCode(), kErrWrongMode);
    // Both results start as true, so the checks for false below also fail if the callback never
    // ran.
    bool seekToFrame = true;
    bool seekToTime = true;
    std::int32_t code = 0;
    client_->onFrame = [&](int, std::size_t) {
        seekToFrame = sequence_->SeekToFrame(3);
        // Read before SeekToTime is called, so the code belongs to SeekToFrame.
        code = sequence_->GetLastErrorCode();
        seekToTime = sequence_->SeekToTime(1, 0);
    };
    sequence_->SetPlaybackRate(10);
    EXPECT_EQ(PlayToStop(false), "1 2 stopped");  // nothing was queued
    EXPECT_FALSE(seekToFrame);
    EXPECT_FALSE(seekToTime);
    EXPECT_EQ(code, kErrWrongMode);
}

TEST_F(PlaybackTest, SlowClientIsReportedAsLagging) {
    testing_support::DebugCapture log;
    Prepare(MakeSequence(100), 20);
    // Each callback uses 150 ms of the stepped clock while the frames are stamped 40 ms apart, so
    // playback falls about 110 ms further behind with each frame.
    client_->onFrame = [this](int, std::size_t) { clock_.Advance(150ms); };
    PlayToStop(true);
    EXPECT_TRUE(sequence_->IsPlaybackLagging());
    EXPECT_THAT(log.Joined(), HasSubstr(L"Quorin: Playback is lagging behind by "));
}

TEST_F(PlaybackTest, PunctualPlaybackIsNotLagging) {
    testing_support::DebugCapture log;
    // The counterpart of the slow client: no callback takes up clock time, and 60 frames must pass
    // without a report.
    Prepare(MakeSequence(100), 60);
    PlayToStop(true);
    EXPECT_FALSE(sequence_->IsPlaybackLagging());
    EXPECT_THAT(log.Joined(), ::testing::Not(HasSubstr(L"lagging")));
}

}  // namespace
}  // namespace playback_testing
