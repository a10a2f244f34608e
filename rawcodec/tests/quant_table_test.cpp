#include <gtest/gtest.h>

#include <vector>

#include "rawcodec/detail/Predictor.h"

namespace bixor {
namespace {

int Quantise(const QuantTable& table, int difference) {
    return table[difference & 0x1FF];
}

TEST(QuantTableTest, TellingRows) {
    const struct {
        LevelFiller filler;
        int difference, residual;
    } rows[] = {
        {OddLevels, 2, 1},
        {OddLevels, 4, 3},
        {OddLevels, -2, -1},
        {OddLevels, 128, 127},
        {OddLevels, 130, -127},
        {OddLevels, 255, -1},
        {OddLevels, -255, 1},
        {TriangularLevels, 14, 10},
        {TriangularLevels, 126, 120},
        {TriangularLevels, -126, -120},
        {TriangularLevels, 200, -66},
        {Step3Levels, 8, 6},
        {Step4Levels, 9, 6},
        {Step4Levels, 5, 3},
        {Step4Levels, 0, 0},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Quantise(MakeQuantTable(row.filler), row.difference), row.residual)
            << row.difference;
    }
}

std::vector<int> PositiveLevels(LevelFiller filler) {
    QuantTable table{};
    filler(table);
    std::vector<int> levels;
    for (int v = 1; v < 128; ++v) {
        if (table[v] != 0) {
            EXPECT_EQ(table[v], v);
            EXPECT_EQ(table[256 - v], -v);
            levels.push_back(v);
        }
    }
    return levels;
}

TEST(QuantTableTest, LevelSets) {
    std::vector<int> odd, step3 = {1}, step4 = {1, 3};
    for (int v = 1; v < 128; v += 2)
        odd.push_back(v);
    for (int v = 3; v < 128; v += 3)
        step3.push_back(v);
    for (int v = 6; v < 128; v += 4)
        step4.push_back(v);
    EXPECT_EQ(PositiveLevels(OddLevels), odd);
    EXPECT_EQ(PositiveLevels(Step3Levels), step3);
    EXPECT_EQ(PositiveLevels(Step4Levels), step4);
    EXPECT_EQ(PositiveLevels(TriangularLevels),
              (std::vector<int>{1, 3, 6, 10, 15, 21, 28, 36, 45, 55, 66, 78, 91, 105, 120}));
}

TEST(QuantTableTest, CompletedTableIsOddAroundZero) {
    for (LevelFiller filler : {OddLevels, Step3Levels, Step4Levels, TriangularLevels}) {
        const QuantTable table = MakeQuantTable(filler);
        EXPECT_EQ(table[0], 0);
        EXPECT_EQ(table[256], 0);
        for (int k = 1; k < 256; ++k) {
            EXPECT_EQ(table[512 - k], -table[k]) << k;
            if (k < 128) {
                EXPECT_LE(table[k], k);
            }
        }
    }
}

}  // namespace
}  // namespace bixor
