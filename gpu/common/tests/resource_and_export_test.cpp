#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "FixtureResources.h"
#include "platform/Resource.h"
#include "platform/testing/TestSupport.h"

namespace gpu {
namespace {

TEST(ResourceTest, EmbedsEachFileExactly) {
    std::ifstream file(FIXTURE_KERNELS_FILE, std::ios::binary);
    const std::vector<std::uint8_t> expected{std::istreambuf_iterator<char>(file), {}};
    const auto kernels = platform::FindResource(FixtureResources(), 102);
    ASSERT_TRUE(kernels.has_value());
    EXPECT_EQ(std::vector<std::uint8_t>(kernels->begin(), kernels->end()), expected);
    const auto empty = platform::FindResource(FixtureResources(), 7);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
    EXPECT_FALSE(platform::FindResource(FixtureResources(), 103).has_value());
    EXPECT_EQ(platform::LoadResourceOrExit(FixtureResources(), 102).size(), expected.size());
}

TEST(ResourceDeathTest, MissingResourceEndsTheProcessWithTheLowBitsOfItsCode) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            testing_support::ScopedEnvironment debug("TARNEL_DEBUG", "1");
            platform::LoadResourceOrExit(FixtureResources(), 101);
        },
        testing::ExitedWithCode(platform::kResourceNotFound & 0xFF),
        "FindResource failed with error 1814: ");
}

class PluginTest : public testing::Test {
  protected:
    void SetUp() override {
        handle_ = dlopen(FIXTURE_PLUGIN_FILE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
    }
    void TearDown() override {
        if (handle_ != nullptr) dlclose(handle_);
    }
    void* handle_ = nullptr;
};

TEST_F(PluginTest, OnlyTheExportsAreVisibleAndCallsBindInside) {
    EXPECT_NE(dlsym(handle_, "Fixture_Throw"), nullptr);
    EXPECT_NE(dlsym(handle_, "Fixture_Echo"), nullptr);
    EXPECT_EQ(dlsym(handle_, "_Z13FixtureHiddeni"), nullptr);
    link_map* map = nullptr;
    ASSERT_EQ(dlinfo(handle_, RTLD_DI_LINKMAP, &map), 0);
    bool symbolic = false;
    for (const ElfW(Dyn)* entry = map->l_ld; entry->d_tag != DT_NULL; ++entry) {
        if (entry->d_tag == DT_SYMBOLIC) symbolic = true;
        if (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_SYMBOLIC) != 0) symbolic = true;
    }
    EXPECT_TRUE(symbolic);
}

TEST_F(PluginTest, ExportsTakePointerSizedValuesAndBoolsByTheLowByte) {
    using Echo = std::uintptr_t (*)(std::uintptr_t);
    using Throw = std::int32_t (*)(std::int32_t);
    const auto echo = reinterpret_cast<Echo>(dlsym(handle_, "Fixture_Echo"));
    const auto throwing = reinterpret_cast<Throw>(dlsym(handle_, "Fixture_Throw"));
    ASSERT_NE(echo, nullptr);
    ASSERT_NE(throwing, nullptr);
    const std::uintptr_t user = std::uintptr_t{0x1234'5678'9ABC'DEF0};
    EXPECT_EQ(echo(user), user);
    EXPECT_EQ(throwing(0x100), 1);  // low byte 0: false
    // An exception inside becomes the failure result and a debug line; the plug-in has its own
    // debug sink, so its line is seen on stderr.
    testing_support::ScopedEnvironment debug("TARNEL_DEBUG", "1");
    testing_support::StderrCapture stderrText;
    EXPECT_EQ(throwing(0x101), 0);
    EXPECT_NE(stderrText.Text().find("Fixture_Throw: refused"), std::string::npos);
}

}  // namespace
}  // namespace gpu
