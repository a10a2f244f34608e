// Win32-style events on a condition variable: auto-reset (one waiter is released and the event
// clears) or manual-reset (stays set until Reset).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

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
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool manual_;
    bool set_;
};

}  // namespace platform
