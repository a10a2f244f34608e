#include "gpu/common/JpegTables.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/testing/CaseNames.h"

namespace gpu {
namespace {

using testing_support::PrintTo;

struct ScalingCase {
    const char* name;
    std::int32_t quality;
    std::int32_t lumaFirst, chromaFirst, lumaLast, chromaLast;
};

class QualityScalingTest : public testing::TestWithParam<ScalingCase> {};

TEST_P(QualityScalingTest, ScalesBothTablesAndKeepsExactReciprocals) {
    const ScalingCase& c = GetParam();
    const QuantTables tables = QuantTables::ForQuality(c.quality);
    EXPECT_EQ(tables.lumaQuantTable[0], c.lumaFirst);
    EXPECT_EQ(tables.chromaQuantTable[0], c.chromaFirst);
    EXPECT_EQ(tables.lumaQuantTable[63], c.lumaLast);
    EXPECT_EQ(tables.chromaQuantTable[63], c.chromaLast);
    for (int i = 0; i < 64; ++i) {
        for (auto [value, recip] :
             {std::pair(tables.lumaQuantTable[i], tables.lumaQuantRecip[i]),
              std::pair(tables.chromaQuantTable[i], tables.chromaQuantRecip[i])}) {
            ASSERT_GE(value, 1);
            ASSERT_LE(value, 255);
            ASSERT_EQ(recip, static_cast<float>(1.0 / value));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Qualities, QualityScalingTest,
                         testing::Values(ScalingCase{"Negative", -5, 255, 255, 255, 255},
                                         ScalingCase{"Zero", 0, 255, 255, 255, 255},
                                         ScalingCase{"One", 1, 255, 255, 255, 255},
                                         ScalingCase{"Ten", 10, 80, 85, 255, 255},
                                         ScalingCase{"Fifty", 50, 16, 17, 99, 99},
                                         ScalingCase{"SeventyFive", 75, 8, 9, 50, 50},
                                         ScalingCase{"Hundred", 100, 1, 1, 1, 1},
                                         ScalingCase{"AboveHundred", 150, 1, 1, 1, 1}),
                         testing_support::CaseName());

TEST(JpegTablesTest, ZigzagTablesAreInverse) {
    EXPECT_EQ(std::vector<int>(kZigzagToNatural.begin(), kZigzagToNatural.begin() + 10),
              (std::vector<int>{0, 1, 8, 16, 9, 2, 3, 10, 17, 24}));
    EXPECT_EQ(std::vector<int>(kNaturalToZigzag.begin(), kNaturalToZigzag.begin() + 12),
              (std::vector<int>{0, 1, 5, 6, 14, 15, 27, 28, 2, 4, 7, 13}));
    for (int k = 0; k < 64; ++k)
        EXPECT_EQ(kNaturalToZigzag[kZigzagToNatural[k]], k);
}

// Decodes `bits` bits of `code` against the table, as a decoder would: the one symbol whose
// code and size match.
int SymbolsMatching(const HuffmanCodeTable& table, std::int32_t code, std::int32_t size) {
    int matches = 0;
    for (int s = 0; s < 256; ++s) {
        if (table.sizes[s] == size && table.codes[s] == code) ++matches;
    }
    return matches;
}

TEST(JpegTablesTest, StandardTablesGiveTheAnnexKCodes) {
    const HuffmanTables& t = HuffmanTables::Standard();
    struct Known {
        const HuffmanCodeTable* table;
        int symbol;
        std::int32_t code, size;
    };
    const Known known[] = {{&t.lumaDc, 0, 0b00, 2},
                           {&t.lumaDc, 1, 0b010, 3},
                           {&t.lumaDc, 11, 0b111111110, 9},
                           {&t.chromaDc, 0, 0b00, 2},
                           {&t.chromaDc, 11, 0b11111111110, 11},
                           {&t.lumaAc, 0x00, 0b1010, 4},
                           {&t.lumaAc, 0x01, 0b00, 2},
                           {&t.lumaAc, 0xF0, 0b11111111001, 11},
                           {&t.lumaAc, 0xFA, 0xFFFE, 16},
                           {&t.chromaAc, 0x00, 0b00, 2},
                           {&t.chromaAc, 0xF0, 0b1111111010, 10}};
    for (const Known& k : known) {
        EXPECT_EQ(k.table->sizes[k.symbol], k.size) << k.symbol;
        EXPECT_EQ(k.table->codes[k.symbol], k.code) << k.symbol;
    }
    // Every defined symbol has a code of its own; the rest have size 0.
    for (const HuffmanCodeTable* table : {&t.lumaDc, &t.lumaAc, &t.chromaDc, &t.chromaAc}) {
        const int defined = static_cast<int>(
            std::count_if(table->sizes.begin(), table->sizes.end(), [](int s) { return s > 0; }));
        EXPECT_EQ(defined, table == &t.lumaDc || table == &t.chromaDc ? 12 : 162);
        for (int s = 0; s < 256; ++s) {
            if (table->sizes[s] == 0) continue;
            EXPECT_EQ(SymbolsMatching(*table, table->codes[s], table->sizes[s]), 1);
        }
    }
    EXPECT_EQ(t.lumaAc.sizes[0x0B], 0);  // category 11 is not an AC symbol
}

TEST(JpegTablesTest, MalformedDefinitionStopsWhereItIsFound) {
    static const std::uint8_t many[300] = {};
    static const std::uint8_t twice[] = {3, 3, 5};
    static const std::uint8_t large[] = {20, 1};
    struct Case {
        const char* name;
        bool isDc;
        std::array<std::uint8_t, 17> bits;
        const std::uint8_t* symbols;
        int sizesSet;  // entries filled before the stop
    };
    const Case cases[] = {
        {"more than 256 codes", false, {0, 0, 0, 0, 0, 0, 0, 0, 200, 100}, many, 0},
        {"too many codes of one length", true, {0, 3}, many, 0},
        {"symbol given twice", true, {0, 0, 3}, twice, 1},
        {"DC symbol above 15", true, {0, 0, 2}, large, 0},
    };
    for (const Case& c : cases) {
        std::array<std::int32_t, 256> codes{};
        std::array<std::int32_t, 256> sizes;
        sizes.fill(-1);  // untouched when the stop comes before the outputs are cleared
        JpegDeriveHuffmanTable(c.isDc, c.bits.data(), c.symbols, codes.data(), sizes.data());
        const int set = static_cast<int>(
            std::count_if(sizes.begin(), sizes.end(), [](int s) { return s > 0; }));
        EXPECT_EQ(set, c.sizesSet) << c.name;
    }
}

}  // namespace
}  // namespace gpu
