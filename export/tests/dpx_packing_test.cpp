// DPX line packing: every packing, byte order and field order of the packers, and the line
// sizes of the bit sizes the format defines.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "export/DpxExporter.h"

namespace {

// Lays out samples low byte first by shifting, so the packer's input is the same on any host:
// 0x0ABC becomes BC 0A.
std::vector<std::uint8_t> Samples16(const std::vector<std::uint16_t>& samples) {
    std::vector<std::uint8_t> bytes;
    for (const std::uint16_t s : samples) {
        bytes.push_back(static_cast<std::uint8_t>(s));
        bytes.push_back(static_cast<std::uint8_t>(s >> 8));
    }
    return bytes;
}

// Spells out expected words as little-endian bytes, without depending on the host's byte order.
std::vector<std::uint8_t> WordsLE(const std::vector<std::uint32_t>& words) {
    std::vector<std::uint8_t> bytes;
    for (const std::uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    return bytes;
}

// Fills output buffers before a call, so that a byte written past the expected end, or by a call
// that should write nothing, can be seen.
constexpr std::uint8_t kUntouched = 0xEE;

// `expected` holds just the bytes the packer must write; the test requires the rest of the buffer
// to stay untouched.
struct PackCase {
    const char* label;
    std::vector<std::uint16_t> samples;
    unsigned bits, packing, byteOrder;
    bool orderFlag;
    std::vector<std::uint8_t> expected;  // empty: nothing may be written
};

// The 10-bit word for 1, 2, 3 in method A is 4 + 0x2000 + 0xC00000 = 0x00C02004, stored as 00 C0
// 20 04 in big-endian order. In 12 bits, method A moves 0xABC up to 0xABC0 and method B leaves it
// at 0x0ABC, cutting 0xFFFF to 0x0FFF.
const PackCase kPackCases[] = {
    {"10 bits, method A", {1, 2, 3}, 10, 1, 1, false, WordsLE({1 << 2 | 2 << 12 | 3 << 22})},
    {"10 bits, method A, reversed",
     {1, 2, 3},
     10,
     1,
     1,
     true,
     WordsLE({1 << 22 | 2 << 12 | 3 << 2})},
    {"10 bits, method B", {1, 2, 3}, 10, 2, 1, false, WordsLE({1 | 2 << 10 | 3 << 20})},
    {"10 bits, method B, reversed", {1, 2, 3}, 10, 2, 1, true, WordsLE({1 << 20 | 2 << 10 | 3})},
    {"10 bits, big-endian", {1, 2, 3}, 10, 1, 2, false, {0x00, 0xC0, 0x20, 0x04}},
    {"10 bits, last group of one",
     {1, 2, 3, 4},
     10,
     1,
     1,
     false,
     WordsLE({1 << 2 | 2 << 12 | 3 << 22, 4 << 2})},
    {"10 bits, last group of two",
     {1, 2, 3, 4, 5},
     10,
     1,
     1,
     false,
     WordsLE({1 << 2 | 2 << 12 | 3 << 22, 4 << 2 | 5 << 12})},
    {"10 bits, a sample too wide stays in its field",
     {0xFFFF, 0, 0},
     10,
     1,
     1,
     false,
     WordsLE({0x3FF << 2})},
    {"12 bits, method A", {0xABC, 0x001}, 12, 1, 1, false, {0xC0, 0xAB, 0x10, 0x00}},
    {"12 bits, method B", {0xABC, 0xFFFF}, 12, 2, 1, false, {0xBC, 0x0A, 0xFF, 0x0F}},
    {"12 bits, big-endian", {0xABC}, 12, 1, 2, false, {0xAB, 0xC0}},
    {"12 bits, order flag has no effect", {0xABC}, 12, 1, 1, true, {0xC0, 0xAB}},
    {"packing 0 writes nothing", {1, 2, 3}, 10, 0, 1, false, {}},
    {"byte order 3 writes nothing", {1, 2, 3}, 10, 1, 3, false, {}},
    {"14 bits write nothing", {1, 2, 3}, 14, 1, 1, false, {}},
};

TEST(DpxPackingTest, PackLineFieldsPackingsAndByteOrders) {
    for (const PackCase& c : kPackCases) {
        SCOPED_TRACE(c.label);
        const std::vector<std::uint8_t> source = Samples16(c.samples);
        std::vector<std::uint8_t> out(16, kUntouched);
        CDpxExporter::PackLine(source.data(), c.samples.size(), c.bits, c.packing, c.byteOrder,
                               c.orderFlag, out.data());
        std::vector<std::uint8_t> expected = c.expected;
        // The longest expected output is 8 bytes, so at least 8 of the 16 serve as a guard. For an
        // empty expectation the whole buffer must keep its fill.
        expected.resize(out.size(), kUntouched);
        EXPECT_EQ(out, expected);
    }
}

TEST(DpxPackingTest, WidenAndPackLineBringsEveryDepthToTenBits) {
    struct Case {
        unsigned realBits;
        std::vector<std::uint8_t> line;  // bytes up to 8 bits, else 16-bit little-endian
        std::uint32_t word;              // the first three samples widened, first in bits 2-11
    };
    // Fewer than ten bits shift left and more shift right: 6-bit 63 becomes 63 << 4 = 1008, and
    // 16-bit 0x40 becomes 0x40 >> 6 = 1. The 512 is unsigned because 512 << 22 is 2^31, too large
    // for a signed int.
    const Case cases[] = {
        {8, {255, 1, 128}, 1020 << 2 | 4 << 12 | 512u << 22},
        {6, {63, 1, 0}, 1008 << 2 | 16 << 12},
        {10, Samples16({1023, 5, 0}), 1023 << 2 | 5 << 12},
        {12, Samples16({4095, 4, 8}), 1023 << 2 | 1 << 12 | 2u << 22},
        {16, Samples16({0xFFFF, 0x40, 0}), 1023 << 2 | 1 << 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.realBits);
        std::vector<std::uint8_t> out(8, kUntouched);
        CDpxExporter::WidenAndPackLine(c.line.data(), 3, c.realBits, 1, 1, false, out.data());
        std::vector<std::uint8_t> expected = WordsLE({c.word});
        expected.resize(out.size(), kUntouched);
        EXPECT_EQ(out, expected);
    }
    // A depth of 17 bits is not supported and must leave the output as it was.
    std::vector<std::uint8_t> out(4, kUntouched);
    const std::vector<std::uint8_t> line = Samples16({1, 2, 3});
    CDpxExporter::WidenAndPackLine(line.data(), 3, 17, 1, 1, false, out.data());
    EXPECT_EQ(out, std::vector<std::uint8_t>(4, kUntouched));
}

TEST(DpxPackingTest, BytesPerLineAndComponentCounts) {
    struct Case {
        std::uint32_t count;
        std::uint64_t samples;
        std::uint32_t bits, packing;
        std::uint64_t bytes;
    };
    // 8-bit lines round up to four bytes, 1001 to 1004. Ten 10-bit samples with packing 0 run on
    // without gaps: 100 bits need four words, 16 bytes. Depth 14 has no layout and gives 0. The
    // three-billion-sample line exceeds 32 bits, so a narrower multiplication would wrap.
    const Case cases[] = {
        {1, 1001, 8, 0, 1004}, {1, 999, 10, 1, 1332},
        {3, 7, 10, 2, 28},     {1, 10, 10, 0, 16},
        {1, 10, 12, 0, 16},    {1, 1000, 12, 1, 2000},
        {1, 5, 16, 0, 10},     {1, 5, 32, 0, 20},
        {1, 5, 64, 0, 40},     {2, 33, 1, 0, 16},
        {1, 5, 14, 0, 0},      {1, 3'000'000'000, 16, 0, 6'000'000'000},  // sizes in 64 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " x " << c.samples << " at " << c.bits);
        EXPECT_EQ(DpxBytesPerLine(c.count, c.samples, c.bits, c.packing), c.bytes);
    }
    // Descriptors 5 and 8 sit just outside the accepted 6 and 7 and must give 0, the answer for an
    // unknown layout.
    const std::pair<std::uint8_t, std::uint32_t> components[] = {
        {0, 1}, {6, 1}, {7, 1}, {50, 3}, {51, 4}, {100, 2}, {102, 3}, {103, 4}, {5, 0}, {8, 0}};
    // The braces turn the descriptor into an int, since a std::uint8_t would be printed as a
    // character in the failure message.
    for (const auto& [descriptor, count] : components)
        EXPECT_EQ(DpxComponentCount(descriptor), count) << int{descriptor};
}

}  // namespace
