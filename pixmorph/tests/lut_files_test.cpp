// The LUT file formats of the imaging library: what each accepts, what it refuses, and the
// round trip of a saved table.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pixmorph/Ipp1DLutManager.h"
#include "pixmorph/Ipp3DLutManager.h"
#include "pixmorph/IppLutManager.h"
#include "pixmorph/detail/LutFiles.h"
#include "platform/Text.h"
#include "platform/testing/CaseNames.h"
#include "platform/testing/TestSupport.h"

namespace {

using testing_support::PrintTo;

using pixmorph::detail::Parse1DText;
using pixmorph::detail::ParseCube;

// Checks the parsers of the 1D text and .cube formats, then the managers that load, build and save
// such tables. The two parameterized suites only ask whether a text yields a table at all. The
// saving tests build a table in one manager, write it to a temporary directory and compare it with
// what a second manager loads. The last test registers one path twice and follows it until both
// registrations are released.
std::string Lines(int count, const std::string& line) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += line + "\n";
    return text;
}

// Red runs fastest and blue slowest, the point order of .cube files. The size has to be at least
// 2, since each coordinate is divided by size - 1.
std::string IdentityCube(int size) {
    std::string text = "TITLE \"identity\"\nLUT_3D_SIZE " + std::to_string(size) + "\n";
    for (int b = 0; b < size; ++b)
        for (int g = 0; g < size; ++g)
            for (int r = 0; r < size; ++r)
                text += std::to_string(r / double(size - 1)) + " " +
                        std::to_string(g / double(size - 1)) + " " +
                        std::to_string(b / double(size - 1)) + "\n";
    return text;
}

struct TextCase {
    const char* name;
    std::string text;
    bool accepted;
};

class OneDText : public testing::TestWithParam<TextCase> {};

TEST_P(OneDText, AcceptsOnlyWellFormedTables) {
    EXPECT_EQ(Parse1DText(GetParam().text).has_value(), GetParam().accepted);
}

// Comments, blank lines and CRLF endings are accepted. The limit on a value depends on the number
// of entries: 2 is refused in a table of two lines, while 7 is accepted in one of 65536, the
// largest count shown to load.
INSTANTIATE_TEST_SUITE_P(Files, OneDText,
                         testing::Values(TextCase{"TwoEntries", "# ramp\n0\n\n1\n", true},
                                         TextCase{"ThreeChannels", "0 1 0\r\n1 0 1\r\n", true},
                                         TextCase{"Full16Bit", Lines(65536, "7"), true},
                                         TextCase{"Empty", "", false},
                                         TextCase{"OneEntry", "0\n", false},
                                         TextCase{"NotAPowerOfTwo", Lines(3, "1"), false},
                                         TextCase{"TooManyEntries", Lines(65537, "1"), false},
                                         TextCase{"ValueOutOfRange", "0\n2\n", false},
                                         TextCase{"Negative", "0\n-1\n", false},
                                         TextCase{"TwoChannels", "0 0\n1 1\n", false},
                                         TextCase{"FourChannels", "0 0 0 0\n1 1 1 1\n", false},
                                         TextCase{"NotANumber", "0\nx\n", false},
                                         TextCase{"Overflow", "0\n99999999999999999999\n", false}),
                         testing_support::CaseName());

class CubeText : public testing::TestWithParam<TextCase> {};

TEST_P(CubeText, AcceptsOnlyWellFormedLattices) {
    EXPECT_EQ(ParseCube(GetParam().text).has_value(), GetParam().accepted);
}

