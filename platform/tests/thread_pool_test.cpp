/*
 * Checks how a thread pool splits a range into bands, reports failed bands and copes with nested
 * and concurrent runs, then how pixel work chooses its thread and band counts. Most pool tests
 * build their own pool and count or record the calls made to their band function. Those functions
 * may run on several threads at once, so what they share is atomic or guarded by a mutex. The row
 * band test also changes the pixel thread limit, which outlasts the call that sets it, and puts it
 * back to 0.
 */
#include "platform/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "platform/testing/CaseNames.h"
#include "platform/testing/TestSupport.h"

namespace platform {
namespace {

using Band = std::pair<std::size_t, std::size_t>;

// The bands one Run makes, in order of their start.
std::vector<Band> BandsOf(ThreadPool& pool, std::size_t count, unsigned bands) {
    std::mutex mutex;
    // Bands can finish in any order; the set sorts them by start, so the result does not depend on
    // timing.
    std::set<Band> seen;
    auto record = [&](std::size_t begin, std::size_t end) {
        std::lock_guard<std::mutex> lock(mutex);
        seen.insert({begin, end});
        return true;
    };
    EXPECT_TRUE(pool.Run(count, bands, BandWork(record)));
    return {seen.begin(), seen.end()};
}

struct SplitCase {
    const char* name;
    std::size_t count;
    unsigned bands;
    std::size_t expectedBands;
};

using testing_support::PrintTo;

class ThreadPoolSplitTest : public ::testing::TestWithParam<SplitCase> {};

// Walking the sorted bands with `next` proves there is no gap or overlap: each must start where
// the previous one ended, and the last must end at the count. For 1003 rows in 3 bands the longest
// allowed is 1003 / 3 + 1 = 335.
TEST_P(ThreadPoolSplitTest, BandsCoverTheRangeOnceInNearlyEqualParts) {
    ThreadPool pool(4);
    const SplitCase& c = GetParam();
    const std::vector<Band> bands = BandsOf(pool, c.count, c.bands);
    ASSERT_EQ(bands.size(), c.expectedBands);
    std::size_t next = 0;
    for (const auto& [begin, end] : bands) {
        EXPECT_EQ(begin, next);
        EXPECT_LT(begin, end);
        EXPECT_LE(end - begin, c.count / c.expectedBands + 1);
        next = end;
    }
    EXPECT_EQ(next, c.count);
}

INSTANTIATE_TEST_SUITE_P(Splits, ThreadPoolSplitTest,
                         ::testing::Values(SplitCase{"one_band_per_thread", 1000, 4, 4},
                                           SplitCase{"uneven_count", 1003, 3, 3},
                                           SplitCase{"more_bands_than_threads", 1000, 9, 9},
                                           SplitCase{"fewer_rows_than_bands", 2, 4, 2},
                                           SplitCase{"zero_bands_is_one", 50, 0, 1}),
                         testing_support::CaseName());

// An empty range still counts as success, which BandsOf checks.
TEST(ThreadPoolTest, NothingToDoCallsNothing) {
    ThreadPool pool(3);
    EXPECT_TRUE(BandsOf(pool, 0, 3).empty());
}

TEST(ThreadPoolTest, AFailedOrThrowingBandFailsTheRun) {
    ThreadPool pool(4);
    for (const bool throws : {false, true}) {
        std::atomic<int> calls{0};
        auto band = [&](std::size_t begin, std::size_t) {
            ++calls;
            // Exactly one band starts at 0, so one fails and three succeed. The call is counted
            // before that, so the failing band is included in the 4.
            if (begin != 0) return true;
            if (throws) throw std::runtime_error("band");
            return false;
        };
        EXPECT_FALSE(pool.Run(400, 4, BandWork(band))) << throws;
        EXPECT_EQ(calls.load(), 4) << "every band still runs";
    }
}

// Outer bands call Run on the pool they are running on, while four threads compete for it; a pool
// whose threads merely blocked on inner runs could hang here.
TEST(ThreadPoolTest, BandsAskingForBandsAndCallersOnManyThreadsAllFinish) {
    ThreadPool pool(4);
    std::atomic<std::size_t> total{0};
    auto inner = [&](std::size_t begin, std::size_t end) {
        total += end - begin;
        return true;
    };
    auto outer = [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            if (!pool.Run(10, 4, BandWork(inner))) return false;
        }
        return true;
    };
    std::vector<std::thread> callers;
    std::atomic<int> succeeded{0};
    for (int i = 0; i < 4; ++i) {
        callers.emplace_back([&] {
            for (int repeat = 0; repeat < 20; ++repeat) {
                if (pool.Run(8, 4, BandWork(outer))) ++succeeded;
            }
        });
    }
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(succeeded.load(), 80);
    // Each of the 80 runs covers 8 outer indexes, and each index an inner range of 10: 6400 in
    // total.
    EXPECT_EQ(total.load(), std::size_t{80} * 8 * 10);
}

TEST(ThreadPoolTest, RowBandsOnlyForLargeFramesAndWithinTheLimit) {
    const auto bandsFor = [](std::size_t rows, std::uint64_t width) {
        std::atomic<int> bands{0};
        EXPECT_TRUE(ForEachRowBand(rows, width, [&](std::size_t, std::size_t) {
            ++bands;
            return true;
        }));
        return bands.load();
    };
    EXPECT_EQ(bandsFor(64, 1024), 1) << "a small frame stays on the calling thread";
    // Eight bands per thread, at most 16, so two threads already reach the cap; a single thread
    // gets one band.
    const int expected =
        PixelThreads() == 1 ? 1 : static_cast<int>(std::min(8 * PixelThreads(), 16u));
    EXPECT_EQ(bandsFor(1024, 1024), expected);
    SetPixelThreadLimit(1);
    EXPECT_EQ(bandsFor(1024, 1024), 1);
    // A limit of 0 lifts the restriction, giving the pool's own thread count again.
    SetPixelThreadLimit(0);
    EXPECT_EQ(PixelThreads(), PixelPool().Threads());
}

// With 8 cores, "3" is taken as is and "64" is cut to 8; zero, signs and trailing characters fall
// back to 8.
TEST(ThreadPoolTest, ThreadSettingIsAWholeNumberUpToTheCores) {
    const struct {
        const char* setting;
        unsigned threads;
    } cases[] = {{nullptr, 8}, {"", 8},  {"3", 3},  {"1", 1}, {"64", 8},
                 {"0", 8},     {"x", 8}, {"2x", 8}, {"-1", 8}};
    for (const auto& c : cases) {
        EXPECT_EQ(ThreadsFromSetting(c.setting, 8), c.threads)
            << (c.setting == nullptr ? "unset" : c.setting);
    }
    EXPECT_EQ(ThreadsFromSetting(nullptr, 0), 1u) << "an unknown core count is one";
    // The capture has to exist before the call whose message it collects.
    testing_support::DebugCapture capture;
    ThreadsFromSetting("many", 8);
    EXPECT_NE(capture.Joined().find(L"TARNEL_PIXEL_THREADS"), std::wstring::npos);
}

}  // namespace
}  // namespace platform
