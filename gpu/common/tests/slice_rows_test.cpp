#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "gpu/common/SliceRows.h"
#include "platform/Registry.h"
#include "platform/testing/CaseNames.h"
#include "platform/testing/TestSupport.h"

namespace gpu {
namespace {

using testing_support::PrintTo;

constexpr wchar_t kKey[] = L"Software\\Tessal";
constexpr wchar_t kName[] = L"H264SliceRows";

struct SliceRowsCase {
    const char* name;
    std::optional<std::uint32_t> stored;  // empty: missing
    bool storedAsString;
    std::vector<std::int32_t> expectedRows;  // of three encoders in turn
    std::uint32_t expectedStored;
};

class SliceRowsTest : public testing::TestWithParam<SliceRowsCase> {};

TEST_P(SliceRowsTest, ReadsTheSettingAndRepairsOnlyAnUnusableOne) {
    const SliceRowsCase& c = GetParam();
    testing_support::TempRegistry store;
    auto registry = platform::Registry::CurrentUser();
    if (c.stored) registry.SetDword(kKey, kName, *c.stored);
    if (c.storedAsString) registry.SetString(kKey, kName, L"320");
    // A repaired value reads as the rows the first encoder used; a stored value never flips.
    std::vector<std::int32_t> rows;
    for (int construction = 0; construction < 3; ++construction) {
        rows.push_back(ReadSliceRows());
        EXPECT_EQ(registry.GetDword(kKey, kName), c.expectedStored) << construction;
    }
    EXPECT_EQ(rows, c.expectedRows);
}

INSTANTIATE_TEST_SUITE_P(
    Values, SliceRowsTest,
    testing::Values(
        SliceRowsCase{"missing", std::nullopt, false, {320, 320, 320}, 5120},
        SliceRowsCase{"wrong_type", std::nullopt, true, {320, 320, 320}, 5120},
        SliceRowsCase{"v4000", 4000, false, {250, 250, 250}, 4000},
        SliceRowsCase{"v200_unusable", 200, false, {320, 320, 320}, 5120},
        SliceRowsCase{"v240_unusable", 240, false, {320, 320, 320}, 5120},
        SliceRowsCase{"v241_smallest", 241, false, {16, 16, 16}, 241},
        SliceRowsCase{"v320", 320, false, {20, 20, 20}, 320},
        SliceRowsCase{"largest_wraps", 0xFFFFFFFFU, false, {320, 320, 320}, 5120},
        SliceRowsCase{
            "below_wrap", 0xFFFFFFF0U, false, {0x0FFFFFFF, 0x0FFFFFFF, 0x0FFFFFFF}, 0xFFFFFFF0U}),
    testing_support::CaseName());

}  // namespace
}  // namespace gpu
