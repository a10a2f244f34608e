/*
 * Checks how events behave when set, waited on and cleared, first on one thread and then across
 * several. A wait that succeeds uses up an auto-reset event, while a manual-reset one stays set
 * until Clear. WaitAny looks through an array of event pointers and returns the index of the one
 * it took, or nullopt on a timeout. Helper threads borrow events from the test's stack, so they
 * are joined before those go out of scope.
 */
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
        // A negative timeout acts as a poll: it reports the event as not set and must not block.
        EXPECT_FALSE(event.WaitFor(-5ms));
        EXPECT_FALSE(event.IsSet());
    }
}

TEST(EventTest, AutoResetIsTakenByOneWait) {
    // The second argument makes the event start out set.
    Event event(Event::Reset::Auto, true);
    EXPECT_TRUE(event.WaitFor(0ms));
    EXPECT_FALSE(event.IsSet());
    EXPECT_FALSE(event.WaitFor(0ms));
    event.Set();
    // The Set came before this untimed wait and is remembered, so the wait returns instead of
    // hanging.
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
            // The pause makes it likely that the main thread is already blocked when the Set
            // comes.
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
        // Manual mode runs this loop once, as one Set frees all four, and auto mode runs it four
        // times.
        while (expected < kWaiters) {
            // A Set that comes before any waiter is ready stays pending for the next to arrive.
            // The loop below waits for it to be taken, because a second Set on an event still set
            // would merge with the first.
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

TEST(EventTest, WaitAnyTakesOnlyTheLowestSetEvent) {
    Event first(Event::Reset::Auto);
    Event second(Event::Reset::Auto, true);
    Event third(Event::Reset::Auto, true);
    Event manual(Event::Reset::Manual, true);
    Event* const events[] = {&first, &second, &third, &manual};
    // The first event is not set, so index 1 is the lowest that can be taken.
    EXPECT_EQ(WaitAny(events, 0ms), std::optional<std::size_t>(1));
    EXPECT_FALSE(second.IsSet());
    EXPECT_TRUE(third.IsSet());  // not consumed by the wait that chose the second
    EXPECT_EQ(WaitAny(events, 0ms), std::optional<std::size_t>(2));
    // A manual-reset event stays set through the waits that find it.
    EXPECT_EQ(WaitAny(events, 0ms), std::optional<std::size_t>(3));
    EXPECT_EQ(WaitAny(events, 0ms), std::optional<std::size_t>(3));
    manual.Clear();
    const auto start = MonotonicClock::now();
    EXPECT_EQ(WaitAny(events, 30ms), std::nullopt);
    EXPECT_GE(MonotonicClock::now() - start, 30ms);
}

TEST(EventTest, WaitAnyWakesWhenAnotherThreadSetsOne) {
    // Repeated so that the Set falls sometimes before and sometimes after the wait has begun.
    for (int round = 0; round < 50; ++round) {
        Event a(Event::Reset::Auto);
        Event b(Event::Reset::Auto);
        Event* const events[] = {&a, &b};
        std::thread setter([&] { b.Set(); });
        EXPECT_EQ(WaitAny(events, std::chrono::milliseconds(10000)), std::optional<std::size_t>(1));
        setter.join();
        EXPECT_FALSE(b.IsSet());
        // A plain wait on an event that a WaitAny also watches still gets its Set.
        std::thread waiter([&] { a.Wait(); });
        a.Set();
        waiter.join();
        EXPECT_FALSE(a.IsSet());
    }
}

}  // namespace
}  // namespace platform