// A size of 2 needs exactly 2 * 2 * 2 = 8 points, so 7 and 9 are both refused. 4000000000 cubed
// does not fit into 64 bits, so a size has to be bounded before it is multiplied out. A domain
// whose ends coincide has zero width and cannot be scaled.
INSTANTIATE_TEST_SUITE_P(
    Files, CubeText,
    testing::Values(
        TextCase{"Identity2", IdentityCube(2), true},
        TextCase{"Identity17", IdentityCube(17), true},
        TextCase{"Domain", "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\n" + IdentityCube(2), true},
        TextCase{"NoSize", Lines(8, "0 0 0"), false},
        TextCase{"TooFewPoints", "LUT_3D_SIZE 2\n" + Lines(7, "0 0 0"), false},
        TextCase{"TooManyPoints", "LUT_3D_SIZE 2\n" + Lines(9, "0 0 0"), false},
        TextCase{"SizeOne", "LUT_3D_SIZE 1\n0 0 0\n", false},
        TextCase{"SizeTooLarge", "LUT_3D_SIZE 66\n", false},
        TextCase{"HugeSize", "LUT_3D_SIZE 4000000000\n", false},
        TextCase{"SizeTwice", "LUT_3D_SIZE 2\nLUT_3D_SIZE 2\n", false},
        TextCase{"OneDimensional", "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n", false},
        TextCase{"NotFinite", "LUT_3D_SIZE 2\n" + Lines(7, "0 0 0") + "nan 0 0\n", false},
        TextCase{"TwoValues", "LUT_3D_SIZE 2\n" + Lines(8, "0 0"), false},
        TextCase{"EmptyDomain", "DOMAIN_MIN 1 1 1\nDOMAIN_MAX 1 1 1\n" + IdentityCube(2), false}),
    testing_support::CaseName());

TEST(LutFiles, CubeDomainIsMappedOntoTheUnitRange) {
    // Without DOMAIN_MIN the domain starts at 0, so the last point's 1 is stored as 1 / 2 = 0.5.
    const auto lattice = ParseCube("DOMAIN_MAX 2 2 2\n" + IdentityCube(2));
    ASSERT_TRUE(lattice);
    EXPECT_FLOAT_EQ(lattice->rgb.back(), 0.5f);
    double out[3];
    lattice->At(1, 1, 1, out);
    EXPECT_DOUBLE_EQ(out[0], 0.5);
}

// GoogleTest makes a new fixture object for each test, so each one gets its own directory and
// equal file names cannot collide.
class LutManagers : public testing::Test {
  protected:
    std::wstring Path(const wchar_t* name) const { return dir_.File(name); }
    testing_support::TempDir dir_;
};

TEST_F(LutManagers, SavedOneDTableLoadsBack) {
    CIpp1DLutManager saved;
    ASSERT_TRUE(saved.LoadLUTPreDefined(2));  // gamma 2.2
    saved.Build();
    ASSERT_TRUE(saved.SaveLutU(Path(L"gamma.lut").c_str()));

    CIpp1DLutManager loaded;
    ASSERT_TRUE(loaded.LoadLutU(Path(L"gamma.lut").c_str()));
    // The three channel tables lie one after another; a step of 997 samples all of them without
    // comparing every entry. The tolerance allows for what the file format rounds away.
    for (std::size_t i = 0; i < 3 * pixmorph::Lut1DTable::kEntries; i += 997)
        EXPECT_NEAR(loaded.GetLut().values[i], saved.GetLut().values[i], 40) << i;
    // The loaded table stays through a build until a setting changes.
    const auto value = loaded.GetLut().values[30000];
    loaded.Build();
    EXPECT_EQ(loaded.GetLut().values[30000], value);
    loaded.SetColorBalance(0.5, 0, 0);
    loaded.Build();
    // The first balance value acts on the third table, which starts at 2 * kEntries. The change of
    // setting is what lets Build replace the loaded values.
    EXPECT_NE(loaded.GetLut().values[2 * pixmorph::Lut1DTable::kEntries + 30000], value);
}

TEST_F(LutManagers, SavedCubeLoadsBack) {
    CIpp3DLutManager saved;
    // Only the first channel is altered: its top value becomes (1 * 0.5 + 0) ^ 1 = 0.5, while the
    // second keeps 1.0.
    const double slope[3] = {0.5, 1, 1}, offset[3] = {0, 0, 0}, power[3] = {1, 1, 1};
    saved.SetASCColorMapParam(slope, offset, power, 0.0);
    saved.Build();
    ASSERT_TRUE(saved.SaveLutU(Path(L"half.cube").c_str()));
    CIpp3DLutManager loaded;
    ASSERT_TRUE(loaded.LoadLutU(Path(L"half.cube").c_str()));
    double out[3];
    loaded.GetLut().lattice.At(1, 1, 1, out);
    EXPECT_NEAR(out[0], 0.5, 1e-5);
    EXPECT_NEAR(out[1], 1.0, 1e-5);
}

