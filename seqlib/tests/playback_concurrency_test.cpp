// Calls from the client's thread that meet a running playback thread (run under
// ThreadSanitizer too): the receiver of the notifications and the error reporting changed while
// frames are shown.
#include <gtest/gtest.h>

#include <thread>

#include "seqlib/tests/playback_support.h"

namespace playback_testing {
namespace {

constexpr std::size_t kEndless = 1'000'000;

// Counts the frames it is shown and checks the caller values that came with them.
class CountingClient final : public YSequencerCallbacks {
  public:
    explicit CountingClient(std::uintptr_t user) : user_(user) {}

    void OnNewFrame(YImage*, std::uintptr_t user1, std::uintptr_t user2) override {
        if (user1 != user_ || user2 != ~user_) mismatched_ = true;
        ++frames_;
    }

    std::size_t Frames() const { return frames_; }
    bool Mismatched() const { return mismatched_; }

  private:
    const std::uintptr_t user_;
    std::atomic<std::size_t> frames_{0};
    std::atomic<bool> mismatched_{false};
};

TEST_F(PlaybackTest, ReceiverReplacedWhilePlaying) {
    Prepare(MakeSequence(5), kEndless);
    CountingClient first(1);
    CountingClient second(2);
    sequence_->SetPlaybackClock(nullptr);
    sequence_->SetPlaybackRate(5000);
    sequence_->SetCallbacks(&first, 1, ~std::uintptr_t{1});
    ASSERT_TRUE(sequence_->Play());
    for (int round = 0; round < 400; ++round) {
        CountingClient& next = round % 2 == 0 ? second : first;
        const std::uintptr_t user = round % 2 == 0 ? 2 : 1;
        sequence_->SetCallbacks(&next, user, ~user);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_TRUE(sequence_->Stop());
    EXPECT_GT(first.Frames() + second.Frames(), 0u);
    // Each notification carries the caller values given with its receiver.
    EXPECT_FALSE(first.Mismatched());
    EXPECT_FALSE(second.Mismatched());
}

// The playback thread traces and records the codes of its reads while the owner switches the
// reporting on and off.
TEST_F(PlaybackTest, ReportingChangedWhilePlaying) {
    testing_support::DebugCapture log;
    Prepare(MakeSequence(5), kEndless);
    sequence_->SetPlaybackClock(nullptr);
    sequence_->SetPlaybackRate(5000);
    for (int round = 0; round < 200; ++round) {
        const bool on = round % 2 == 0;
        sequence_->SetErrorReporting(on, false, on);
        if (round % 20 == 0) {
            ASSERT_TRUE(round % 40 == 0 ? sequence_->Play() : sequence_->PlayByTimestamp());
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_TRUE(sequence_->Stop());
    EXPECT_FALSE(sequence_->IsPlaying());
}

}  // namespace
}  // namespace playback_testing
