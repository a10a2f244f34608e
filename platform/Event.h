// Win32-style events on a condition variable: auto-reset (one waiter is released and the event
// clears) or manual-reset (stays set until Reset).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace platform {

class Event;

// Waits until one of the events is set (WaitForMultipleObjects for "any"). When several are
// set, the lowest index wins, and only that event is taken: an auto-reset event among the
// others stays set. Empty when the timeout passed first.
std::optional<std::size_t> WaitAny(std::span<Event* const> events,
                                   std::chrono::milliseconds timeout);

class Event {
  public:
    enum class Reset { Auto, Manual };
    explicit Event(Reset mode, bool initiallySet = false)
        : manual_(mode == Reset::Manual), set_(initiallySet) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Clear();
    // Waits until the event is set; an auto-reset event is cleared by the wait that took it.
    void Wait();
    // False when the timeout passed without the event being set.
    bool WaitFor(std::chrono::milliseconds timeout);
    bool IsSet() const;

  private:
    friend std::optional<std::size_t> WaitAny(std::span<Event* const> events,
                                              std::chrono::milliseconds timeout);
    struct AnyWaiter;
    // Takes the event when it is set, as a wait would.
    bool TryTake();

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool manual_;
    bool set_;
    std::vector<AnyWaiter*> anyWaiters_;  // WaitAny calls to wake on Set
};

}  // namespace platform
