/*
 * Checks that view settings and window placement survive a save and load through the registry, and
 * what loading returns for missing or odd values. The tests also read or write the raw values
 * under kProfileKey, which fixes the value names and the stored layout as well as the round trip.
 */
#include <gtest/gtest.h>

#include "platform/Registry.h"
#include "platform/testing/TestSupport.h"
#include "viewer/core/ViewSettings.h"

namespace {

using viewer::kProfileKey;

class ViewSettingsTest : public testing::Test {
  protected:
    // Declared before registry_ because members are built in this order and destroyed in reverse,
    // so the store exists before the key is opened and outlives it.
    testing_support::TempRegistry store_;
    platform::Registry registry_ = platform::Registry::CurrentUser();
};

TEST_F(ViewSettingsTest, DefaultsWhenMissingAndRoundTrip) {
    EXPECT_EQ(viewer::LoadViewSettings(registry_), (viewer::ViewSettings{true, false, 1, 4}));
    const viewer::ViewSettings changed{false, true, -1, 14};
    ASSERT_TRUE(viewer::SaveViewSettings(registry_, changed));
    EXPECT_EQ(viewer::LoadViewSettings(registry_), changed);
    // The signed -1 is stored as its 32-bit two's complement pattern.
    EXPECT_EQ(registry_.GetDword(kProfileKey, L"BayerPattern"), 0xFFFFFFFFu);
    EXPECT_EQ(registry_.GetDword(kProfileKey, L"FitToWindow"), 0u);
}

TEST_F(ViewSettingsTest, OutOfRangeValuesFallBackToDefaults) {
    // Any nonzero flag here reads as true: Loop 2 gives true although its default is false. The
    // two numbers, 4 and 15, are replaced by their defaults 1 and 4.
    registry_.SetDword(kProfileKey, L"FitToWindow", 7);
    registry_.SetDword(kProfileKey, L"Loop", 2);
    registry_.SetDword(kProfileKey, L"BayerPattern", 4);
    registry_.SetDword(kProfileKey, L"TimestampFormat", 15);
    EXPECT_EQ(viewer::LoadViewSettings(registry_), (viewer::ViewSettings{true, true, 1, 4}));
    // Read back as signed, this is -2 and falls back to 1, while the -1 below is accepted as a
    // timestamp format.
    registry_.SetDword(kProfileKey, L"BayerPattern", 0xFFFFFFFE);
    registry_.SetDword(kProfileKey, L"TimestampFormat", 0xFFFFFFFF);
    const auto settings = viewer::LoadViewSettings(registry_);
    EXPECT_EQ(settings.bayerPattern, 1);
    EXPECT_EQ(settings.timestampFormat, -1);
}

TEST_F(ViewSettingsTest, PlacementIs44LittleEndianBytesAndNeverMinimised) {
    viewer::WindowPlacement placement;
    placement.showCommand = viewer::kShowMinimized;
    placement.normal = {10, 20, 810, 620};
    ASSERT_TRUE(viewer::SaveWindowPlacement(registry_, placement));
    const auto bytes = registry_.GetBinary(kProfileKey, L"WindowPlacement");
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->size(), 44u);
    EXPECT_EQ((*bytes)[0], 44);
    // A minimised window is saved as normal, so the comparison further down first changes
    // showCommand to match.
    EXPECT_EQ((*bytes)[8], viewer::kShowNormal);
    EXPECT_EQ((*bytes)[12], 0xFF) << "minimum position -1";
    EXPECT_EQ((*bytes)[36], 0x2A) << "right 810 = 0x32A";
    EXPECT_EQ((*bytes)[37], 0x03);

    const auto loaded = viewer::LoadWindowPlacement(registry_);
    ASSERT_TRUE(loaded);
    placement.showCommand = viewer::kShowNormal;
    EXPECT_EQ(*loaded, placement);
}

TEST_F(ViewSettingsTest, PlacementOfAnotherSizeIsIgnored) {
    // With nothing stored yet, loading gives no placement; the loop then shows that a blob one
    // byte short or long of 44 is refused too.
    EXPECT_FALSE(viewer::LoadWindowPlacement(registry_));
    for (std::size_t size : {0u, 43u, 45u}) {
        registry_.SetBinary(kProfileKey, L"WindowPlacement", std::vector<std::uint8_t>(size, 1));
        EXPECT_FALSE(viewer::LoadWindowPlacement(registry_)) << size;
    }
}

}  // namespace