TEST_F(LutManagers, PredefinedNamesNeedRoomForTheTerminator) {
    ASSERT_EQ(CIpp1DLutManager::GetPreDefinedLUTCount(), 4);
    wchar_t name[8];
    // The length goes in as the room available and comes back as the room needed. The first call
    // fails with 3 but sets 8, so the second call succeeds with the same variable.
    int length = 3;
    EXPECT_FALSE(CIpp1DLutManager::GetPreDefinedLUT(0, name, length));
    EXPECT_EQ(length, 8);  // "Inverse" and its terminator
    EXPECT_TRUE(CIpp1DLutManager::GetPreDefinedLUT(0, name, length));
    EXPECT_EQ(std::wstring(name), L"Inverse");
    EXPECT_FALSE(CIpp1DLutManager::GetPreDefinedLUT(4, name, length));
    CIpp1DLutManager manager;
    // Index 4 equals the count and is refused, while -1 is accepted although it names no entry of
    // the list.
    EXPECT_FALSE(manager.LoadLUTPreDefined(4));
    EXPECT_TRUE(manager.LoadLUTPreDefined(-1));
}

TEST_F(LutManagers, GreyWorldAndWhitePatchGains) {
    // Two pixels: (blue, green, red) = (50, 100, 200) and (150, 100, 100).
    const std::uint8_t pixels[] = {50, 100, 200, 150, 100, 100};
    CIpp1DLutManager manager;
    ASSERT_TRUE(manager.CalculateColorBalance(pixels, FORMAT_BGR, 2, 1, 24, 8));
    // Grey world scales each channel to the green mean: red has mean 150 and green 100, so the
    // gain is 100 / 150.
    EXPECT_DOUBLE_EQ(manager.WhiteBalanceGains()[0], 200.0 / 300.0);  // red
    EXPECT_DOUBLE_EQ(manager.WhiteBalanceGains()[2], 1.0);            // blue: mean 100
    manager.SetAutoWhiteBalanceAlg(COLOR_BALANCE_WHITE_PATCH);
    ASSERT_TRUE(manager.CalculateColorBalance(pixels, FORMAT_BGR, 2, 1, 24, 8));
    // White patch uses the largest values instead: red 200, green 100 and blue 150 give 100 / 200
    // and 100 / 150.
    EXPECT_DOUBLE_EQ(manager.WhiteBalanceGains()[0], 0.5);
    EXPECT_DOUBLE_EQ(manager.WhiteBalanceGains()[2], 100.0 / 150.0);
    // The same six bytes read as grey pixels are refused, as there are no colours to balance.
    EXPECT_FALSE(manager.CalculateColorBalance(pixels, FORMAT_MONO, 6, 1, 8, 8));
    manager.SetAutoWhiteBalanceROI(50, 0, 50, 100);  // empty
    EXPECT_FALSE(manager.CalculateColorBalance(pixels, FORMAT_BGR, 2, 1, 24, 8));
}

TEST_F(LutManagers, RegistryCountsRegistrations) {
    CIppLutManager& registry = CIppLutManager::GetInstance();
    const std::wstring path = Path(L"ramp.lut");
    {
        // The file is closed before it is registered, so that its buffered text is on disk when
        // the registry reads it.
        std::FILE* file = std::fopen(platform::WideToUtf8(path).c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("1\n0\n", file);
        std::fclose(file);
    }
    ASSERT_TRUE(registry.AddLutFileU(path.c_str()));
    ASSERT_TRUE(registry.AddLutFileU(path.c_str()));
    // Two registrations less one release leave the entry readable; the second release below
    // removes it.
    registry.ReleaseLutInfoU(path.c_str());
    const auto info = registry.ReadLutInfoU(path.c_str());
    ASSERT_NE(info, nullptr);
    pixmorph::Lut3DTable table3D;
    EXPECT_TRUE(registry.Apply3DLut(info, table3D));  // a 1D file enters a 3D table
    registry.ReleaseLutInfoU(path.c_str());
    EXPECT_EQ(registry.ReadLutInfoU(path.c_str()), nullptr);
    EXPECT_FALSE(registry.AddLutFileU(nullptr));
    EXPECT_FALSE(registry.AddLutFileU(L""));
}

}  // namespace
