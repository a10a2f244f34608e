/*
 * Exercises the device-selection and sizing helpers as plain calculations: text, numbers and
 * registry values go in, and the results are compared with fixed expectations. Most checks are
 * tables of named cases fed to a parameterised test, so a new boundary needs just one more row.
 * Tests that depend on settings create a temporary registry first, store their values in it and
 * only then call the reader, since the reader takes its input from there. Device handles are plain
 * addresses of array elements and stand for no real device.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "gpu/opencl_jpeg/DeviceDiscovery.h"
#include "gpu/opencl_jpeg/JpegBufferSet.h"
#include "gpu/opencl_jpeg/OpenCLErrorName.h"
#include "platform/Registry.h"
#include "platform/testing/CaseNames.h"
#include "platform/testing/TestSupport.h"

namespace gpu {
namespace {

using testing_support::PrintTo;

struct VersionCase {
    const char* name;
    const char* text;
    std::int32_t major;
    std::int32_t minor;
    bool accepted;
};

class VersionTest : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionTest, ParsesFromPositionSevenAndAcceptsOnePointTwoAndLater) {
    const VersionCase& c = GetParam();
    // The number starts at position 7, just after "OpenCL ". The text "OpenCL" has six characters,
    // so that position lies past its end and the expected result is 0.0, which is refused.
    const OpenCLVersion version = ParseOpenCLVersion(c.text);
    EXPECT_EQ(version.major, c.major);
    EXPECT_EQ(version.minor, c.minor);
    EXPECT_EQ(VersionAccepted(version), c.accepted);
}

// Two rows fix less obvious parsing rules. Without a full stop the digits all belong to the major
// number, so "OpenCL 12 Vendor" is 12.0. Digits too long for 32 bits stop at 1000000 instead of
// overflowing, and the minor number after the full stop is still read as 1.
INSTANTIATE_TEST_SUITE_P(
    Versions, VersionTest,
    testing::Values(
        VersionCase{"one_one", "OpenCL 1.1 Vendor", 1, 1, false},
        VersionCase{"one_zero", "OpenCL 1.0 Vendor", 1, 0, false},
        VersionCase{"one_two", "OpenCL 1.2 Vendor", 1, 2, true},
        VersionCase{"two_zero", "OpenCL 2.0 Vendor", 2, 0, true},
        VersionCase{"three_zero_cpu", "OpenCL 3.0 PoCL HSTR: pthread-x86_64-pc-linux-gnu-haswell",
                    3, 0, true},
        VersionCase{"short_text", "OpenCL", 0, 0, false},
        VersionCase{"no_full_stop", "OpenCL 12 Vendor", 12, 0, true},
        VersionCase{"huge_digits", "OpenCL 99999999999999999999.1 X", 1000000, 1, true}),
    testing_support::CaseName());

TEST(DiscoveryTest, PlatformChoiceIsTheFirstSubstringMatch) {
    const std::vector<std::string> vendors = {"The pocl project", "Big Intel(R) Corporation Ltd",
                                              "Intel(R) Corporation"};
    // Index 1 wins although index 2 is an exact match, because the wanted text also occurs inside
    // the longer name and the first hit counts. No match, or an empty list, gives -1.
    EXPECT_EQ(ChoosePlatform(vendors, "Intel(R) Corporation"), 1);
    EXPECT_EQ(ChoosePlatform(vendors, "intel(r) corporation"), -1);  // case-sensitive
    EXPECT_EQ(ChoosePlatform(vendors, "NVIDIA Corporation"), -1);
    EXPECT_EQ(ChoosePlatform({}, "Intel(R) Corporation"), -1);
}

TEST(DiscoveryTest, DeviceListHoldsTenAndRefusesTheEleventh) {
    DeviceList list;
    // Eleven elements give one distinct handle more than the list can hold. The test compares the
    // handles but never dereferences them.
    std::array<int, 11> devices{};
    for (std::size_t i = 0; i < DeviceList::kCapacity; ++i) {
        EXPECT_EQ(list.Append(reinterpret_cast<cl_device_id>(&devices[i])), CL_SUCCESS);
    }
    // The refused append reports its own error code and must leave the list as it was: the count
    // stays 10 and the last entry is still the tenth handle.
    EXPECT_EQ(list.Append(reinterpret_cast<cl_device_id>(&devices[10])), -4);
    EXPECT_EQ(list.Count(), 10U);
    EXPECT_EQ(list[9], reinterpret_cast<cl_device_id>(&devices[9]));
    EXPECT_STREQ(DeviceList::kCapacityErrorText, "Vector capacity error");
}

struct SuitabilityCase {
    const char* name;
    std::optional<std::uint32_t> width;  // "OpenCLJpegWidth", none when missing
    std::uint64_t localMemory;
    std::uint64_t globalMemory;
    bool suitable;
};

class SuitabilityTest : public testing::TestWithParam<SuitabilityCase> {};

// 3 x (W + 512) x (H + 512) bytes with H = 2048: 4000 gives 34,652,160, 2048 gives 19,660,800.
TEST_P(SuitabilityTest, NeedsLocalMemoryAboveNineThousandAndThreePictures) {
    const SuitabilityCase& c = GetParam();
    testing_support::TempRegistry store;
    // With no width in the row nothing is written, so the reader meets a missing value and has to
    // fall back on its default.
    if (c.width)
        platform::Registry::CurrentUser().SetDword(kSettingsKey, L"OpenCLJpegWidth", *c.width);
    EXPECT_EQ(DeviceSuitable(c.localMemory, c.globalMemory, ReadPictureLimit()), c.suitable);
}

// Both limits are strict. With width 4000, exactly 34,652,160 bytes is refused and one byte more
// is accepted; with the default width, 19,660,800 is refused in the same way. Global memory cannot
// make up for local memory: 8192 bytes of local memory fails even beside 2^40 bytes of global
// memory, while 9001 passes.
INSTANTIATE_TEST_SUITE_P(
    Devices, SuitabilityTest,
    testing::Values(SuitabilityCase{"wide_enough", 4000, 65536, 34'652'161, true},
                    SuitabilityCase{"wide_short_by_one", 4000, 65536, 34'652'160, false},
                    SuitabilityCase{"width_2048_kept", 2048, 65536, 19'660'801, true},
                    SuitabilityCase{"width_1000_ignored", 1000, 65536, 19'660'801, true},
                    SuitabilityCase{"missing_default", std::nullopt, 65536, 19'660'800, false},
                    SuitabilityCase{"local_8k_never", std::nullopt, 8192, 1ULL << 40, false},
                    SuitabilityCase{"local_9001", std::nullopt, 9001, 1ULL << 40, true}),
    testing_support::CaseName());

TEST(DiscoveryTest, IndexedNameIsCutToTheBufferAndTerminated) {
    std::array<char, 32> buffer{};
    WriteIndexedName(buffer.data(), buffer.size(), "Device", 1);
    EXPECT_STREQ(buffer.data(), "Device(#1)");
    const std::string longName(400, 'x');
    WriteIndexedName(buffer.data(), buffer.size(), longName, 3);
    // The 400-character name fills 31 of the 32 bytes and the last one holds the terminator.
    EXPECT_EQ(std::strlen(buffer.data()), buffer.size() - 1);
    std::strcpy(buffer.data(), "Self");
    // Source and destination are the same buffer here, so the name must be read before its bytes
    // are overwritten.
    WriteIndexedName(buffer.data(), buffer.size(), buffer.data(), 0);
    EXPECT_STREQ(buffer.data(), "Self(#0)");
}

TEST(ErrorNameTest, NamesTheOpenCLErrorCodesAndNothingElse) {
    // The rows sit on the edges of the named ranges: -12 and -30 have names, while -13 and -29
    // between them do not, and -62 is the last named code. INT32_MIN has no positive counterpart
    // in 32 bits, so a lookup that simply negated the code would overflow on it.
    const std::vector<std::pair<std::int32_t, const char*>> cases = {{0, "Success!"},
                                                                     {-1, "Device not found."},
                                                                     {-12, "Map failure"},
                                                                     {-13, "Unknown"},
                                                                     {-29, "Unknown"},
                                                                     {-30, "Invalid value"},
                                                                     {-46, "Invalid kernel name"},
                                                                     {-62, "Invalid mip-map level"},
                                                                     {-63, "Unknown"},
                                                                     {1, "Unknown"},
                                                                     {INT32_MIN, "Unknown"}};
    for (const auto& [code, text] : cases)
        EXPECT_STREQ(OpenCLErrorName(code), text) << code;
}

TEST(BufferSetTest, GeometryOfTheDefaultAndAWiderPicture) {
    const BufferSetGeometry standard = BufferSetGeometry::For(4096, 3014);
    // Each side is 256 larger than the picture: 4096 becomes 4352 and 3014 becomes 3270. Their
    // product, 14,231,040, is the channel size.
    EXPECT_EQ(standard.allocationWidth, 4352U);
    EXPECT_EQ(standard.allocationHeight, 3270U);
    EXPECT_EQ(standard.channelSize, 14'231'040U);
    EXPECT_EQ(standard.bitElements, 222'464U);
    EXPECT_EQ(standard.partialSumElements, std::vector<std::uint64_t>{435});
    const BufferSetGeometry largest = BufferSetGeometry::For(kMaximumUnitSide, kMaximumUnitSide);
    EXPECT_EQ(largest.channelSize, 16640ULL * 16640ULL);  // no 32-bit wrap
    // The largest picture needs a second level of partial sums, where the default one manages with
    // a single level.
    EXPECT_EQ(largest.partialSumElements.size(), 2U);
}

struct LimitCase {
    const char* name;
    std::optional<std::uint32_t> width;  // "GPUJpegWidth"
    bool heightAsString;                 // "GPUJpegHeight" stored with the wrong type
    std::uint32_t expectedWidth;
    std::uint32_t expectedHeight;
};

class UnitLimitTest : public testing::TestWithParam<LimitCase> {};

TEST_P(UnitLimitTest, ReadsTheRegistryAndWritesBackTheDefaults) {
    const LimitCase& c = GetParam();
    testing_support::TempRegistry store;
    auto registry = platform::Registry::CurrentUser();
    if (c.width) registry.SetDword(kSettingsKey, L"GPUJpegWidth", *c.width);
    // A string under a name that is read as a number must count as missing, so the default height
    // applies.
    if (c.heightAsString) registry.SetString(kSettingsKey, L"GPUJpegHeight", L"tall");
    const UnitPictureLimit limit = ReadUnitPictureLimit();
    EXPECT_EQ(limit.width, c.expectedWidth);
    EXPECT_EQ(limit.height, c.expectedHeight);
    // Reading also repairs the store: a missing or wrongly typed height is there as the number
    // 3014 afterwards.
    EXPECT_EQ(registry.GetDword(kSettingsKey, L"GPUJpegHeight"), 3014U);
    // A width that was present is left as stored, even when another one is used. In the 2048 row
    // the limit is 4096 but the registry still says 2048; 4096 is written only when the value was
    // missing.
    EXPECT_EQ(registry.GetDword(kSettingsKey, L"GPUJpegWidth"), c.width.value_or(4096));
}

// The default acts as a lower bound and kMaximumUnitSide as an upper one: 2048 is raised to 4096,
// 5000 is used unchanged, and 0xFFFFFFFF is cut to the maximum.
INSTANTIATE_TEST_SUITE_P(
    Limits, UnitLimitTest,
    testing::Values(LimitCase{"missing", std::nullopt, false, 4096, 3014},
                    LimitCase{"width_2048_kept_default", 2048, false, 4096, 3014},
                    LimitCase{"width_5000", 5000, true, 5000, 3014},
                    LimitCase{"width_huge_capped", 0xFFFFFFFF, false, kMaximumUnitSide, 3014}),
    testing_support::CaseName());

}  // namespace
}  // namespace gpu
