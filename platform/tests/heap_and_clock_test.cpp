/*
 * Checks the heap's limit, its counters and its behaviour under threads, then the aligned buffer
 * and the clock. The heap is driven through its public calls, with BytesInUse() and BlockCount()
 * read between steps to show which requests were accepted.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/AlignedBuffer.h"
#include "platform/Clock.h"
#include "platform/PrivateHeap.h"

namespace platform {
namespace {

bool IsSectorAligned(const void* block) {
    return reinterpret_cast<std::uintptr_t>(block) % kSectorAlignment == 0;
}

TEST(PrivateHeapTest, LimitMakesAllocationsFail) {
    PrivateHeap heap(10000);
    void* first = heap.Allocate(6000);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(IsSectorAligned(first));
    std::memset(first, 1, 6000);
    // The limit is inclusive: 6000 + 4001 is one byte over and fails, while 6000 + 4000 fits
    // exactly. The failed request adds nothing to the count.
    EXPECT_EQ(heap.Allocate(4001), nullptr);
    void* second = heap.Allocate(4000);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(heap.BytesInUse(), 10000u);
    EXPECT_EQ(heap.Allocate(1), nullptr);
    // 10000 + SIZE_MAX would wrap to 9999, so a plain sum compared with the limit would let this
    // through.
    EXPECT_EQ(heap.Allocate(SIZE_MAX), nullptr);

    EXPECT_TRUE(heap.Free(first));
    EXPECT_FALSE(heap.Free(first));
    EXPECT_FALSE(heap.Free(nullptr));
    int foreign = 0;
    EXPECT_FALSE(heap.Free(&foreign));
    EXPECT_EQ(heap.BytesInUse(), 4000u);

    // A limit of 0 means none: 1 MiB now fits, far above the old 10000.
    heap.SetLimit(0);
    EXPECT_NE(heap.Allocate(1 << 20), nullptr);
    EXPECT_EQ(heap.BlockCount(), 2u);
    heap.FreeAll();
    EXPECT_EQ(heap.BlockCount(), 0u);
    EXPECT_EQ(heap.BytesInUse(), 0u);
}

TEST(PrivateHeapTest, ThreadsShareOneHeapAndDestroyFreesTheRest) {
    PrivateHeap heap;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                void* block = heap.Allocate(64 + i);
                ASSERT_NE(block, nullptr);
                // Even i are freed, so 100 of each thread's 200 blocks stay: 4 * 100 = 400 below.
                if (i % 2 == 0) {
                    EXPECT_TRUE(heap.Free(block));
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(heap.BlockCount(), 400u);
    // The heap's destructor frees the 400 blocks left; LeakSanitizer would report them otherwise.
}

TEST(AlignedBufferTest, ResizeAndMove) {
    AlignedBuffer buffer(5000);
    ASSERT_EQ(buffer.size(), 5000u);
    EXPECT_TRUE(IsSectorAligned(buffer.data()));
    AlignedBuffer moved(std::move(buffer));
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(moved.size(), 5000u);
    EXPECT_TRUE(moved.Resize(0));
    EXPECT_TRUE(moved.empty());
    EXPECT_FALSE(moved.Resize(SIZE_MAX));
    EXPECT_TRUE(moved.empty());
    // An alignment must be a power of two; 3 is refused with null.
    EXPECT_EQ(AlignedAlloc(16, 3), nullptr);
}

TEST(ClockTest, LocalTimeTextHasTheCtimeLayout) {
    // Tests run with TZ=UTC.
    const std::pair<std::int64_t, const wchar_t*> cases[] = {
        {0, L"Thu Jan  1 00:00:00 1970"},
        {951782400, L"Tue Feb 29 00:00:00 2000"},
        {1700000000, L"Tue Nov 14 22:13:20 2023"},
        {-1, L"Wed Dec 31 23:59:59 1969"},
        {INT64_MAX, L""},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(LocalTimeText(seconds), text) << seconds;
}

TEST(ClockTest, WallClockNowSplitsTheSecond) {
    const WallTime now = WallClockNow();
    // 1700000000 is 14 November 2023 in the table above, so this needs a machine clock set later
    // than that.
    EXPECT_GT(now.seconds, 1700000000);
    EXPECT_LT(now.milliseconds, 1000);
    EXPECT_LT(now.microseconds, 1000);
}

}  // namespace
}  // namespace platform
