// The 3D tables on the stand-in: parameters, reference counting, in-place updates, the four
// layouts at both depths, refused arguments, and the process exit of a failed runtime call.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "gpu/cuda/Exports.h"
#include "gpu/cuda/Lut3D.h"
#include "gpu/cuda/tests/StandInRuntime.h"
#include "platform/testing/CaseNames.h"

namespace cuda {
namespace {

using cuda_test::ScopedStandIn;

// N^3 RGB triples, red fastest, each entry f(r, g, b) of the axis positions 0..1.
template <typename Entry>
std::vector<float> MakeTable(std::int32_t size, Entry entry) {
    std::vector<float> table;
    // The cast comes first so that the whole product is computed as size_t. A table of size 33
    // holds 33 x 33 x 33 x 3 = 107,811 floats.
    table.reserve(static_cast<std::size_t>(size) * size * size * 3);
    // Dividing by size - 1 makes the axis reach exactly 1 at the last entry: size 5 gives 0, 0.25,
    // 0.5, 0.75 and 1. The size must be at least 2, or the division would be 0 / 0.
    const float last = static_cast<float>(size - 1);
    // The nesting fixes the layout: the triple for (r, g, b) starts at ((b * size + g) * size + r)
    // * 3. Reordering the loops would exchange the axes.
    for (std::int32_t b = 0; b < size; ++b) {
        for (std::int32_t g = 0; g < size; ++g) {
            for (std::int32_t r = 0; r < size; ++r) {
                const auto rgb = entry(r / last, g / last, b / last);
                table.insert(table.end(), rgb.begin(), rgb.end());
            }
        }
    }
    return table;
}

std::vector<float> IdentityTable(std::int32_t size) {
    return MakeTable(size, [](float r, float g, float b) { return std::array{r, g, b}; });
}

TEST(CudaLut3D, ParametersOfTheKernels) {
    EXPECT_EQ(Lut3DSizeLog2(17), 4);
    EXPECT_EQ(Lut3DSizeLog2(33), 5);
    // The logarithm is taken of the number of intervals, size - 1, so 17 gives 4 and 33 gives 5.
    // Size 1 has no interval and yields 0.
    EXPECT_EQ(Lut3DSizeLog2(1), 0);
    // The numbers follow from depth 8 and size 33: the largest sample 255, 255 / 33 = 7 rounded
    // down, its cube 343, the logarithm 5, 8 - 5 = 3, and 7 - 1 = 6.
    EXPECT_EQ(Lut3DParameters(8, 33), (Lut3DParameterBlock{255, 7, 343, 5, 3, 6}));
    EXPECT_EQ(Lut3DParameters(8, 17), (Lut3DParameterBlock{255, 15, 3375, 4, 4, 14}));
    // Here 65535 / 17 = 3855, whose cube is about 57 billion; that doesn't fit 32 bits and is held
    // at INT32_MAX instead of wrapping.
    EXPECT_EQ(Lut3DParameters(16, 17), (Lut3DParameterBlock{65535, 3855, INT32_MAX, 4, 12, 3854}));
}

TEST(CudaLut3D, ReferencesKeepTheTableUntilTheLast) {
    ScopedStandIn standIn;
    const std::vector<float> table = IdentityTable(17);
    void* handle = cuda_SetIdi3DLUT(table.data(), 17);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(static_cast<CudaLut3D*>(handle)->kind, 2);
    EXPECT_EQ(static_cast<CudaLut3D*>(handle)->sizeLog2, 4);
    EXPECT_TRUE(cuda_AddRefIdi3DLUT(handle));
    // Release returns true just for the call that frees the table. Creation and AddRef make two
    // references, so the first release reports false and the device allocation stays.
    EXPECT_FALSE(cuda_ReleaseIdi3DLUT(handle));
    EXPECT_EQ(standIn.Runtime().LiveAllocations(), 1);
    EXPECT_TRUE(cuda_ReleaseIdi3DLUT(handle));
    EXPECT_EQ(standIn.Runtime().LiveAllocations(), 0);
    // The handle is no longer registered.
    EXPECT_FALSE(cuda_ReleaseIdi3DLUT(handle));
    EXPECT_FALSE(cuda_AddRefIdi3DLUT(handle));
    EXPECT_FALSE(cuda_ForceUpdateIdi3DLUT(handle, table.data(), 17));
    std::uint8_t pixel[3] = {};
    EXPECT_FALSE(cuda_ApplyBGRByIridas3D(handle, 1, 1, 8, pixel, pixel));
}

TEST(CudaLut3D, RefusesSizesOutsideTwoTo256) {
    ScopedStandIn standIn;
    // The table has data for size 2 only, so a size of 257 must be refused before any entry is
    // read.
    const std::vector<float> table = IdentityTable(2);
    for (const std::int32_t size : {-1, 0, 1, 257}) {
        EXPECT_EQ(cuda_SetIdi3DLUT(table.data(), size), nullptr) << size;
    }
    EXPECT_EQ(cuda_SetIdi3DLUT(nullptr, 2), nullptr);
    void* handle = cuda_SetIdi3DLUT(table.data(), 2);
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(cuda_ForceUpdateIdi3DLUT(handle, table.data(), 0));
    // A refused update must leave the existing table as it was, its size included.
    EXPECT_EQ(static_cast<CudaLut3D*>(handle)->size, 2);
    // The single allocation belongs to the valid handle; the refused sizes and the null table
    // never got as far as the device.
    EXPECT_EQ(standIn.Runtime().Calls("Malloc"), 1);
    EXPECT_TRUE(cuda_ReleaseAllLut());
    EXPECT_EQ(standIn.Runtime().LiveAllocations(), 0);
}

struct LayoutCase {
    const char* name;
    bool (*apply)(void*, std::int32_t, std::int32_t, std::int32_t, const void*, void*);
    std::int32_t channels;
    // Whether the call exchanges the first and third channel between source and result.
    bool swaps;
    // Bits used per sample; anything above 8 is stored in 16-bit samples.
    std::int32_t bits;
};
using testing_support::PrintTo;

class CudaLut3DLayout : public ::testing::TestWithParam<LayoutCase> {};

template <typename Sample>
void ExpectIdentity(const LayoutCase& param, void* handle) {
    // A row of 37 pixels with three 8-bit channels is 111 bytes, not a multiple of 4, so an
    // assumed row padding would shift the later rows.
    const std::int32_t width = 37;
    const std::int32_t height = 5;
    const std::int32_t maxValue = (1 << param.bits) - 1;
    std::vector<Sample> source(static_cast<std::size_t>(width) * height * param.channels);
    for (std::size_t i = 0; i < source.size(); ++i) {
        // 7919 is odd and the modulus is a power of two, so the values reach the whole range
        // before repeating. At 8 bits the samples run 0, 239, 222 and so on, and the 555 samples
        // of a three-channel image cover all 256 values.
        source[i] = static_cast<Sample>((i * 7919) % (static_cast<std::size_t>(maxValue) + 1));
    }
    std::vector<Sample> result(source.size());
    ASSERT_TRUE(param.apply(handle, width, height, param.bits, source.data(), result.data()));
    std::vector<Sample> expected = source;
    if (param.swaps) {
        // Steps by whole pixels and swaps samples 0 and 2. In four-channel layouts the fourth
        // sample stays as in the source, so the call must pass it through.
        for (std::size_t i = 0; i < expected.size(); i += param.channels) {
            std::swap(expected[i], expected[i + 2]);
        }
    }
    EXPECT_EQ(result, expected);
    // In place, as callers may pass one buffer.
    std::vector<Sample> inPlace = source;
    ASSERT_TRUE(param.apply(handle, width, height, param.bits, inPlace.data(), inPlace.data()));
    EXPECT_EQ(inPlace, expected);
}

TEST_P(CudaLut3DLayout, IdentityTableKeepsEverySample) {
    const LayoutCase& param = GetParam();
    ScopedStandIn standIn;
    const std::vector<float> table = IdentityTable(33);
    void* handle = cuda_SetIdi3DLUT(table.data(), 33);
    ASSERT_NE(handle, nullptr);
    // The sample type must match the depth the call is given, because the images go in as untyped
    // pointers. The 12-bit case uses 16-bit storage with values up to 4095.
    if (param.bits == 8) {
        ExpectIdentity<std::uint8_t>(param, handle);
    } else {
        ExpectIdentity<std::uint16_t>(param, handle);
    }
    // An ASSERT that fails in the helper returns from the helper alone, so the table is still
    // released here.
    EXPECT_TRUE(cuda_ReleaseIdi3DLUT(handle));
    EXPECT_EQ(standIn.Runtime().LiveAllocations(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, CudaLut3DLayout,
    ::testing::Values(LayoutCase{"Bgr8", cuda_ApplyBGRByIridas3D, 3, false, 8},
                      LayoutCase{"Bgr16", cuda_ApplyBGRByIridas3D, 3, false, 16},
                      LayoutCase{"RgbToBgr8", cuda_ApplyRGBToBGRByIridas3D, 3, true, 8},
                      LayoutCase{"RgbToBgr12", cuda_ApplyRGBToBGRByIridas3D, 3, true, 12},
                      LayoutCase{"Bgrx8", cuda_ApplyBGRxByIridas3D, 4, false, 8},
                      LayoutCase{"Bgrx16", cuda_ApplyBGRxByIridas3D, 4, false, 16},
                      LayoutCase{"RgbxToBgrx8", cuda_ApplyRGBxToBGRxByIridas3D, 4, true, 8},
                      LayoutCase{"RgbxToBgrx16", cuda_ApplyRGBxToBGRxByIridas3D, 4, true, 16}),
    testing_support::CaseName());

// A table that maps red to blue-only output and interpolates between its two corners.
TEST(CudaLut3D, InterpolatesBetweenEntriesAndUpdatesInPlace) {
    ScopedStandIn standIn;
    const std::vector<float> redToBlue = MakeTable(2, [](float r, float, float) {
        return std::array{0.0f, 0.0f, r};
    });
    void* handle = cuda_SetIdi3DLUT(redToBlue.data(), 2);
    ASSERT_NE(handle, nullptr);
    // Source B, G, R.
    const std::uint8_t source[6] = {10, 20, 200, 0, 0, 255};
    std::uint8_t result[6] = {};
    ASSERT_TRUE(cuda_ApplyBGRByIridas3D(handle, 2, 1, 8, source, result));
    EXPECT_EQ(std::vector<std::uint8_t>(result, result + 6),
              (std::vector<std::uint8_t>{200, 0, 0, 255, 0, 0}));

    const std::vector<float> identity = IdentityTable(5);
    // The update changes the size from 2 to 5 under the same handle. One live allocation
    // afterwards shows that the old table's memory didn't stay behind beside the new one.
    ASSERT_TRUE(cuda_ForceUpdateIdi3DLUT(handle, identity.data(), 5));
    EXPECT_EQ(static_cast<CudaLut3D*>(handle)->size, 5);
    EXPECT_EQ(static_cast<CudaLut3D*>(handle)->sizeLog2, 2);
    EXPECT_EQ(standIn.Runtime().LiveAllocations(), 1);
    ASSERT_TRUE(cuda_ApplyBGRByIridas3D(handle, 2, 1, 8, source, result));
    EXPECT_EQ(std::vector<std::uint8_t>(result, result + 6),
              std::vector<std::uint8_t>(source, source + 6));
    EXPECT_TRUE(cuda_ReleaseAllLut());
    EXPECT_EQ(standIn.Runtime().LiveAllocations(), 0);
}

TEST(CudaLut3D, RefusedArgumentsAndAFailedLaunchLeaveTheImage) {
    ScopedStandIn standIn;
    const std::vector<float> table = IdentityTable(2);
    void* handle = cuda_SetIdi3DLUT(table.data(), 2);
    ASSERT_NE(handle, nullptr);
    const std::uint8_t source[3] = {1, 2, 3};
    // The nines are a marker: if they survive, neither the refused calls nor the failed launch
    // wrote to the result.
    std::uint8_t result[3] = {9, 9, 9};
    EXPECT_FALSE(cuda_ApplyBGRByIridas3D(handle, 0, 1, 8, source, result));
    EXPECT_FALSE(cuda_ApplyBGRByIridas3D(handle, 1, -1, 8, source, result));
    EXPECT_FALSE(cuda_ApplyBGRByIridas3D(handle, 1, 1, 17, source, result));
    EXPECT_FALSE(cuda_ApplyBGRByIridas3D(handle, 1, 1, 8, nullptr, result));
    standIn.Runtime().InjectFailure("LaunchLut3D", kCudaErrorLaunchFailure);
    // A failed launch is reported by returning false, unlike the failures in the death test below,
    // which end the process.
    EXPECT_FALSE(cuda_ApplyBGRByIridas3D(handle, 1, 1, 8, source, result));
    EXPECT_EQ(std::vector<std::uint8_t>(result, result + 3), (std::vector<std::uint8_t>{9, 9, 9}));
    // The remaining allocation is the table, so the working memory of the failed call has been
    // given back.
    EXPECT_EQ(standIn.Runtime().LiveAllocations(), 1);
    EXPECT_TRUE(cuda_ReleaseIdi3DLUT(handle));
}

TEST(CudaLut3D, WithoutADeviceTheRegistryIsLeftAlone) {
    ScopedStandIn standIn;
    const std::vector<float> table = IdentityTable(2);
    void* handle = cuda_SetIdi3DLUT(table.data(), 2);
    ASSERT_NE(handle, nullptr);
    {
        ScopedStandIn none(std::vector<CudaDeviceProperties>{});
        EXPECT_EQ(cuda_SetIdi3DLUT(table.data(), 2), nullptr);
        EXPECT_FALSE(cuda_AddRefIdi3DLUT(handle));
        EXPECT_FALSE(cuda_ReleaseAllLut());
        EXPECT_EQ(none.Runtime().Calls("Malloc"), 0);
    }
    // True shows that the table survived the refused ReleaseAll with its single reference
    // unchanged.
    EXPECT_TRUE(cuda_ReleaseIdi3DLUT(handle));
}

class CudaLut3DDeath : public ::testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

struct FailureCase {
    const char* name;
    const char* operation;
    // Calls of that name that succeed first: for Malloc, 0 hits the table's allocation and 1 the
    // image's.
    std::int32_t skip;
};

TEST_F(CudaLut3DDeath, AFailedRuntimeCallEndsTheProcess) {
    const FailureCase cases[] = {{"upload allocation", "Malloc", 0},
                                 {"upload copy", "CopyToDevice", 0},
                                 {"image allocation", "Malloc", 1},
                                 {"result copy", "CopyToHost", 0},
                                 {"release", "Free", 0}};
    for (const FailureCase& failure : cases) {
        // Names the case in the failure output, since the cases share one EXPECT_EXIT.
        SCOPED_TRACE(failure.name);
        // The child runs the same sequence in each case: create, apply, release. The injected
        // failure decides at which step it ends, and a child that got through the whole sequence
        // would fail the expectation.
        EXPECT_EXIT(
            {
                ScopedStandIn standIn;
                standIn.Runtime().InjectFailure(failure.operation, kCudaErrorMemoryAllocation, 1,
                                                failure.skip);
                const std::vector<float> table = IdentityTable(2);
                void* handle = cuda_SetIdi3DLUT(table.data(), 2);
                std::uint8_t pixel[3] = {};
                cuda_ApplyBGRByIridas3D(handle, 1, 1, 8, pixel, pixel);
                cuda_ReleaseIdi3DLUT(handle);
            },
            ::testing::ExitedWithCode(1),
            "Cuda error in file 'IridasLut' in line [0-9]+ : simulated CUDA error 2\\.");
    }
}

}  // namespace
}  // namespace cuda
