// The type catalogue against a temporary registry store: registration, reloading, lookups.
#include <gtest/gtest.h>

#include <string>

#include "platform/Registry.h"
#include "platform/testing/TestSupport.h"
#include "seqlib/MetadataManager.h"

namespace {

// The catalogue keeps one subkey per type below this key, named by the type's id.
constexpr const wchar_t* kRoot = L"Software\\Tessal\\Metadata";

class MetadataCatalogueTest : public ::testing::Test {
  protected:
    // Declared before store_, so that the temporary registry is in place when the current user's
    // store is opened.
    testing_support::TempRegistry registry_;
    platform::Registry store_ = platform::Registry::CurrentUser();
};

// Walks by index and so gives the catalogue's own order, which the tests compare along with the
// ids.
std::vector<std::int32_t> IdsOf(const YMetadataManager& catalogue) {
    std::vector<std::int32_t> ids;
    for (std::int32_t i = 0; i < catalogue.GetTypeCount(); ++i) {
        ids.push_back(catalogue.GetTypeAt(i)->id);
    }
    return ids;
}

// Constructing the catalogue is enough to create the root key. With no types, index 0 is already
// out of range and gives null.
TEST_F(MetadataCatalogueTest, EmptyStoreGivesAnEmptyCatalogueAndCreatesTheRoot) {
    YMetadataManager catalogue;
    EXPECT_EQ(catalogue.GetTypeCount(), 0);
    EXPECT_EQ(catalogue.GetTypeAt(0), nullptr);
    EXPECT_EQ(catalogue.FindType(0), nullptr);
    EXPECT_TRUE(store_.KeyExists(kRoot));
}

TEST_F(MetadataCatalogueTest, BaseAndBuiltInTypesRoundTripInIdOrder) {
    {
        // The writer goes out of scope first, so what the second catalogue lists can come only
        // from the store.
        YMetadataManager writer;
        EXPECT_TRUE(writer.RegisterBuiltInTypes());
        EXPECT_TRUE(writer.RegisterBaseTypes());
    }
    YMetadataManager catalogue;
    // The built-in types were registered before the base types, yet the ids come out ascending:
    // the order follows the key names, not the registration.
    EXPECT_EQ(IdsOf(catalogue),
              (std::vector<std::int32_t>{0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 33,
                                         34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44}));
    const MetadataTypeInfo* boolean = catalogue.FindType(0);
    ASSERT_NE(boolean, nullptr);
    EXPECT_EQ(boolean->name, L"Boolean");
    EXPECT_EQ(boolean->description, L"Generic boolean value");
    EXPECT_EQ(boolean->baseFormat, kMetadataBoolean);
    EXPECT_EQ(boolean->sizeInBytes, 1);
    EXPECT_EQ(boolean->formatString, L"true;false");
    // 16 + 2 x (7 + 21 + 10 + 3)
    EXPECT_EQ(boolean->descriptorSize, 98);
    const MetadataTypeInfo* int64 = catalogue.FindType(9);
    ASSERT_NE(int64, nullptr);
    EXPECT_EQ(int64->name, L"Integer (64-bit)");
    EXPECT_EQ(int64->formatString, L"%I64d");
    const MetadataTypeInfo* gps = catalogue.FindType(36);
    ASSERT_NE(gps, nullptr);
    EXPECT_EQ(gps->description, L"GPS Coordinates, altitude, speed, bearing and time");
    EXPECT_EQ(gps->baseFormat, kMetadataBinary);
    EXPECT_EQ(gps->sizeInBytes, 44);
    EXPECT_EQ(gps->formatString, L"");
    const MetadataTypeInfo* ltc = catalogue.FindType(34);
    ASSERT_NE(ltc, nullptr);
    EXPECT_EQ(ltc->baseFormat, kMetadataUnsignedInteger);
    EXPECT_EQ(ltc->sizeInBytes, 8);
}

TEST_F(MetadataCatalogueTest, NegativeIdIsStoredUnderItsUnsignedValueAndSortsLast) {
    YMetadataManager catalogue;
    ASSERT_TRUE(catalogue.RegisterType({0, 7, L"Seven", L"", kMetadataInteger, 4, L"%d"}));
    ASSERT_TRUE(
        catalogue.RegisterType({0, -3, L"Tilt", L"Tilt angle", kMetadataDouble, 8, L"%.1f deg"}));
    // As an unsigned 32-bit value -3 is 4294967296 - 3 = 4294967293. Names have ten digits, padded
    // with zeros as in 0000000007, so sorting them as text sorts them by unsigned value and puts
    // negative ids last.
    const std::wstring key = std::wstring(kRoot) + L"\\4294967293";
    EXPECT_EQ(store_.GetString(key, L"Name"), L"Tilt");
    EXPECT_EQ(store_.GetString(key, L"Description"), L"Tilt angle");
    // The enumerator's number itself is stored, here 7 for kMetadataDouble. Renumbering the
    // enumeration would change the meaning of types already in a store.
    EXPECT_EQ(store_.GetDword(key, L"Format"), 7u);
    EXPECT_EQ(store_.GetDword(key, L"SizeInBytes"), 8u);
    EXPECT_EQ(store_.GetString(key, L"FormatString"), L"%.1f deg");
    EXPECT_TRUE(store_.KeyExists(std::wstring(kRoot) + L"\\0000000007"));
    EXPECT_EQ(IdsOf(catalogue), (std::vector<std::int32_t>{7, -3}));
}

TEST_F(MetadataCatalogueTest, RegisteringAgainOverwritesTheRecord) {
    YMetadataManager catalogue;
    ASSERT_TRUE(catalogue.RegisterType({0, -3, L"Old", L"old", kMetadataInteger, 4, L"%d"}));
    ASSERT_TRUE(catalogue.RegisterType({0, -3, L"New", L"", kMetadataDouble, 8, L"%f"}));
    // The second call replaces the record in memory as well as in the store. The empty description
    // also has to replace the old text, not leave it standing.
    ASSERT_EQ(catalogue.GetTypeCount(), 1);
    const MetadataTypeInfo* info = catalogue.FindType(-3);
    EXPECT_EQ(info->name, L"New");
    EXPECT_EQ(info->description, L"");
    EXPECT_EQ(info->baseFormat, kMetadataDouble);
}

TEST_F(MetadataCatalogueTest, LoadSkipsForeignKeysAndReadsMissingOrOversizedValuesAsEmpty) {
    const std::wstring root(kRoot);
    store_.SetString(root + L"\\33", L"Name", L"short form");  // not the ten-digit form
    // Ten characters long like a proper name, but not digits, so the length alone does not let a
    // key in.
    store_.SetString(root + L"\\abcdefghij", L"Name", L"letters");
    store_.CreateKey(root + L"\\0000000012");                                    // no values at all
    // 128 characters and the NUL take 258 bytes in UTF-16, just over the limit for a name.
    store_.SetString(root + L"\\0000000013", L"Name", std::wstring(128, L'n'));  // > 256 bytes
    // 255 characters and the NUL take 512 bytes and are still read, so a description has a larger
    // limit than a name.
    store_.SetString(root + L"\\0000000013", L"Description", std::wstring(255, L'd'));
    YMetadataManager catalogue;
    EXPECT_EQ(IdsOf(catalogue), (std::vector<std::int32_t>{12, 13}));
    // A key with a proper name counts as a type even without values; its texts are empty and its
    // numbers zero.
    const MetadataTypeInfo* bare = catalogue.FindType(12);
    EXPECT_EQ(bare->name, L"");
    EXPECT_EQ(bare->baseFormat, 0);
    EXPECT_EQ(bare->sizeInBytes, 0);
    const MetadataTypeInfo* oversized = catalogue.FindType(13);
    EXPECT_EQ(oversized->name, L"");
    EXPECT_EQ(oversized->description, std::wstring(255, L'd'));
}

TEST_F(MetadataCatalogueTest, FindTypeGivesTheFirstRecordOfAnId) {
    YMetadataManager catalogue;
    ASSERT_TRUE(catalogue.RegisterType({0, 20, L"Twenty", L"", kMetadataByte, 1, L"%d"}));
    EXPECT_EQ(catalogue.FindType(20)->name, L"Twenty");
    EXPECT_EQ(catalogue.FindType(21), nullptr);
    // With one type registered, -1 and 1 are the nearest indexes on either side of the valid
    // range.
    EXPECT_EQ(catalogue.GetTypeAt(-1), nullptr);
    EXPECT_EQ(catalogue.GetTypeAt(1), nullptr);
}

}  // namespace
