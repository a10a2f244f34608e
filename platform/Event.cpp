#include "platform/Event.h"

#include <algorithm>
#include <cstdint>

namespace platform {
namespace {

// Longer waits are cut to ten years, so the deadline cannot overflow the clock.
std::chrono::milliseconds Bounded(std::chrono::milliseconds timeout) {
    constexpr std::chrono::milliseconds kLongest = std::chrono::hours(24 * 365 * 10);
    return std::clamp(timeout, std::chrono::milliseconds(0), kLongest);
}

}  // namespace

// A WaitAny call: every Set of one of its events counts a signal, so a Set that comes between
// its look at the events and its sleep is not lost.
struct Event::AnyWaiter {
    std::mutex mutex;
    std::condition_variable cv;
    std::uint64_t signals = 0;
};

// The notification goes out under the lock: a waiter that takes the event may destroy it as
// soon as it returns, so Set must be done with it by then.
void Event::Set() {
    std::lock_guard lock(mutex_);
    set_ = true;
    for (AnyWaiter* waiter : anyWaiters_) {
        std::lock_guard waiterLock(waiter->mutex);
        ++waiter->signals;
        waiter->cv.notify_one();
    }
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
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, Bounded(timeout), [this] { return set_; })) {
        return false;
    }
    if (!manual_) set_ = false;
    return true;
}

bool Event::TryTake() {
    std::lock_guard lock(mutex_);
    if (!set_) return false;
    if (!manual_) set_ = false;
    return true;
}

std::optional<std::size_t> WaitAny(std::span<Event* const> events,
                                   std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + Bounded(timeout);
    Event::AnyWaiter waiter;
    for (Event* event : events) {
        std::lock_guard lock(event->mutex_);
        event->anyWaiters_.push_back(&waiter);
    }
    std::optional<std::size_t> taken;
    for (;;) {
        std::uint64_t seen;
        {
            std::lock_guard lock(waiter.mutex);
            seen = waiter.signals;
        }
        for (std::size_t i = 0; i < events.size() && !taken; ++i) {
            if (events[i]->TryTake()) taken = i;
        }
        if (taken) break;
        std::unique_lock lock(waiter.mutex);
        if (!waiter.cv.wait_until(lock, deadline, [&] { return waiter.signals != seen; })) break;
    }
    // A Set in flight holds the event's lock while it wakes this waiter; leaving waits for it.
    for (Event* event : events) {
        std::lock_guard lock(event->mutex_);
        std::erase(event->anyWaiters_, &waiter);
    }
    return taken;
}

bool Event::IsSet() const {
    std::lock_guard lock(mutex_);
    return set_;
}

}  // namespace platform
