#include "platform/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/Clock.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

TEST(EventTest, TimedWaitTimesOutWhenNotSet) {
    for (const auto mode : {Event::Reset::Auto, Event::Reset::Manual}) {
        Event event(mode);
        const auto start = MonotonicClock::now();
        EXPECT_FALSE(event.WaitFor(30ms));
        EXPECT_GE(MonotonicClock::now() - start, 30ms);
        EXPECT_FALSE(event.WaitFor(-5ms));
        EXPECT_FALSE(event.IsSet());
    }
}

TEST(EventTest, AutoResetIsTakenByOneWait) {
    Event event(Event::Reset::Auto, true);
    EXPECT_TRUE(event.WaitFor(0ms));
    EXPECT_FALSE(event.IsSet());
    EXPECT_FALSE(event.WaitFor(0ms));
    event.Set();
    event.Wait();
    EXPECT_FALSE(event.IsSet());
}

TEST(EventTest, ManualResetStaysSetUntilCleared) {
    Event event(Event::Reset::Manual);
    event.Set();
    EXPECT_TRUE(event.WaitFor(0ms));
    event.Wait();
    EXPECT_TRUE(event.IsSet());
    event.Clear();
    EXPECT_FALSE(event.WaitFor(10ms));
}

TEST(EventTest, SetFromAnotherThreadWakesATimedWait) {
    // The longest timeout must not overflow into a deadline in the past.
    for (const auto timeout : {std::chrono::milliseconds(10s), std::chrono::milliseconds::max()}) {
        Event event(Event::Reset::Auto);
        std::thread setter([&] {
            std::this_thread::sleep_for(20ms);
            event.Set();
        });
        EXPECT_TRUE(event.WaitFor(timeout));
        setter.join();
    }
}

// A manual-reset Set releases every waiter; an auto-reset Set releases exactly one.
TEST(EventTest, WaitersReleasedPerMode) {
    constexpr int kWaiters = 4;
    for (const auto mode : {Event::Reset::Manual, Event::Reset::Auto}) {
        Event event(mode);
        std::atomic<int> released{0};
        std::vector<std::thread> waiters;
        for (int i = 0; i < kWaiters; ++i) {
            waiters.emplace_back([&] {
                if (event.WaitFor(10s)) ++released;
            });
        }
        const int expectedPerSet = mode == Event::Reset::Manual ? kWaiters : 1;
        int expected = 0;
        while (expected < kWaiters) {
            event.Set();
            expected += expectedPerSet;
            const auto deadline = MonotonicClock::now() + 5s;
            while (released.load() < expected && MonotonicClock::now() < deadline) {
                std::this_thread::yield();
            }
            std::this_thread::sleep_for(20ms);  // time for wrongly released waiters to show
            EXPECT_EQ(released.load(), expected);
        }
        for (std::thread& waiter : waiters)
            waiter.join();
    }
}

}  // namespace
}  // namespace platform
