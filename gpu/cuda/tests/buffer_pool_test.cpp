// The device buffer pool on the stand-in: its sizes, lending of frame buffers and table sets,
// the identity tables, failed allocations, and that Free gives back everything.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "gpu/cuda/BufferPool.h"
#include "gpu/cuda/tests/StandInRuntime.h"
#include "platform/testing/TestSupport.h"

namespace cuda {
namespace {

using cuda_test::ScopedStandIn;

TEST(CudaPoolSizes, DefaultMaximum) {
    const PoolSizes sizes = PoolSizes::For({kDefaultMaxFrameWidth, kDefaultMaxFrameHeight});
    EXPECT_EQ(sizes.poolWidth, 8448);
    EXPECT_EQ(sizes.poolHeight, 4352);
    // 8448 x 4352 = 36765696 pixels, from which the rest follows: three input bytes a pixel, half
    // an output byte a pixel, and one block per 64 pixels.
    EXPECT_EQ(sizes.pixels, 36765696u);
    EXPECT_EQ(sizes.inputBytes, 110297088u);
    EXPECT_EQ(sizes.outputBytes, 18382848u);
    EXPECT_EQ(sizes.blocks, 574464u);
    EXPECT_EQ(2 * sizes.planeBytes, 882376704u);  // both plane records
    // Each level divides by 512 and rounds up: 574464 / 512 = 1122 exactly, then 1122 / 512 = 2.19
    // gives 3.
    EXPECT_EQ(sizes.partialSumEntries, (std::vector<std::uint64_t>{1122, 3}));
    // The largest accepted maximum still sizes every buffer without overflow.
    const PoolSizes largest = PoolSizes::For({kMaxFrameSide, kMaxFrameSide});
    EXPECT_EQ(largest.inputBytes, 16640ull * 16640ull * 3ull);
}

class CudaBufferPoolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The frame size outlasts a single test, so it is cleared here and again in TearDown.
        ResetFrameSizeForTesting();
        SetBufferSize(2049, 2049);  // small buffers; no registry read
    }
    void TearDown() override { ResetFrameSizeForTesting(); }

    testing_support::TempRegistry registry_;
    ScopedStandIn standIn_;
};

TEST_F(CudaBufferPoolTest, LendsSixFrameBuffersOfEachKind) {
    CudaBufferPool pool;
    EXPECT_EQ(pool.BorrowInput(), nullptr);  // nothing before Allocate
    ASSERT_TRUE(pool.Allocate());
    // A set collapses duplicates, so six entries without null mean six different buffers.
    std::set<void*> inputs;
    for (int i = 0; i < kFrameBufferCount; ++i)
        inputs.insert(pool.BorrowInput());
    EXPECT_EQ(inputs.size(), 6u);
    EXPECT_EQ(inputs.count(nullptr), 0u);
    EXPECT_EQ(pool.BorrowInput(), nullptr);
    // Returning null succeeds but must not add a null entry to the free buffers, so the next
    // borrow still finds none.
    EXPECT_TRUE(pool.ReturnInput(nullptr));
    EXPECT_EQ(pool.BorrowInput(), nullptr);
    EXPECT_TRUE(pool.ReturnInput(*inputs.begin()));
    EXPECT_EQ(pool.BorrowInput(), *inputs.begin());
    void* output = pool.BorrowOutput();
    ASSERT_NE(output, nullptr);
    EXPECT_TRUE(pool.ReturnOutput(output));
    // All six input buffers are lent again at this point; Free must release them all the same.
    pool.Free();
    EXPECT_EQ(standIn_.Runtime().LiveAllocations(), 0);
    EXPECT_EQ(standIn_.Runtime().LiveTextures(), 0);
}

TEST_F(CudaBufferPoolTest, ThirtyTwoTableSetsWithIdentityTables) {
    CudaBufferPool pool;
    ASSERT_TRUE(pool.Allocate());
    std::vector<CudaLutTables*> sets;
    std::set<std::int32_t> slots;
    for (int i = 0; i < kLutTableSetCount; ++i) {
        std::int32_t slot = -1;
        sets.push_back(pool.AcquireLutTables(slot));
        ASSERT_NE(sets.back(), nullptr);
        slots.insert(slot);
    }
    EXPECT_EQ(slots.size(), 32u);
    EXPECT_EQ(*slots.rbegin(), 31);
    std::int32_t slot = -1;
    EXPECT_EQ(pool.AcquireLutTables(slot), nullptr);
    // A set goes back with its slot number; being the only free one, it must come out next with
    // slot 5.
    ASSERT_TRUE(pool.ReleaseLutTables(sets[5], 5));
    EXPECT_EQ(pool.AcquireLutTables(slot), sets[5]);
    EXPECT_EQ(slot, 5);

    // Each texture reads its own table, which holds entry i = i.
    for (std::size_t i = 0; i < 3; ++i) {
        const void* memory = standIn_.Runtime().TextureMemory(sets[0]->textures[i]);
        ASSERT_EQ(memory, sets[0]->tables[i]);
        std::vector<std::int32_t> entries(256);
        // 256 entries of four bytes make the 1024 bytes copied.
        std::memcpy(entries.data(), memory, 1024);
        EXPECT_EQ(entries[0], 0);
        EXPECT_EQ(entries[255], 255);
    }
    pool.Free();
    EXPECT_EQ(standIn_.Runtime().LiveAllocations(), 0);
    EXPECT_EQ(standIn_.Runtime().LiveTextures(), 0);
}

TEST_F(CudaBufferPoolTest, AFailedAllocationIsReportedAndNeverLent) {
    testing_support::DebugCapture capture;
    // Only one Malloc fails, and it hits an input buffer because those are allocated first.
    // Allocate still returns true, so callers learn of the loss only by running out earlier: 6 - 1
    // = 5 buffers.
    standIn_.Runtime().InjectFailure("Malloc", kCudaErrorMemoryAllocation);
    CudaBufferPool pool;
    ASSERT_TRUE(pool.Allocate());
    EXPECT_NE(capture.Joined().find(L"Cuda error in file 'BufferAlloctor' in line "),
              std::wstring::npos);
    EXPECT_NE(
        capture.Joined().find(L"***CUDA allocate buffer size  : width 2049 and height 2049***"),
        std::wstring::npos);
    int lent = 0;
    while (pool.BorrowInput() != nullptr)
        ++lent;
    EXPECT_EQ(lent, kFrameBufferCount - 1);
    pool.Free();
    EXPECT_EQ(standIn_.Runtime().LiveAllocations(), 0);
}

}  // namespace
}  // namespace cuda
