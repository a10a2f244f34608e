/*
 * Checks which display adapters count as AMD cards and how OpenCL devices are named after them.
 * The walk tests hand scripted adapter lists straight to CollectAmdAdapters and compare the
 * positions it keeps. The naming tests mix two sources: the adapters come from a FakeMediaPlatform
 * put in place by ScopedMediaPlatform, the devices from the OpenCL platform of the machine. The
 * fake must therefore be installed before Initialize, which collects the names; UnInitialize drops
 * them again.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "FakeMediaPlatform.h"
#include "gpu/amd/AdapterNamedDevice.h"
#include "gpu/amd/media/AmdAdapters.h"
#include "platform/testing/CaseNames.h"

namespace gpu {
namespace {

using fake::FakeAdapter;
using testing_support::PrintTo;

constexpr std::uint32_t kIntel = 0x8086;

// Tests make one card appear twice by giving two adapters the same `luid` number.
FakeAdapter Adapter(std::uint32_t vendor, std::uint32_t luid, std::string description,
                    ModeProbe probe = ModeProbe::Found) {
    FakeAdapter adapter;
    adapter.vendorId = vendor;
    adapter.luid = {luid, 0};
    adapter.description = std::move(description);
    adapter.probe = probe;
    return adapter;
}

// The expected indices are positions in the scripted list, not in the result: an Intel adapter at
// 0 is skipped but still counted, so the AMD one after it is expected as 1.
struct WalkCase {
    const char* name;
    std::vector<FakeAdapter> adapters;
    std::vector<std::uint32_t> expectedIndices;
};

class AdapterWalkTest : public testing::TestWithParam<WalkCase> {};

TEST_P(AdapterWalkTest, KeepsEachAmdAdapterOnce) {
    fake::FakeMediaPlatform platform;
    platform.direct3d9Adapters = GetParam().adapters;
    const auto adapters = CollectAmdAdapters(*platform.CreateDirect3D9Ex());
    std::vector<std::uint32_t> indices;
    for (const AmdAdapter& adapter : adapters) {
        indices.push_back(adapter.index);
        EXPECT_EQ(adapter.description, GetParam().adapters[adapter.index].description);
    }
    EXPECT_EQ(indices, GetParam().expectedIndices);
}

// NotAvailable and Failed differ: an adapter with no mode available is kept and the walk goes on,
// whereas a failed probe drops that adapter and ends the walk, so C is not reached and {0}
// remains.
INSTANTIATE_TEST_SUITE_P(
    Walks, AdapterWalkTest,
    testing::Values(
        WalkCase{"none", {}, {}},
        WalkCase{"duplicate_luid", {Adapter(0x1002, 7, "R1"), Adapter(0x1002, 7, "R1")}, {0}},
        WalkCase{"intel_then_amd", {Adapter(kIntel, 1, "HD"), Adapter(0x1002, 2, "R2")}, {1}},
        WalkCase{"not_available_goes_on",
                 {Adapter(0x1002, 1, "A", ModeProbe::NotAvailable), Adapter(0x1002, 2, "B")},
                 {0, 1}},
        WalkCase{"failure_ends_the_walk",
                 {Adapter(0x1002, 1, "A"), Adapter(0x1002, 2, "B", ModeProbe::Failed),
                  Adapter(0x1002, 3, "C")},
                 {0}},
        WalkCase{"two_cards", {Adapter(0x1002, 1, "A"), Adapter(0x1002, 2, "B")}, {0, 1}}),
    testing_support::CaseName());

// The AMD naming over the machine's OpenCL platform, so the real device queries run.
class PoclPlatformDevice : public COpenCLComputDevice {
  public:
    // pocl can offer the CPU as its device, which a search limited to GPUs would pass over.
    PoclPlatformDevice() { gpuOnly_ = false; }
    std::string GetVendorName() const override { return "The pocl project"; }
    std::span<const std::uint8_t> GetKernelSource() const override { return {}; }
    std::string GetBuildOptions() const override { return {}; }
};

class NamedPoclDevice final : public AdapterNamedDevice<PoclPlatformDevice> {
  public:
    const std::vector<std::string>& Names() const { return adapterNames; }
};

// FormatDeviceName rewrites the name in place, so the buffer starts out with the OpenCL name and
// has the full capacity to grow into.
std::string Formatted(NamedPoclDevice& device, const char* openclName, std::int32_t index) {
    std::array<char, kDeviceNameCapacity> name{};
    std::snprintf(name.data(), name.size(), "%s", openclName);
    device.FormatDeviceName(name.data(), 0, index);
    return name.data();
}

TEST(AdapterNamedDeviceTest, NamesDevicesAfterTheAmdAdaptersByPosition) {
    fake::FakeMediaPlatform platform;
    // Three adapters leave one name: the Intel one is skipped and the second Radeon repeats LUID
    // 2.
    platform.direct3d9Adapters = {Adapter(kIntel, 1, "Intel HD"), Adapter(0x1002, 2, "Radeon"),
                                  Adapter(0x1002, 2, "Radeon")};
    ScopedMediaPlatform installed(platform);
    NamedPoclDevice device;
    ASSERT_TRUE(device.Initialize()) << "no OpenCL platform of the test machine";
    EXPECT_EQ(device.Names(), std::vector<std::string>{"Radeon"});
    std::array<char, kDeviceNameCapacity> name{};
    device.DeviceInfo(0, name.data(), nullptr, nullptr);  // the name, suitable or not
    EXPECT_STREQ(name.data(), "Radeon(#0)");
    // Devices beyond the adapters keep their OpenCL names.
    EXPECT_EQ(Formatted(device, "cpu device", 1), "cpu device(#1)");
    EXPECT_EQ(Formatted(device, "cpu device", -1), "cpu device(#-1)");
    // Collected again, not added to, after a new start.
    EXPECT_TRUE(device.UnInitialize());
    EXPECT_TRUE(device.Names().empty());
    EXPECT_EQ(Formatted(device, "cpu device", 0), "cpu device(#0)");
    ASSERT_TRUE(device.Initialize());
    // Starting a device that is already started succeeds and leaves the single name as it was.
    EXPECT_TRUE(device.Initialize());
    EXPECT_EQ(device.Names(), std::vector<std::string>{"Radeon"});
    device.UnInitialize();
}

TEST(AdapterNamedDeviceTest, WithoutDirect3DTheOpenCLNamesStay) {
    fake::FakeMediaPlatform platform;
    platform.direct3dAvailable = false;
    ScopedMediaPlatform installed(platform);
    NamedPoclDevice device;
    ASSERT_TRUE(device.Initialize());
    EXPECT_TRUE(device.Names().empty());
    EXPECT_EQ(Formatted(device, "cpu device", 0), "cpu device(#0)");
    device.UnInitialize();
}

}  // namespace
}  // namespace gpu
