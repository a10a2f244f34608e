/*
 * Tests how the encoder device list is built from scripted adapters and how
 * ATI_H264Encode_IsSupport answers for one adapter. BuildAtiEncoderDeviceList gets the platform as
 * an argument, picks Direct3D 9 or DXGI by the Windows version, and leaves out adapters that are
 * not AMD, are repeated or cannot encode. It also prints capabilities to the console, which
 * several tests capture. ATI_H264Encode_IsSupport takes no platform and works on the one that
 * ScopedMediaPlatform has installed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeMediaPlatform.h"
#include "gpu/amd/media/AtiEncoderDevices.h"
#include "gpu/amd/media/AtiMediaExports.h"
#include "platform/testing/CaseNames.h"
#include "platform/testing/TestSupport.h"

namespace gpu {
namespace {

using fake::FakeAdapter;
using testing_support::PrintTo;

FakeAdapter Amd(std::uint32_t luid, std::string description, std::int32_t maxWidth = 4096,
                std::int32_t maxHeight = 2160) {
    FakeAdapter adapter;
    adapter.luid = {luid, 0};
    adapter.description = std::move(description);
    adapter.caps->width.max = maxWidth;
    adapter.caps->height.max = maxHeight;
    return adapter;
}

// LUID 99 keeps it apart from the AMD adapters of these tests, so it is not dropped as a repeat
// but for its vendor.
FakeAdapter Intel(std::string description) {
    FakeAdapter adapter = Amd(99, std::move(description));
    adapter.vendorId = 0x8086;
    return adapter;
}

// The builder is expected to report success even when it finds nothing; an empty list is a result,
// not a failure.
std::vector<ATIEncoderDeviceInfo> Build(fake::FakeMediaPlatform& platform) {
    std::vector<ATIEncoderDeviceInfo> devices;
    EXPECT_TRUE(BuildAtiEncoderDeviceList(platform, devices));
    return devices;
}

std::vector<std::string> NamesOf(const std::vector<ATIEncoderDeviceInfo>& devices) {
    std::vector<std::string> names;
    for (const auto& device : devices)
        names.push_back(device.name);
    return names;
}

struct OsCase {
    const char* name;
    OsVersion version;
    AdapterPath path;
    std::vector<std::string> expectedNames;
};

class OsRuleTest : public testing::TestWithParam<OsCase> {};

TEST_P(OsRuleTest, TheVersionChoosesTheAdapterPath) {
    const OsCase& c = GetParam();
    EXPECT_EQ(SelectAdapterPath(c.version), c.path);
    fake::FakeMediaPlatform platform;
    platform.osVersion = c.version;
    // Each path gets a card with a name of its own, so the names in the result tell which list was
    // walked.
    platform.direct3d9Adapters = {Amd(1, "D3D9 card")};
    platform.dxgiAdapters = {Intel("DXGI other"), Amd(2, "DXGI card")};
    testing_support::DebugCapture debug;
    testing::internal::CaptureStdout();
    const auto devices = Build(platform);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(NamesOf(devices), c.expectedNames);
    const bool dxgi = c.path == AdapterPath::Dxgi;
    if (dxgi) {
        // The index counts every DXGI adapter, so the AMD card behind the Intel one is 1. The
        // single feature level recorded shows that just one DirectX 11 start was made for the two
        // adapters.
        EXPECT_EQ(devices.at(0).adapterIndex, 1);
        EXPECT_EQ(platform.runtime->dx11FeatureLevels, std::vector<std::uint32_t>{0xB000});
    }
    EXPECT_EQ(debug.Lines(),
              dxgi ? std::vector<std::wstring>{L"ATI encoder : device name 1 max support "
                                               L"resolution [MaxWith,MaxHeight]"}
                   : std::vector<std::wstring>{});
    // The flag starts as true, so this shows that asserts were turned off, even for the version
    // with no adapter path.
    EXPECT_FALSE(platform.runtime->assertsEnabled);
}

// 10.0 goes the Direct3D 9 way like 6.0 and 6.1, not the DXGI way of 6.2 and 6.3, so a plain test
// for anything newer than 6.1 would break that case.
INSTANTIATE_TEST_SUITE_P(
    Versions, OsRuleTest,
    testing::Values(OsCase{"v6_1", {6, 1}, AdapterPath::Direct3D9, {"D3D9 card"}},
                    OsCase{"v6_0", {6, 0}, AdapterPath::Direct3D9, {"D3D9 card"}},
                    OsCase{"v6_2", {6, 2}, AdapterPath::Dxgi, {"DXGI card"}},
                    OsCase{"v6_3", {6, 3}, AdapterPath::Dxgi, {"DXGI card"}},
                    OsCase{
                        "v10_0_as_the_rule_says", {10, 0}, AdapterPath::Direct3D9, {"D3D9 card"}},
                    OsCase{"v5_1", {5, 1}, AdapterPath::None, {}}),
    testing_support::CaseName());

TEST(EncoderDeviceListTest, KeepsCapableAdaptersOnceWithTheirLimits) {
    fake::FakeMediaPlatform platform;
    FakeAdapter noEncoder = Amd(3, "no encoder");
    noEncoder.encodes = false;
    // Of five adapters two stay: 0 is Intel, 2 repeats the LUID of 1, and 3 cannot create the
    // encoder. The repeat has wider limits, so the 1920 expected below also shows that the first
    // one wins.
    platform.direct3d9Adapters = {Intel("HD"), Amd(1, "R1", 1920, 1088), Amd(1, "R1"), noEncoder,
                                  Amd(4, "R4", 4096, 2304)};
    testing::internal::CaptureStdout();
    const auto devices = Build(platform);
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_EQ(NamesOf(devices), (std::vector<std::string>{"R1", "R4"}));
    EXPECT_EQ(devices[0].adapterIndex, 1);
    EXPECT_EQ(devices[0].maxWidth, 1920);
    EXPECT_EQ(devices[0].maxHeight, 1088);
    EXPECT_EQ(devices[1].adapterIndex, 4);
    EXPECT_EQ(devices[1].maxHeight, 2304);
    // Positions in the list and adapter indices differ: position 1 holds adapter 4. Positions past
    // the end or below zero give -1.
    EXPECT_EQ(AdapterAtPosition(devices, 1), 4);
    EXPECT_EQ(AdapterAtPosition(devices, 2), -1);
    EXPECT_EQ(AdapterAtPosition(devices, -1), -1);
    const std::string firstCaps =
        "\t\t\tWidth: [64-1920]\n\t\t\tHeight: [64-1088]\n\t\t\tVertical alignment: 2 lines.\n"
        "\t\t\tInterlaced support: no\n\t\t\tTotal of 1 pixel format(s) supported:\n"
        "\t\t\t\tNV12\n\t\t\tTotal of 1 memory type(s) supported:\n\t\t\t\tDX9\n";
    // Just the start is compared, since the capabilities of R4 are printed as well.
    EXPECT_EQ(console.substr(0, firstCaps.size()), firstCaps);
}

TEST(EncoderDeviceListTest, NothingFoundGivesAnEmptyListAndAdapterMinusOne) {
    struct Case {
        const char* name;
        void (*arrange)(fake::FakeMediaPlatform&);
    };
    const Case cases[] = {
        {"no_amd_adapter", [](fake::FakeMediaPlatform& p) { p.direct3d9Adapters = {Intel("HD")}; }},
        {"no_runtime", [](fake::FakeMediaPlatform& p) { p.runtimeInstalled = false; }},
        {"no_capability_manager",
         [](fake::FakeMediaPlatform& p) { p.runtime->capabilityManagerFails = true; }},
        {"no_direct3d", [](fake::FakeMediaPlatform& p) { p.direct3dAvailable = false; }},
    };
    for (const Case& c : cases) {
        fake::FakeMediaPlatform platform;
        // Every case starts from a working adapter, and `arrange` then takes one thing away.
        platform.direct3d9Adapters = {Amd(1, "R1")};
        c.arrange(platform);
        const auto devices = Build(platform);
        EXPECT_TRUE(devices.empty()) << c.name;
        EXPECT_EQ(AdapterAtPosition(devices, 0), -1) << c.name;
    }
}

TEST(EncoderDeviceListTest, MissingInputCapsAreReportedAndLeaveTheAdapterOut) {
    fake::FakeMediaPlatform platform;
    platform.direct3d9Adapters = {Amd(1, "R1")};
    platform.direct3d9Adapters[0].caps.reset();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Build(platform).empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: ioCaps == NULL\n");
}

TEST(EncodeSupportTest, TheEncoderMustBeCreatableOnTheAdapter) {
    fake::FakeMediaPlatform platform;
    FakeAdapter noEncoder = Amd(2, "no encoder");
    noEncoder.encodes = false;
    platform.direct3d9Adapters = {Amd(1, "R1"), noEncoder};
    ScopedMediaPlatform installed(platform);
    EXPECT_TRUE(ATI_H264Encode_IsSupport(0));
    EXPECT_FALSE(ATI_H264Encode_IsSupport(1));
    EXPECT_FALSE(ATI_H264Encode_IsSupport(2));  // no such adapter
    EXPECT_FALSE(ATI_H264Encode_IsSupport(-1));
    // Each of the four calls so far has ended its context, also those that answered false.
    EXPECT_EQ(platform.runtime->contextsTerminated, 4);
    platform.runtime->contextFails = true;
    EXPECT_FALSE(ATI_H264Encode_IsSupport(0));
    platform.runtimeInstalled = false;
    EXPECT_FALSE(ATI_H264Encode_IsSupport(0));
}

}  // namespace
}  // namespace gpu
