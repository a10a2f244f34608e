// Fixed-rate playback on a stepped clock: the order of frames and notifications for both
// directions, the loop ranges and the skip count, the pacing, rate 0, and skipping when the
// client is slow.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cwchar>
#include <limits>
#include <thread>

#include "platform/testing/CaseNames.h"
#include "seqlib/tests/playback_support.h"

namespace playback_testing {
namespace {

using testing_support::PrintTo;

struct OrderCase {
    const char* name;
    std::size_t frames;
    double rate;
    std::uint32_t startFrame;
    std::uint32_t rangeStart;
    std::uint32_t rangeEnd;
    std::int32_t skipCount;
    std::size_t stopAfterFrames;
    const char* expected;
};

const OrderCase kOrderCases[] = {
    {"ForwardGoesOnAtFrameOne", 5, 10, 1, 0, 0, 0, 7, "1 2 3 4 5 end 1 2 stopped"},
    {"BackwardGoesOnAtTheLastFrame", 5, -10, 3, 0, 0, 0, 5, "3 2 1 end 5 4 stopped"},
    {"SkipCountForward", 5, 10, 1, 0, 0, 1, 4, "1 3 5 end 1 stopped"},
    {"SkipCountBackwardPastFrameOne", 5, -10, 3, 0, 0, 1, 3, "3 1 end 5 stopped"},
    {"JumpsIntoTheRangeAndLoops", 10, 10, 1, 3, 5, 0, 5, "3 4 5 range 3 4 stopped"},
    {"RangeBackwardGoesOnAtItsEnd", 10, -10, 5, 3, 5, 0, 4, "5 4 3 range 5 stopped"},
    {"SingleFrameRange", 10, 10, 1, 4, 4, 0, 3, "4 range 4 range 4 stopped"},
    {"WrappingRangeFromItsLowPart", 10, 10, 1, 8, 2, 0, 6, "1 2 range 8 9 10 1 stopped"},
    // The first step of a run is judged from the frame the run started at: a run that starts
    // in start .. count plays on through the wrap.
    {"WrappingRangeFromItsHighPart", 10, 10, 9, 8, 2, 0, 5, "9 10 1 2 range 8 stopped"},
    {"WrappingRangeBackward", 10, -10, 2, 8, 2, 0, 6, "2 1 10 9 8 range 2 stopped"},
    {"WrappingRangeSkipPastItsEnd", 10, 10, 8, 8, 2, 2, 4, "8 1 range 8 1 stopped"},
};

class FixedRateOrderTest : public PlaybackTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(FixedRateOrderTest, FramesAndNotificationsComeInOrder) {
    const OrderCase& c = GetParam();
    Prepare(MakeSequence(c.frames), c.stopAfterFrames);
    sequence_->SetReadIndex(c.startFrame);
    sequence_->SetLoopRange(c.rangeStart, c.rangeEnd);
    sequence_->SetSkipCount(c.skipCount);
    sequence_->SetPlaybackRate(c.rate);
    EXPECT_EQ(PlayToStop(false), c.expected);
    EXPECT_FALSE(sequence_->IsPlaying());
    EXPECT_TRUE(sequence_->IsFixedRatePlayback());
}

INSTANTIATE_TEST_SUITE_P(Orders, FixedRateOrderTest, ::testing::ValuesIn(kOrderCases),
                         testing_support::CaseName());

TEST_F(PlaybackTest, LoopRangeIsClampedToTheFrames) {
    const struct {
        std::uint32_t start, end, wantStart, wantEnd;
    } cases[] = {{0, 0, 0, 0}, {0, 4, 1, 4}, {3, 0, 3, 1}, {7, 99, 7, 10}, {99, 2, 10, 2}};
    Prepare(MakeSequence(10), 1);
    for (const auto& c : cases) {
        sequence_->SetLoopRange(c.start, c.end);
        std::uint32_t start = 0;
        std::uint32_t end = 0;
        sequence_->GetLoopRange(start, end);
        EXPECT_EQ(start, c.wantStart) << c.start << ".." << c.end;
        EXPECT_EQ(end, c.wantEnd) << c.start << ".." << c.end;
    }
    // Without frames there is no range.
    Prepare(MakeSequence(0), 1);
    sequence_->SetLoopRange(2, 3);
    std::uint32_t start = 1;
    std::uint32_t end = 1;
    sequence_->GetLoopRange(start, end);
    EXPECT_EQ(start + end, 0u);
}

TEST_F(PlaybackTest, FixedRateFramesArePacedByTheRate) {
    Prepare(MakeSequence(5), 8);
    sequence_->SetPlaybackRate(10);
    PlayToStop(false);
    // One period between frames, also across the end of the sequence.
    EXPECT_THAT(FrameIntervalsMs(), ::testing::Each(100));
    EXPECT_EQ(client_->FrameTimes().front(), 100ms);
}

TEST_F(PlaybackTest, FramesAreHandedOverByExchangingTwoBuffers) {
    Prepare(MakeSequence(5), 6);
    PlayToStop(false);
    // The frame is read ahead into the back image; showing it swaps the buffers, no copy.
    const std::vector<const std::uint8_t*> buffers = client_->FrameBuffers();
    ASSERT_EQ(buffers.size(), 6u);
    EXPECT_NE(buffers[0], buffers[1]);
    for (std::size_t i = 2; i < buffers.size(); ++i)
        EXPECT_EQ(buffers[i], buffers[i - 2]) << i;
}

TEST_F(PlaybackTest, RateZeroShowsNothingUntilTheRateChanges) {
    Prepare(MakeSequence(5), 2);
    sequence_->SetPlaybackRate(0);
    clock_.RunAt(3s, [this] { sequence_->SetPlaybackRate(10); });
    PlayToStop(false);
    // Paused, the run holds frame 1; it goes on with frame 2 one period after the change.
    EXPECT_EQ(client_->Order(), "2 3 stopped");
    EXPECT_GE(client_->FrameTimes().front(), 3s);
    EXPECT_LE(client_->FrameTimes().front(), 3s + 200ms);
}

// Rates without a usable period: an infinite or huge rate plays as fast as the client takes
// the frames (skipping at most a sequence's length), a NaN rate pauses like rate 0; none
// keeps the thread from showing frames or from stopping.
TEST_F(PlaybackTest, ExtremeRatesKeepPlaybackResponsive) {
    const struct {
        double rate;
        const char* order;
    } cases[] = {
        {std::numeric_limits<double>::infinity(), "1 2 3 4 5 end 1 stopped"},
        {-std::numeric_limits<double>::infinity(), "1 end 5 4 3 2 1 stopped"},
        {1e300, "1 end 1 end 1 end 1 end 1 end 1 stopped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        Prepare(MakeSequence(5), 6);
        sequence_->SetPlaybackRate(c.rate);
        // The client takes 1 ms per frame: it is always behind.
        client_->onFrame = [this](int, std::size_t) { clock_.Advance(1ms); };
        EXPECT_EQ(PlayToStop(false), c.order);
    }

    Prepare(MakeSequence(5), 1);
    sequence_->SetPlaybackRate(std::numeric_limits<double>::quiet_NaN());
    ASSERT_TRUE(sequence_->Play());
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(sequence_->Stop());
    EXPECT_EQ(client_->Order(), "stopped");
}

// A rate so small that the wait for the next frame does not fit 64 bits waits the longest
// wait each time (no busy loop of zero-length waits).
TEST_F(PlaybackTest, TinyRateWaitsTheLongestWait) {
    class WaitRecordingClock final : public seqlib::PlaybackClock {
      public:
        nanoseconds Now() override { return nanoseconds(now_.load()); }
        bool WaitForEvent(platform::Event& event, std::chrono::milliseconds timeout) override {
            {
                std::lock_guard lock(mutex_);
                timeouts_.push_back(timeout);
            }
            now_ += nanoseconds(timeout).count();
            return event.WaitFor(0ms);
        }
        std::vector<std::chrono::milliseconds> Timeouts() {
            std::lock_guard lock(mutex_);
            return timeouts_;
        }

      private:
        std::atomic<std::int64_t> now_{0};
        std::mutex mutex_;
        std::vector<std::chrono::milliseconds> timeouts_;
    } clock;
    Prepare(MakeSequence(5), 1);
    sequence_->SetPlaybackClock(&clock);
    sequence_->SetPlaybackRate(1e-300);
    ASSERT_TRUE(sequence_->Play());
    for (int i = 0; i < 2000 && clock.Timeouts().size() < 5; ++i) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(sequence_->Stop());
    const std::vector<std::chrono::milliseconds> timeouts = clock.Timeouts();
    ASSERT_GE(timeouts.size(), 5u);
    EXPECT_THAT(timeouts, ::testing::Each(1000ms));
    EXPECT_EQ(client_->Order(), "stopped");
}

TEST_F(PlaybackTest, RateChangeTakesEffectAtTheNextFrame) {
    Prepare(MakeSequence(10), 5);
    sequence_->SetPlaybackRate(10);
    client_->onFrame = [this](int frame, std::size_t) {
        if (frame == 3) {
            sequence_->SetPlaybackRate(-20);
        }
    };
    EXPECT_EQ(PlayToStop(false), "1 2 3 2 1 stopped");
    EXPECT_THAT(FrameIntervalsMs(), ::testing::ElementsAre(100, 100, 50, 50));
}

TEST_F(PlaybackTest, SlowClientMakesPlaybackSkipFrames) {
    testing_support::DebugCapture log;
    Prepare(MakeSequence(200), 24);
    sequence_->SetPlaybackRate(10);
    // Each frame costs the client 250 ms, two and a half periods.
    client_->onFrame = [this](int, std::size_t) { clock_.Advance(250ms); };
    PlayToStop(false);

    // The client's first 250 ms fall before the first step is measured; from then on each step
    // advances by 1 + the whole periods lost.
    const std::vector<int> frames = client_->FrameNumbers();
    ASSERT_EQ(frames.size(), 24u);
    EXPECT_EQ(frames[1], 2);
    int skippedFrames = 0;
    for (std::size_t i = 2; i < frames.size(); ++i) {
        const int step = frames[i] - frames[i - 1];
        EXPECT_TRUE(step == 2 || step == 3) << "step " << step << " after frame " << frames[i - 1];
        skippedFrames += step - 1;
    }
    // 1.5 periods lost per frame.
    EXPECT_NEAR(skippedFrames, 1.5 * (frames.size() - 2), 2.0);

    int logged = 0;
    int reports = 0;
    for (const std::wstring& line : log.Lines()) {
        int count = 0;
        if (std::swscanf(line.c_str(), L"Quorin: Playback skipped %d frames.", &count) == 1) {
            logged += count;
            ++reports;
        }
    }
    // About once a second over the 6 s played; the last second may not be reported yet.
    EXPECT_GE(reports, 4);
    EXPECT_LE(reports, 6);
    EXPECT_LE(logged, skippedFrames);
    EXPECT_GE(logged, skippedFrames - 6);
}

}  // namespace
}  // namespace playback_testing
