// The maximum frame size: registry values, the caller's setting, and the cap.
#include <gtest/gtest.h>

#include "gpu/cuda/Exports.h"
#include "gpu/cuda/FrameSize.h"
#include "platform/Registry.h"
#include "platform/testing/TestSupport.h"

namespace cuda {
namespace {

// Checks how the process-wide maximum frame size is chosen. Registry values are planted through
// store_, ReadFrameSizeForPool turns them into the maximum, and MaxFrameSize reports the result,
// while TSL_CudaSetBufferSize sets it directly. The maximum outlives a single test, so the fixture
// resets it before and after each one.
constexpr wchar_t kKey[] = L"Software\\Tessal";

class CudaFrameSize : public ::testing::Test {
  protected:
    void SetUp() override { ResetFrameSizeForTesting(); }
    void TearDown() override { ResetFrameSizeForTesting(); }

    // Declared before store_, so the temporary registry is in place when store_ is opened and
    // outlives it.
    testing_support::TempRegistry registry_;
    platform::Registry store_ = platform::Registry::CurrentUser();
};

TEST_F(CudaFrameSize, RegistryValuesCountAbove2048) {
    // 2048 is the highest ignored value: the width stays 8192, and the stored number is left as it
    // was.
    ASSERT_TRUE(store_.SetDword(kKey, L"GPUJpegWidth", 2048));
    testing_support::DebugCapture capture;
    FrameSize size = ReadFrameSizeForPool();
    EXPECT_EQ(size.width, 8192);
    EXPECT_EQ(size.height, 4096);
    EXPECT_EQ(store_.GetDword(kKey, L"GPUJpegWidth"), 2048u);
    // The missing height is written back as the current maximum.
    EXPECT_EQ(store_.GetDword(kKey, L"GPUJpegHeight"), 4096u);
    EXPECT_NE(
        capture.Joined().find(L"***CUDA allocate buffer size  : width 8192 and height 4096***"),
        std::wstring::npos);

    ASSERT_TRUE(store_.SetDword(kKey, L"GPUJpegWidth", 2049));
    // A height of the wrong type counts as missing and is replaced by the number 4096.
    ASSERT_TRUE(store_.SetString(kKey, L"GPUJpegHeight", L"tall"));
    size = ReadFrameSizeForPool();
    EXPECT_EQ(size.width, 2049);
    EXPECT_EQ(size.height, 4096);
    EXPECT_EQ(store_.GetDword(kKey, L"GPUJpegHeight"), 4096u);
    EXPECT_EQ(BatchCapacity(MaxFrameSize()), 2049u * 4096u);
}

TEST_F(CudaFrameSize, CallersSettingStopsRegistryReads) {
    // The sides are judged separately: 2048 is ignored and 5000 is taken, yet the call as a whole
    // ends registry reads and write-backs.
    TSL_CudaSetBufferSize(2048, 5000);
    EXPECT_EQ(MaxFrameSize().width, 8192);
    EXPECT_EQ(MaxFrameSize().height, 5000);
    ASSERT_TRUE(store_.SetDword(kKey, L"GPUJpegWidth", 3000));
    const FrameSize size = ReadFrameSizeForPool();
    EXPECT_EQ(size.width, 8192);
    EXPECT_EQ(size.height, 5000);
    EXPECT_FALSE(store_.GetDword(kKey, L"GPUJpegHeight").has_value());
}

TEST_F(CudaFrameSize, HugeValuesAreCapped) {
    // As a signed 32-bit number this would be -1 and fall under the 2048 threshold; it has to
    // count as a huge width instead.
    ASSERT_TRUE(store_.SetDword(kKey, L"GPUJpegWidth", 0xFFFFFFFFu));
    EXPECT_EQ(ReadFrameSizeForPool().width, kMaxFrameSide);
    TSL_CudaSetBufferSize(0x7FFFFFFF, 0x7FFFFFFF);
    EXPECT_EQ(MaxFrameSize().width, kMaxFrameSide);
    EXPECT_EQ(MaxFrameSize().height, kMaxFrameSide);
    // Values of 2048 or less, negative ones included, change nothing.
    TSL_CudaSetBufferSize(-5, 2048);
    EXPECT_EQ(MaxFrameSize().width, kMaxFrameSide);
}

}  // namespace
}  // namespace cuda
