/*
 * Backs PlaybackClock with the platform's monotonic clock and event waits through one stateless
 * object, built once on the first call even when several threads make it together.
 */
#include "seqlib/PlaybackClock.h"

#include "platform/Clock.h"
#include "platform/Event.h"

namespace seqlib {
namespace {

class RealTimeClock final : public PlaybackClock {
  public:
    std::chrono::nanoseconds Now() override {
        return platform::MonotonicClock::now().time_since_epoch();
    }
    bool WaitForEvent(platform::Event& event, std::chrono::milliseconds timeout) override {
        return event.WaitFor(timeout);
    }
};

}  // namespace

PlaybackClock& RealTimePlaybackClock() {
    static RealTimeClock clock;
    return clock;
}

}  // namespace seqlib
