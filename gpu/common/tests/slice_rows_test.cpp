#include <gtest/gtest.h>

#include <optional>

#include "gpu/common/SliceRows.h"
#include "platform/Registry.h"
#include "platform/testing/TestSupport.h"

namespace gpu {
namespace {

TEST(SliceRowsTest, AStoredValueIsReadTheSameWayEveryTime) {
    struct Case {
        std::optional<std::uint32_t> stored;  // none: missing
        bool wrongType;
        std::int32_t rows;
        std::uint32_t after;  // the stored value afterwards
    };
    const Case cases[] = {
        {std::nullopt, false, 320, 5120},
        {std::nullopt, true, 320, 5120},
        {4000, false, 250, 4000},
        {320, false, 20, 320},
        {241, false, 16, 241},
        {240, false, 320, 5120},
        {200, false, 320, 5120},
        {0xFFFFFFFF, false, 320, 5120},  // the sum wraps
    };
    for (const Case& c : cases) {
        testing_support::TempRegistry store;
        platform::Registry registry = platform::Registry::CurrentUser();
        if (c.stored) registry.SetDword(L"Software\\Tessal", L"H264SliceRows", *c.stored);
        if (c.wrongType) registry.SetString(L"Software\\Tessal", L"H264SliceRows", L"320");
        for (int construction = 0; construction < 2; ++construction) {
            EXPECT_EQ(ReadSliceRows(), c.rows) << c.stored.value_or(0) << " " << construction;
            EXPECT_EQ(registry.GetDword(L"Software\\Tessal", L"H264SliceRows"), c.after);
        }
    }
}

}  // namespace
}  // namespace gpu
