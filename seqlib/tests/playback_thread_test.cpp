// The life of the playback thread: starting and stopping from the caller's thread and from a
// callback, switching modes, Stop right after Play, Close and destruction while playing, and
// one check of the pacing in real time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "seqlib/tests/playback_support.h"

namespace playback_testing {
namespace {

// Frames arrive as fast as the stepped clock allows; waits for `frames` of them in real time.
bool WaitForFrames(const RecordingClient& client, std::size_t frames) {
    for (int i = 0; i < 2000 && client.FrameCount() < frames; ++i) {
        std::this_thread::sleep_for(5ms);
    }
    return client.FrameCount() >= frames;
}

constexpr std::size_t kEndless = 1'000'000;

class PlaybackThreadTest : public PlaybackTest {
  protected:
    // Plays five frames round and round (rate 1000 on the stepped clock) until the client has
    // seen `frames` of them.
    void StartEndless(bool byTimestamp, std::size_t frames) {
        Prepare(MakeSequence(5), kEndless);
        sequence_->SetPlaybackRate(1000);
        ASSERT_TRUE(byTimestamp ? sequence_->PlayByTimestamp() : sequence_->Play());
        EXPECT_TRUE(sequence_->IsPlaying());
        ASSERT_TRUE(WaitForFrames(*client_, frames));
    }
};

TEST_F(PlaybackTest, StartAndStopNeedFrames) {
    Prepare(MakeSequence(0), 1);
    EXPECT_FALSE(sequence_->Play());
    EXPECT_EQ(sequence_->GetLastErrorCode(), kErrNoSequenceOrInvalidImage);
    EXPECT_FALSE(sequence_->PlayByTimestamp());
    EXPECT_FALSE(sequence_->Stop());
    EXPECT_EQ(sequence_->GetLastErrorCode(), kErrNoSequenceOrInvalidImage);
    EXPECT_FALSE(sequence_->IsPlaying());
}

TEST_F(PlaybackTest, StopWhileStoppedReportsNothing) {
    testing_support::DebugCapture log;
    Prepare(MakeSequence(3), 1);
    EXPECT_TRUE(sequence_->Stop());
    EXPECT_EQ(sequence_->GetLastErrorCode(), kErrSuccess);
    EXPECT_EQ(client_->Order(), "");
    EXPECT_THAT(log.Lines(), ::testing::Contains(L"Quorin: Stop"));
}

TEST_F(PlaybackThreadTest, StopWaitsForTheEndOfTheThread) {
    ASSERT_NO_FATAL_FAILURE(StartEndless(false, 3));
    EXPECT_TRUE(sequence_->Stop());
    EXPECT_TRUE(client_->Stopped());
    EXPECT_FALSE(sequence_->IsPlaying());
    const std::string order = client_->Order();
    EXPECT_EQ(order.substr(order.size() - 7), "stopped");
}

TEST_F(PlaybackTest, StopFromACallbackEndsPlaybackAfterIt) {
    Prepare(MakeSequence(5), kEndless);
    sequence_->SetPlaybackRate(10);
    bool stopResult = false;
    client_->onFrame = [&](int frame, std::size_t) {
        if (frame == 2) {
            stopResult = sequence_->Stop();
        }
    };
    EXPECT_EQ(PlayToStop(false), "1 2 stopped");
    EXPECT_TRUE(stopResult);
    EXPECT_FALSE(sequence_->IsPlaying());
}

TEST_F(PlaybackTest, PlayAgainAfterACallbackStoppedPlayback) {
    Prepare(MakeSequence(5), 2);
    sequence_->SetPlaybackRate(10);
    EXPECT_EQ(PlayToStop(false), "1 2 stopped");
    // The next Play starts a new thread from the frame last shown (the old one is joined).
    client_ = std::make_unique<RecordingClient>(clock_, 2);
    sequence_->SetCallbacks(client_.get(), 0, 0);
    EXPECT_EQ(PlayToStop(false), "2 3 stopped");
}

TEST_F(PlaybackThreadTest, PlayInTheRunningModeKeepsTheThread) {
    ASSERT_NO_FATAL_FAILURE(StartEndless(false, 2));
    EXPECT_TRUE(sequence_->Play());
    EXPECT_FALSE(client_->Stopped());
    EXPECT_TRUE(sequence_->Stop());
    EXPECT_TRUE(client_->Stopped());
}

TEST_F(PlaybackThreadTest, PlayInTheOtherModeRestartsPlayback) {
    ASSERT_NO_FATAL_FAILURE(StartEndless(false, 2));
    ASSERT_TRUE(sequence_->PlayByTimestamp());
    EXPECT_TRUE(client_->Stopped());  // the fixed-rate thread ended first
    EXPECT_TRUE(sequence_->IsPlaying());
    EXPECT_FALSE(sequence_->IsFixedRatePlayback());
    EXPECT_TRUE(sequence_->Stop());
    const std::vector<Notification> notes = client_->Notifications();
    EXPECT_EQ(std::count_if(notes.begin(), notes.end(),
                            [](const Notification& n) { return n.what == "stopped"; }),
              2);
}

TEST_F(PlaybackTest, ACallbackCannotSwitchTheMode) {
    Prepare(MakeSequence(5), 2);
    sequence_->SetPlaybackRate(10);
    bool samePlay = false;
    bool otherPlay = true;
    client_->onFrame = [&](int, std::size_t) {
        samePlay = sequence_->Play();
        otherPlay = sequence_->PlayByTimestamp();
    };
    EXPECT_EQ(PlayToStop(false), "1 2 stopped");
    EXPECT_TRUE(samePlay);
    EXPECT_FALSE(otherPlay);
}

// The thread may not have started when Stop or the destructor runs: both still wait for it,
// so no callback comes after they return.
TEST(PlaybackLifetimeTest, StopOrDeleteRightAfterPlay) {
    testing_support::TempRegistry registry;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        auto client = std::make_unique<RecordingClient>(seqlib::RealTimePlaybackClock(), kEndless);
        auto sequence = MakeSequence(3);
        sequence->SetCallbacks(client.get(), 0, 0);
        sequence->SetPlaybackRate(1000);
        const bool byTimestamp = round % 2 == 1;
        ASSERT_TRUE(byTimestamp ? sequence->PlayByTimestamp() : sequence->Play());
        if (round % 4 < 2) {
            EXPECT_TRUE(sequence->Stop());
            EXPECT_TRUE(client->Stopped());
        }
        sequence.reset();
        EXPECT_TRUE(client->Stopped());
    }
}

TEST_F(PlaybackThreadTest, CloseStopsPlaybackFirst) {
    ASSERT_NO_FATAL_FAILURE(StartEndless(true, 2));
    EXPECT_TRUE(sequence_->Close());
    EXPECT_TRUE(client_->Stopped());
    EXPECT_FALSE(sequence_->IsPlaying());
    EXPECT_FALSE(sequence_->IsOpen());
}

TEST_F(PlaybackTest, StopDoesNotWaitForTheNextFrame) {
    for (const bool byTimestamp : {false, true}) {
        SCOPED_TRACE(byTimestamp);
        // Frames a minute apart, or half a frame a second: the run waits its longest wait (1 s),
        // on an event that Stop sets.
        Prepare(MakeSequence({0, 60000}), kEndless);
        sequence_->SetPlaybackClock(nullptr);
        sequence_->SetMaxTimestampGap(60000);
        sequence_->SetPlaybackRate(0.5);
        ASSERT_TRUE(byTimestamp ? sequence_->PlayByTimestamp() : sequence_->Play());
        std::this_thread::sleep_for(50ms);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(sequence_->Stop());
        EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
        EXPECT_EQ(client_->Order(), byTimestamp ? "1 stopped" : "stopped");
    }
}

// A client that throws from any notification, OnPlaybackStopped included, ends that playback;
// the program goes on and the sequencer can play again.
TEST_F(PlaybackTest, ThrowingClientEndsOnlyThePlayback) {
    struct ThrowingClient final : YSequencerCallbacks {
        void OnNewFrame(YImage*, std::uintptr_t, std::uintptr_t) override {
            ++frames;
            throw std::runtime_error("client failure");
        }
        void OnPlaybackStopped(std::uintptr_t, std::uintptr_t) override {
            ++stops;
            throw std::runtime_error("client failure");
        }
        std::atomic<int> frames{0};
        std::atomic<int> stops{0};
    } client;
    Prepare(MakeSequence(5), kEndless);
    sequence_->SetCallbacks(&client, 0, 0);
    sequence_->SetPlaybackRate(1000);
    for (const bool byTimestamp : {false, true}) {
        SCOPED_TRACE(byTimestamp);
        const int stopsBefore = client.stops;
        ASSERT_TRUE(byTimestamp ? sequence_->PlayByTimestamp() : sequence_->Play());
        for (int i = 0; i < 2000 && client.stops == stopsBefore; ++i) {
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_EQ(client.stops, stopsBefore + 1);
        EXPECT_FALSE(sequence_->IsPlaying());
        EXPECT_TRUE(sequence_->Stop());
    }
    EXPECT_EQ(client.frames, 2);
}

TEST(PlaybackRealTimeTest, FixedRateKeepsItsPace) {
    testing_support::TempRegistry registry;
    RecordingClient client(seqlib::RealTimePlaybackClock(), 21);
    auto sequence = MakeSequence(50);
    sequence->SetCallbacks(&client, 0, 0);
    sequence->SetPlaybackRate(50);
    ASSERT_TRUE(sequence->Play());
    ASSERT_TRUE(client.WaitStopped());
    ASSERT_TRUE(sequence->Stop());

    const std::vector<nanoseconds> times = client.FrameTimes();
    ASSERT_EQ(times.size(), 21u);
    std::vector<double> intervalsMs;
    for (std::size_t i = 1; i < times.size(); ++i) {
        intervalsMs.push_back(
            std::chrono::duration<double, std::milli>(times[i] - times[i - 1]).count());
    }
    std::sort(intervalsMs.begin(), intervalsMs.end());
    // Generous bounds: sanitizers and a loaded machine delay single frames.
    EXPECT_GT(intervalsMs[intervalsMs.size() / 2], 15.0);
    EXPECT_LT(intervalsMs[intervalsMs.size() / 2], 35.0);
    const double totalMs =
        std::chrono::duration<double, std::milli>(times.back() - times.front()).count();
    EXPECT_GT(totalMs, 350.0);
    EXPECT_LT(totalMs, 2500.0);
}

}  // namespace
}  // namespace playback_testing
