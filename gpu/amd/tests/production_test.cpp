#include <dlfcn.h>
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "gpu/amd/media/AtiMediaExports.h"
#include "gpu/amd/media/MediaPlatform.h"
#include "tests/support/DynamicSymbols.h"

namespace gpu {
namespace {

template <typename Function>
Function Symbol(void* library, const char* name) {
    return reinterpret_cast<Function>(dlsym(library, name));
}

// The library as a caller loads it, on this machine's own platform: no media runtime.
TEST(ProductionTest, TheLibraryFindsNoRuntimeAndGivesNoHandles) {
    void* library = dlopen(ATI_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto isSupport =
        Symbol<decltype(&ATI_H264Encode_IsSupport)>(library, "ATI_H264Encode_IsSupport");
    const auto encodeInit = Symbol<decltype(&ATI_H264Encode_Init)>(library, "ATI_H264Encode_Init");
    const auto decodeInit = Symbol<decltype(&ATI_H264Decode_Init)>(library, "ATI_H264Decode_Init");
    ASSERT_TRUE(isSupport && encodeInit && decodeInit);
    for (std::int32_t adapter : {0, 1, -1})
        EXPECT_FALSE(isSupport(adapter)) << adapter;
    std::int32_t pitch = -7;
    EXPECT_EQ(encodeInit(0, 1920, 1080, 5'000'000, 30, 0, &pitch, nullptr, 0), nullptr);
    EXPECT_EQ(pitch, -7);
    EXPECT_EQ(decodeInit(0, 1920, 1080, nullptr, 0), nullptr);
    dlclose(library);
}

TEST(ProductionTest, ThePlatformOfThisSystemHasNothing) {
    MediaPlatform& platform = CurrentMediaPlatform();
    EXPECT_EQ(platform.LoadRuntime(), nullptr);
    EXPECT_EQ(platform.CreateDirect3D9Ex(), nullptr);
    EXPECT_EQ(platform.CreateDxgiFactory(), nullptr);
    EXPECT_EQ(platform.CreateDirect3D9Device(0), nullptr);
    EXPECT_EQ(platform.CreateDirect3D11Device(0), nullptr);
    EXPECT_FALSE(ATI_H264Encode_IsSupport(0));
}

TEST(ProductionTest, TheMediaExportsAreDynamicSymbols) {
    std::set<std::string> expected;
    std::stringstream names(ATI_EXPORTS);
    for (std::string name; std::getline(names, name, ',');)
        expected.insert(name);
    EXPECT_EQ(expected.size(), 7U);
    std::set<std::string> media;
    for (const std::string& symbol : testing_support::DynamicSymbols(ATI_LIBRARY_FILE)) {
        if (symbol.starts_with("ATI_")) media.insert(symbol);
    }
    EXPECT_EQ(media, expected);
    EXPECT_TRUE(testing_support::DynamicSymbols(ATI_LIBRARY_FILE).contains("Opencl_JpegEncode"));
}

}  // namespace
}  // namespace gpu
