// The time source and the waits of the playback threads. Sequencers use the real-time clock
// unless another one is installed (tests install a clock that they step themselves, so that the
// order of frames and callbacks does not depend on the machine's load).
#pragma once

#include <chrono>

namespace platform {
class Event;
}

namespace seqlib {

class PlaybackClock {
  public:
    virtual ~PlaybackClock() = default;

    // A monotonic time; only differences between two readings mean something.
    virtual std::chrono::nanoseconds Now() = 0;
    // Waits until `event` is set (an auto-reset event is cleared by the wait) or `timeout` has
    // passed; true when the event was set.
    virtual bool WaitForEvent(platform::Event& event, std::chrono::milliseconds timeout) = 0;
};

// The steady clock of the machine, with real waits. Shared by all sequencers.
PlaybackClock& RealTimePlaybackClock();

}  // namespace seqlib
