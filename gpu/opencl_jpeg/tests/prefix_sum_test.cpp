// The device prefix sum against std::exclusive_scan, on the unit's program: single groups of
// every shape, a remainder group, a second level, sums beyond 2^24, and a stale tail.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "EncoderHarness.h"
#include "gpu/opencl_jpeg/GpuPrefixSum.h"
#include "gpu/opencl_jpeg/OpenCLDeviceUnit.h"
#include "gpu/reference/PrefixScan.h"

namespace gpu {
namespace {

class PrefixSumTest : public PoclUnitTest {
  protected:
    void SetUp() override {
        PoclUnitTest::SetUp();
        unit = static_cast<COpenCLDeviceUnit*>(unit_);
        queue = clCreateCommandQueue(unit->Context(), unit->Device(), 0, nullptr);
        ASSERT_NE(queue, nullptr);
    }
    void TearDown() override {
        for (cl_mem buffer : buffers)
            clReleaseMemObject(buffer);
        clReleaseCommandQueue(queue);
        PoclUnitTest::TearDown();
    }
    cl_mem Buffer(std::size_t elements, const std::int32_t* data = nullptr) {
        cl_int status = CL_SUCCESS;
        cl_mem buffer = clCreateBuffer(
            unit->Context(), CL_MEM_READ_WRITE | (data != nullptr ? CL_MEM_COPY_HOST_PTR : 0),
            elements * sizeof(std::int32_t), const_cast<std::int32_t*>(data), &status);
        EXPECT_EQ(status, CL_SUCCESS);
        buffers.push_back(buffer);
        return buffer;
    }
    // The device's output for `input`, with partial-sum buffers as many as the scan needs.
    std::vector<std::int32_t> Scan(const std::vector<std::int32_t>& input) {
        const auto n = static_cast<std::int32_t>(input.size());
        cl_mem in = Buffer(input.size(), input.data());
        cl_mem out = Buffer(input.size());
        std::vector<cl_mem> sums;
        for (std::int32_t level = 0; PartialSumCount(n, level) > 0; ++level)
            sums.push_back(Buffer(std::size_t(PartialSumCount(n, level))));
        EXPECT_GE(GpuPrefixSum(queue, unit->Kernels(), out, in, sums, n), 0);
        std::vector<std::int32_t> output(input.size());
        EXPECT_EQ(clEnqueueReadBuffer(queue, out, CL_TRUE, 0, output.size() * sizeof(std::int32_t),
                                      output.data(), 0, nullptr, nullptr),
                  CL_SUCCESS);
        return output;
    }

    COpenCLDeviceUnit* unit = nullptr;
    cl_command_queue queue = nullptr;
    std::vector<cl_mem> buffers;
};

std::vector<std::int32_t> Random(std::size_t n, std::int32_t top, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::int32_t> value(0, top);
    std::vector<std::int32_t> data(n);
    for (std::int32_t& v : data)
        v = value(random);
    return data;
}

std::vector<std::int32_t> Exclusive(const std::vector<std::int32_t>& input) {
    std::vector<std::int32_t> expected(input.size());
    std::exclusive_scan(input.begin(), input.end(), expected.begin(), 0);
    return expected;
}

TEST_F(PrefixSumTest, MatchesAnExclusiveScanForEveryShape) {
    // One element; a non-power-of-two group; one full group; a full group and a remainder of
    // one; a second level with a remainder.
    for (const std::size_t n : {1U, 300U, 512U, 513U, 262145U}) {
        const auto input = Random(n, 2000, static_cast<std::uint32_t>(n));
        EXPECT_EQ(Scan(input), Exclusive(input)) << n;
    }
}

TEST_F(PrefixSumTest, SumsBeyondTwoToTheTwentyFourStayExact) {
    const std::vector<std::int32_t> input(1000, 40000);  // the total passes 2^24 near 420
    const auto output = Scan(input);
    EXPECT_EQ(output, Exclusive(input));
    EXPECT_EQ(output.back(), 999 * 40000);
}

TEST_F(PrefixSumTest, ElementsBeyondTheUnitsDoNotChangeTheirOffsets) {
    auto input = Random(1024, 500, 5);
    const auto clean = Scan(input);
    for (std::size_t i = 700; i < input.size(); ++i)
        input[i] = 123456;
    const auto stale = Scan(input);
    EXPECT_TRUE(std::equal(clean.begin(), clean.begin() + 701, stale.begin()));
}

}  // namespace
}  // namespace gpu
