/*
 * Checks that a plugin identifier's text parses into bytes, looking at the first and the
 * sixteenth.
 */
#include <gtest/gtest.h>

#include "gpu/intel/media/MediaSdk.h"

namespace gpu::intel {
namespace {

TEST(MediaSdkTest, PluginIdentifiersParseTwoDigitsAByte) {
    const auto uid = ParsePluginUid(kHevcEncodeGpuPlugin);
    ASSERT_TRUE(uid);
    EXPECT_EQ(uid->Data[0], 0xE5);
    EXPECT_EQ(uid->Data[15], 0x0B);
}

}  // namespace
}  // namespace gpu::intel
