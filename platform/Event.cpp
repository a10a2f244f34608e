#include "platform/Event.h"

#include <algorithm>

namespace platform {

// The notification goes out under the lock: a waiter that takes the event may destroy it as
// soon as it returns, so Set must be done with it by then.
void Event::Set() {
    std::lock_guard lock(mutex_);
    set_ = true;
    // An auto-reset event releases one waiter; waking them all would only make the rest sleep
    // again.
    if (manual_) {
        cv_.notify_all();
    } else {
        cv_.notify_one();
    }
}

void Event::Clear() {
    std::lock_guard lock(mutex_);
    set_ = false;
}

void Event::Wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return set_; });
    if (!manual_) set_ = false;
}

bool Event::WaitFor(std::chrono::milliseconds timeout) {
    // Longer waits are cut to ten years, so the deadline cannot overflow the clock.
    constexpr std::chrono::milliseconds kLongest = std::chrono::hours(24 * 365 * 10);
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, std::clamp(timeout, std::chrono::milliseconds(0), kLongest),
                      [this] { return set_; })) {
        return false;
    }
    if (!manual_) set_ = false;
    return true;
}

bool Event::IsSet() const {
    std::lock_guard lock(mutex_);
    return set_;
}

}  // namespace platform
