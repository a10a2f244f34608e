// The device list and its exports, over the stand-in and over the real runtime of this machine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gpu/cuda/DeviceList.h"
#include "gpu/cuda/Exports.h"
#include "gpu/cuda/tests/StandInRuntime.h"
#include "platform/testing/CaseNames.h"
#include "platform/testing/TestSupport.h"

namespace cuda {
namespace {

using cuda_test::ScopedStandIn;

TEST(CudaDeviceList, EnumeratesOnceAndDescribesEachDevice) {
    testing_support::DebugCapture capture;
    ScopedStandIn standIn(
        {SimulatedRuntime::Device("Alpha", 8, 6), SimulatedRuntime::Device("Beta")});
    EXPECT_EQ(cuda_GetCudaDevice(), 2);
    EXPECT_EQ(TSL_CudaGetCudaDevice(), 2);
    // Two queries through both export names cost a single call to the runtime, because the second
    // is answered from the list.
    EXPECT_EQ(standIn.Runtime().Calls("GetDeviceCount"), 1);
    EXPECT_NE(capture.Joined().find(L"*****cudaGetDeviceCount :: Error 0 count 2***********"),
              std::wstring::npos);

    char name[256] = {};
    std::int32_t major = 0;
    std::int32_t minor = 0;
    ASSERT_TRUE(cuda_GetCudaDeviceInfo(1, name, &major, &minor));
    // The reported name is the device name followed by its list index.
    EXPECT_STREQ(name, "Beta(#1)");
    EXPECT_EQ(major, 7);
    EXPECT_EQ(minor, 5);
    EXPECT_NE(capture.Joined().find(L"Nvidia card : Beta. Version : 7, 5"), std::wstring::npos);

    std::int32_t count = 0;
    EXPECT_TRUE(cuda_GetmultiProcessorCount(0, &count));
    EXPECT_EQ(count, 40);
}

TEST(CudaDeviceList, IndexAtTheCountWritesNothing) {
    ScopedStandIn standIn;
    char name[256] = "untouched";
    std::int32_t major = -7;
    std::int32_t minor = -7;
    std::int32_t count = -7;
    // With one device the valid index is 0, so 1 is the first one past the end and -1 lies below
    // the range. The preset values show that a refused call leaves its outputs alone.
    EXPECT_FALSE(cuda_GetCudaDeviceInfo(1, name, &major, &minor));
    EXPECT_FALSE(TSL_CudaGetCudaDeviceInfo(-1, name, &major, &minor));
    EXPECT_FALSE(cuda_GetmultiProcessorCount(1, &count));
    EXPECT_STREQ(name, "untouched");
    EXPECT_EQ(major, -7);
    EXPECT_EQ(minor, -7);
    EXPECT_EQ(count, -7);
    EXPECT_FALSE(cuda_InitCudaDevice(1));
    EXPECT_FALSE(cuda_IsFermiSupport(1));
}

// The two expectations are separate because neither implies the other: major 1 initialises without
// being capable, and major 999 is capable without initialising.
struct CapabilityCase {
    const char* name;
    std::int32_t major;
    bool initialises;
    bool capable;
};
using testing_support::PrintTo;

class CudaDeviceCapability : public ::testing::TestWithParam<CapabilityCase> {};

TEST_P(CudaDeviceCapability, DecidesInitialisationAndLoading) {
    const CapabilityCase& param = GetParam();
    ScopedStandIn standIn({SimulatedRuntime::Device("Card", param.major, 0)});
    EXPECT_EQ(cuda_InitCudaDevice(0), param.initialises);
    // -1 means that no device was selected, so a refused major must leave the runtime's selection
    // untouched.
    EXPECT_EQ(standIn.Runtime().SelectedDevice(), param.initialises ? 0 : -1);
    EXPECT_EQ(cuda_IsFermiSupport(0), param.capable);
    // Un-initialisation succeeds only for a device whose initialisation did.
    EXPECT_EQ(cuda_UnInitCudaDevice(0), param.initialises);
}

INSTANTIATE_TEST_SUITE_P(Majors, CudaDeviceCapability,
                         ::testing::Values(CapabilityCase{"Zero", 0, false, false},
                                           CapabilityCase{"One", 1, true, false},
                                           CapabilityCase{"Two", 2, true, true},
                                           CapabilityCase{"Turing", 7, true, true},
                                           CapabilityCase{"Bogus999", 999, false, true}),
                         testing_support::CaseName());

TEST(CudaDeviceList, InitialisesEachDeviceOnce) {
    ScopedStandIn standIn;
    // The failure applies to one call and is not remembered: the first attempt fails, the second
    // selects the device, and the third needs no call. That makes two SetDevice calls for three
    // attempts.
    standIn.Runtime().InjectFailure("SetDevice", kCudaErrorInvalidDevice);
    EXPECT_FALSE(cuda_InitCudaDevice(0));
    EXPECT_TRUE(cuda_InitCudaDevice(0));
    EXPECT_TRUE(cuda_InitCudaDevice(0));
    EXPECT_EQ(standIn.Runtime().Calls("SetDevice"), 2);
}

TEST(CudaDeviceList, UnreadableDevicesAndAFailedCountLeaveTheListShort) {
    {
        ScopedStandIn standIn({SimulatedRuntime::Device("A"), SimulatedRuntime::Device("B")});
        // The failure hits device A, which is left out. B, second on the runtime, moves up to list
        // index 0 and is named accordingly.
        standIn.Runtime().InjectFailure("GetDeviceProperties", kCudaErrorInvalidDevice);
        char name[256] = {};
        std::int32_t major = 0;
        std::int32_t minor = 0;
        EXPECT_EQ(cuda_GetCudaDevice(), 1);
        ASSERT_TRUE(cuda_GetCudaDeviceInfo(0, name, &major, &minor));
        EXPECT_STREQ(name, "B(#0)");
    }
    ScopedStandIn standIn;
    standIn.Runtime().InjectFailure("GetDeviceCount", kCudaErrorNoDevice);
    EXPECT_EQ(cuda_GetCudaDevice(), 0);
    EXPECT_FALSE(cuda_InitCudaDevice(0));
}

// This machine has the runtime but no driver: every call fails, so there is no device.
TEST(CudaDeviceList, RealRuntimeWithoutADeviceReportsNone) {
    // Drops a list filled by an earlier test, which would otherwise answer for the real runtime;
    // the reset at the end keeps this empty list from later tests.
    ResetDeviceList();
    char name[256] = "untouched";
    std::int32_t major = 0;
    std::int32_t minor = 0;
    EXPECT_EQ(cuda_GetCudaDevice(), 0);
    EXPECT_FALSE(cuda_GetCudaDeviceInfo(0, name, &major, &minor));
    EXPECT_STREQ(name, "untouched");
    EXPECT_FALSE(cuda_InitCudaDevice(0));
    EXPECT_FALSE(cuda_UnInitCudaDevice(0));
    EXPECT_FALSE(cuda_IsFermiSupport(0));
    // Room for 2 x 2 x 2 entries of three floats, matching the size of 2 passed with it.
    const float table[8 * 3] = {};
    EXPECT_EQ(cuda_SetIdi3DLUT(table, 2), nullptr);
    EXPECT_FALSE(cuda_ReleaseAllLut());
    ResetDeviceList();
}

}  // namespace
}  // namespace cuda
