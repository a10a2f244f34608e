// Fixtures of the playback tests: a clock that only moves when playback sleeps or waits (so the
// order and the timing of frames do not depend on the machine), a client that records every
// notification, and memory sequences whose frame N carries N in its first pixel.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Event.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/PlaybackClock.h"
#include "seqlib/SequencerRAM.h"

namespace playback_testing {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

// Time passes only through WaitForEvent (and Advance, for a client that "works"); a wait of 0 ms
// still moves the clock a little, as real time would.
class SteppedClock final : public seqlib::PlaybackClock {
  public:
    static constexpr nanoseconds kLeastStep = 100us;

    nanoseconds Now() override { return nanoseconds(now_.load()); }
    bool WaitForEvent(platform::Event& event, std::chrono::milliseconds timeout) override {
        if (event.WaitFor(0ms)) return true;
        Advance(std::max<nanoseconds>(timeout, kLeastStep));
        return false;
    }

    void Advance(nanoseconds duration) {
        now_ += duration.count();
        std::function<void()> action;
        {
            std::lock_guard lock(mutex_);
            if (action_ && Now() >= actionAt_) action = std::exchange(action_, nullptr);
        }
        if (action) action();
    }
    // Runs `action` (once, on the thread that moves the clock) when the clock reaches `at`.
    void RunAt(nanoseconds at, std::function<void()> action) {
        std::lock_guard lock(mutex_);
        actionAt_ = at;
        action_ = std::move(action);
    }

  private:
    std::atomic<std::int64_t> now_{0};
    std::mutex mutex_;
    nanoseconds actionAt_{0};
    std::function<void()> action_;
};

struct Notification {
    std::string what;  // a frame number, "end", "range" or "stopped"
    nanoseconds at;    // clock time
};

// Records every notification; clears the playing flag after `stopAfterFrames` frames.
class RecordingClient final : public YSequencerCallbacks {
  public:
    RecordingClient(seqlib::PlaybackClock& clock, std::size_t stopAfterFrames)
        : clock_(clock), stopAfterFrames_(stopAfterFrames) {}

    void OnNewFrame(YImage* frame, std::uintptr_t, std::uintptr_t) override {
        const std::uint8_t number = frame->GetData() != nullptr ? frame->GetData()[0] : 0;
        {
            std::lock_guard lock(mutex_);
            buffers_.push_back(frame->GetData());
        }
        const std::size_t shown = Record(std::to_string(number));
        if (onFrame) onFrame(number, shown);
    }
    void OnAfterFrame(bool* playing, std::uintptr_t, std::uintptr_t) override {
        if (FrameCount() >= stopAfterFrames_) *playing = false;
    }
    void OnEndOfSequence(bool*, std::uintptr_t, std::uintptr_t) override { Record("end"); }
    void OnEndOfLoopRange(bool*, std::uintptr_t, std::uintptr_t) override { Record("range"); }
    void OnPlaybackStopped(std::uintptr_t, std::uintptr_t) override {
        Record("stopped");
        stopped_.Set();
    }

    // Waits (in real time) for OnPlaybackStopped.
    bool WaitStopped(std::chrono::milliseconds timeout = 20s) { return stopped_.WaitFor(timeout); }
    bool Stopped() const { return stopped_.IsSet(); }

    // The notifications as "1 2 end 1 stopped".
    std::string Order() const;
    std::vector<Notification> Notifications() const;
    // The clock times of the frames shown.
    std::vector<nanoseconds> FrameTimes() const;
    std::vector<int> FrameNumbers() const;
    std::size_t FrameCount() const;
    // The pixel buffer of each frame shown.
    std::vector<const std::uint8_t*> FrameBuffers() const {
        std::lock_guard lock(mutex_);
        return buffers_;
    }

    // Called on the playback thread after each frame (frame number, frames shown so far).
    std::function<void(int frame, std::size_t shown)> onFrame;

  private:
    std::size_t Record(std::string what);

    seqlib::PlaybackClock& clock_;
    std::size_t stopAfterFrames_;
    mutable std::mutex mutex_;
    std::vector<Notification> notifications_;
    std::vector<const std::uint8_t*> buffers_;
    std::size_t frames_ = 0;
    platform::Event stopped_{platform::Event::Reset::Manual};
};

// A created memory sequence of 8x8 mono frames; frame N has N in its first pixel and the
// timestamp `timestampsMs[N - 1]` milliseconds after 1000 s.
std::unique_ptr<CQuorinSequencerRAM> MakeSequence(const std::vector<std::int64_t>& timestampsMs);
// `count` frames 40 ms apart.
std::unique_ptr<CQuorinSequencerRAM> MakeSequence(std::size_t count);

// A memory sequence played with a stepped clock and a recording client.
class PlaybackTest : public ::testing::Test {
  protected:
    // Installs a sequence, the clock and a client that stops after `stopAfterFrames` frames.
    void Prepare(std::unique_ptr<CQuorinSequencerRAM> sequence, std::size_t stopAfterFrames);
    // Starts playback, waits until the client stopped it and joins the thread.
    std::string PlayToStop(bool byTimestamp);
    // The intervals between the frames shown, in whole milliseconds (rounded).
    std::vector<std::int64_t> FrameIntervalsMs() const;

    testing_support::TempRegistry registry_;
    SteppedClock clock_;
    std::unique_ptr<RecordingClient> client_;
    std::unique_ptr<CQuorinSequencerRAM> sequence_;  // goes first: its thread calls the client
};

}  // namespace playback_testing
