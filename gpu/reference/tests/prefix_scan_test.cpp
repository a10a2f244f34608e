/*
 * Tests the exclusive prefix sum in two parts: the list of kernel launches planned for a length,
 * and the sums the host run produces. The plan cases spell out each launch for lengths around the
 * group size of 512 elements. The host runs are compared with a plain serial loop, into a separate
 * buffer and in place, and then with large totals and a changed tail.
 */
#include "gpu/reference/PrefixScan.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

namespace gpu {
namespace {

// Reference result: element i is the sum of the inputs before it, so {3, 1, 4} gives {0, 3, 4} and
// the last input never shows up.
std::vector<std::int32_t> Exclusive(const std::vector<std::int32_t>& input) {
    std::vector<std::int32_t> expected(input.size());
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < input.size(); ++i) {
        expected[i] = static_cast<std::int32_t>(sum);
        sum += input[i];
    }
    return expected;
}

TEST(PrefixScanTest, PlansTheLaunchesOfEachLevel) {
    struct Expected {
        ScanKernel kernel;
        std::int32_t level;
        std::int64_t groups;
        std::int32_t workItems;
        std::int32_t n;
        std::int32_t groupIndex;
        std::int32_t base;
    };
    struct Case {
        std::int32_t n;
        std::vector<Expected> launches;
    };
    using K = ScanKernel;
    // A group scans 512 elements with 256 work items. For 513, level 0 runs one full group and a
    // tail of 1 at base 512, level 1 scans the 2 group sums, and UniformAdd then adds them back to
    // both parts. 1024 has no tail, so one launch covers both groups.
    const Case cases[] = {
        {1, {{K::PreScanNonPowerOfTwo, 0, 1, 1, 1, 0, 0}}},
        {300, {{K::PreScanNonPowerOfTwo, 0, 1, 256, 300, 0, 0}}},
        {512, {{K::PreScan, 0, 1, 256, 512, 0, 0}}},
        {513,
         {{K::PreScanStoreSum, 0, 1, 256, 512, 0, 0},
          {K::PreScanStoreSumNonPowerOfTwo, 0, 1, 1, 1, 1, 512},
          {K::PreScan, 1, 1, 1, 2, 0, 0},
          {K::UniformAdd, 0, 1, 256, 512, 0, 0},
          {K::UniformAdd, 0, 1, 1, 1, 1, 512}}},
        {1024,
         {{K::PreScanStoreSum, 0, 2, 256, 512, 0, 0},
          {K::PreScan, 1, 1, 1, 2, 0, 0},
          {K::UniformAdd, 0, 2, 256, 512, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        const std::vector<ScanLaunch> plan = PlanPrefixSum(c.n);
        // Stops the test on a length mismatch, since the loop indexes both lists with the same i.
        ASSERT_EQ(plan.size(), c.launches.size());
        for (std::size_t i = 0; i < plan.size(); ++i) {
            const Expected& e = c.launches[i];
            EXPECT_STREQ(ScanKernelName(plan[i].kernel), ScanKernelName(e.kernel)) << i;
            EXPECT_EQ(plan[i].level, e.level) << i;
            EXPECT_EQ(plan[i].groups, e.groups) << i;
            EXPECT_EQ(plan[i].workItems, e.workItems) << i;
            EXPECT_EQ(plan[i].n, e.n) << i;
            EXPECT_EQ(plan[i].groupIndex, e.groupIndex) << i;
            EXPECT_EQ(plan[i].base, e.base) << i;
            // Scans need local memory for two elements per work item plus one more for every 16 of
            // them, 4 bytes each: 256 items give (512 + 32) * 4 = 2176 bytes. UniformAdd needs a
            // single 4-byte value.
            const std::int64_t elements = 2 * std::int64_t{plan[i].workItems};
            const std::int64_t local =
                plan[i].kernel == ScanKernel::UniformAdd ? 4 : (elements + (elements >> 4)) * 4;
            EXPECT_EQ(plan[i].localBytes, local) << i;
        }
    }
    // Partial sums: one buffer per level whose group count exceeds one.
    EXPECT_EQ(PartialSumCount(512, 0), 0);
    EXPECT_EQ(PartialSumCount(513, 0), 2);
    // 262145 is 512 * 512 + 1: level 0 has 513 groups, level 1 scans their 513 sums in 2 groups,
    // and level 2 fits in one group and so stores no sums.
    EXPECT_EQ(PartialSumCount(262145, 0), 513);
    EXPECT_EQ(PartialSumCount(262145, 1), 2);
    EXPECT_EQ(PartialSumCount(262145, 2), 0);
}

TEST(PrefixScanTest, HostRunEqualsAnExclusiveSum) {
    std::mt19937 random(7);
    for (const std::int32_t n : {1, 2, 31, 300, 511, 512, 513, 1024, 70000, 262145}) {
        SCOPED_TRACE(n);
        std::vector<std::int32_t> input(n);
        // Values stay below 5000, so even 262145 of them add up to less than 2^31 and the 32-bit
        // results cannot overflow.
        for (std::int32_t& value : input)
            value = static_cast<std::int32_t>(random() % 5000);
        // The sums are never negative, so an element left unwritten keeps its -1 and fails the
        // comparison.
        std::vector<std::int32_t> output(n, -1);
        RunPrefixSumOnHost(output, input);
        EXPECT_EQ(output, Exclusive(input));
        // In place, as the deeper levels run.
        RunPrefixSumOnHost(input, input);
        EXPECT_EQ(input, output);
    }
}

TEST(PrefixScanTest, LargeOffsetsStayExactAndTheTailChangesNothingBefore) {
    std::vector<std::int32_t> input(1000, 40000);  // totals far beyond 2^24
    std::vector<std::int32_t> output(input.size());
    RunPrefixSumOnHost(output, input);
    EXPECT_EQ(output[999], 999 * 40000);
    EXPECT_EQ(output[420], 420 * 40000 + 0);

    // Stale elements past the real units leave the offsets of the real ones alone.
    std::vector<std::int32_t> stale = input;
    for (std::size_t i = 900; i < stale.size(); ++i)
        stale[i] = 0x12345;
    std::vector<std::int32_t> staleOutput(stale.size());
    RunPrefixSumOnHost(staleOutput, stale);
    // Compares 901 elements, not 900: output[900] sums inputs 0 to 899, so the first changed
    // input, at 900, does not reach it yet.
    EXPECT_TRUE(std::equal(output.begin(), output.begin() + 901, staleOutput.begin()));
}

}  // namespace
}  // namespace gpu
