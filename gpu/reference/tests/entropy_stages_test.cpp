/*
 * Checks the entropy coding of one 8 x 8 block against a bit string built from a hand-written
 * symbol list. The test fills the block by zigzag position, codes it with CodeBlock, appends the
 * listed Huffman codes and value bits to a second BitString, and compares the two. Both sides take
 * their codes from the same standard luma tables, so the cases pin down symbols and value bits,
 * not the contents of the tables.
 */
#include <gtest/gtest.h>

#include <vector>

#include "gpu/reference/HostStages.h"
#include "platform/testing/CaseNames.h"

namespace gpu {
namespace {

using testing_support::PrintTo;

// One coded item: a Huffman symbol, then `valueSize` value bits.
struct Item {
    bool dc;
    int symbol;
    std::uint32_t value = 0;
    int valueSize = 0;
};

struct BlockCase {
    const char* name;
    std::vector<std::pair<int, std::int32_t>> zigzagValues;  // position, coefficient
    std::int32_t predictor;
    std::vector<Item> items;
};

class CodeBlockTest : public testing::TestWithParam<BlockCase> {};

TEST_P(CodeBlockTest, EmitsTheSymbolsOfTheBlock) {
    const BlockCase& c = GetParam();
    const HuffmanTables& tables = HuffmanTables::Standard();
    Block block{};
    for (const auto& [position, value] : c.zigzagValues)
        block[kZigzagToNatural[position]] = value;
    // CodeBlock changes the predictor to the block's own DC, ready for the next block, so it works
    // on a copy of the const case value.
    std::int32_t predictor = c.predictor;
    BitString coded;
    CodeBlock(block, predictor, tables.lumaDc, tables.lumaAc, coded);
    BitString expected;
    for (const Item& item : c.items) {
        const HuffmanCodeTable& table = item.dc ? tables.lumaDc : tables.lumaAc;
        // Size 0 means the table has no code for this symbol; appending it would quietly shorten
        // the expected bits.
        ASSERT_GT(table.sizes[item.symbol], 0) << item.symbol;
        expected.Append(static_cast<std::uint32_t>(table.codes[item.symbol]),
                        table.sizes[item.symbol]);
        expected.Append(item.value, item.valueSize);
    }
    EXPECT_EQ(coded.Bits(), expected.Bits());
    EXPECT_EQ(coded.Bytes(), expected.Bytes());
    EXPECT_EQ(predictor, block[0]);
}

constexpr int kEob = 0x00;
constexpr int kZrl = 0xF0;

// A negative value is sent as value + 2^size - 1: the step from 1000 to -1000 is -2000, size 11,
// bits 47. Position 63 has 62 zeros before it: three ZRL cover 48, and run 14 with size 1 gives
// 0xE1.
INSTANTIATE_TEST_SUITE_P(
    Blocks, CodeBlockTest,
    testing::Values(
        BlockCase{"FlatBlock", {}, 0, {{true, 0}, {false, kEob}}},
        BlockCase{"DcPlusOne", {{0, 5}}, 4, {{true, 1, 1, 1}, {false, kEob}}},
        BlockCase{"DcMinusOne", {{0, 3}}, 4, {{true, 1, 0, 1}, {false, kEob}}},
        BlockCase{"DcLargeNegative", {{0, -1000}}, 1000, {{true, 11, 47, 11}, {false, kEob}}},
        BlockCase{"LastPositionEndsWithoutEob",
                  {{63, 1}},
                  0,
                  {{true, 0}, {false, kZrl}, {false, kZrl}, {false, kZrl}, {false, 0xE1, 1, 1}}},
        BlockCase{"SixteenZerosTakeOneZrl",
                  {{17, -2}},
                  0,
                  {{true, 0}, {false, kZrl}, {false, 0x02, 1, 2}, {false, kEob}}},
        BlockCase{"TrailingZerosTakeOnlyEob",
                  {{1, 3}, {2, -1}},
                  0,
                  {{true, 0}, {false, 0x02, 3, 2}, {false, 0x01, 0, 1}, {false, kEob}}}),
    testing_support::CaseName());

}  // namespace
}  // namespace gpu
