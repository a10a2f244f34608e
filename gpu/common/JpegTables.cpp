/*
 * Holds the quantisation and Huffman constants of the JPEG encoder and derives the working tables
 * from them. QuantTables::ForQuality scales the two base tables to a quality and keeps each
 * divisor beside its reciprocal. HuffmanCodeTable::Derive turns a definition, code counts per
 * length plus symbols in code order, into codes and sizes indexed by symbol. The stream writer
 * emits the same definitions and divisors, so a change here alters both the coding tables and what
 * the header tells a decoder.
 */
#include "gpu/common/JpegTables.h"

#include <algorithm>

namespace gpu {
namespace {

constexpr std::uint8_t kDcValues[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

constexpr std::uint8_t kLumaAcValues[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
    0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
    0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
    0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
    0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
    0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
    0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
    0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
    0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
    0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

constexpr std::uint8_t kChromaAcValues[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
    0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33,
    0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18,
    0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44,
    0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63,
    0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
    0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4,
    0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca,
    0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7,
    0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

}  // namespace

// Both base tables are in natural row order, like the scaled tables made from them; zigzag order
// is applied only when DQT is written.
const std::array<std::uint16_t, 64> kLumaBaseTable = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

const std::array<std::uint16_t, 64> kChromaBaseTable = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

const std::array<std::uint8_t, 64> kZigzagToNatural = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Inverts kZigzagToNatural: its entry 2 is 8, so entry 8 here is 2. The source must be a
// permutation of 0..63, or some entries would stay 0.
const std::array<std::uint8_t, 64> kNaturalToZigzag = [] {
    std::array<std::uint8_t, 64> inverse{};
    for (std::uint8_t k = 0; k < 64; ++k)
        inverse[kZigzagToNatural[k]] = k;
    return inverse;
}();

// Index 0 of the counts is a placeholder, so that the index equals the code length. The counts
// must add up to the number of symbols: 1 + 5 + 6 ones = 12 here.
const HuffmanDefinition kLumaDcDefinition = {{0, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
                                             kDcValues};
const HuffmanDefinition kChromaDcDefinition = {{0, 0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0},
                                               kDcValues};
// These counts add up to 162, the size of the symbol list; 0x7d of the codes are 16 bits long.
const HuffmanDefinition kLumaAcDefinition = {{0, 0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
                                             kLumaAcValues};
const HuffmanDefinition kChromaAcDefinition = {
    {0, 0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77}, kChromaAcValues};

void JpegQualityScaling(const std::uint16_t* baseTable, float* recipOut, std::int32_t* intOut,
                        std::int32_t quality) {
    // The clamp keeps quality 0 or below from dividing by zero and quality above 100 from giving a
    // negative scale.
    const std::int32_t q = std::clamp(quality, 1, 100);
    // The scale is a percentage: quality 10 gives 500, 50 gives 100, 75 gives 50 and 100 gives 0.
    const std::int32_t scale = q < 50 ? 5000 / q : 200 - 2 * q;
    for (int i = 0; i < 64; ++i) {
        // Adding 50 rounds to nearest. A base of 16 becomes 8 at quality 75 and 80 at quality 10,
        // where 99 would be 495 and is cut to 255. The lower bound turns the zeros of quality 100
        // into 1, which keeps the reciprocal finite.
        const std::int32_t v = std::clamp((baseTable[i] * scale + 50) / 100, 1, 255);
        intOut[i] = v;
        recipOut[i] = static_cast<float>(1.0 / v);
    }
}

// Bad definitions are reported by no return value. The first two checks return before either
// output is touched; the last one can leave the tables partly filled. A size of 0 marks a symbol
// without a code, and its entry in codesOut is not written.
void JpegDeriveHuffmanTable(bool isDc, const std::uint8_t* bits, const std::uint8_t* values,
                            std::int32_t* codesOut, std::int32_t* sizesOut) {
    // Code sizes in order of the symbols (T.81 C.1).
    std::array<std::int32_t, 256> sizeList{};
    std::int32_t count = 0;
    for (std::int32_t length = 1; length <= 16; ++length) {
        // Checked before the inner loop, so sizeList cannot overflow its 256 entries.
        if (count + bits[length] > 256) return;
        for (std::int32_t i = 0; i < bits[length]; ++i)
            sizeList[count++] = length;
    }
    // Canonical codes (T.81 C.2): consecutive within a length, doubled at each longer one.
    std::array<std::int32_t, 256> codeList{};
    std::int32_t code = 0;
    std::int32_t k = 0;
    for (std::int32_t length = 1; length <= 16; ++length) {
        // For the luminance DC counts, length 2 gets code 00, length 3 gets 010 to 110, and length
        // 4 gets 1110. The test on k comes first because with 256 symbols sizeList[k] would be
        // read past its end.
        while (k < count && sizeList[k] == length)
            codeList[k++] = code++;
        // Here code is one past the last code given out. Reaching 1 << length means too many codes
        // or one made of all ones, which JPEG reserves: two codes of length 1 already fail.
        if (code >= (1 << length)) return;
        code <<= 1;
    }
    // By symbol (T.81 C.3).
    std::fill_n(sizesOut, 256, 0);
    // A baseline DC symbol is a bit count and stays within 15, while an AC symbol may take any
    // byte value.
    const std::int32_t largestSymbol = isDc ? 15 : 255;
    for (k = 0; k < count; ++k) {
        const std::int32_t symbol = values[k];
        // A nonzero size means the symbol has appeared before. This relies on the zero fill above
        // and on each listed size being at least 1.
        if (symbol > largestSymbol || sizesOut[symbol] != 0) return;
        codesOut[symbol] = codeList[k];
        sizesOut[symbol] = sizeList[k];
    }
}

// Both channels use the same quality, clamped inside JpegQualityScaling, so any integer is
// accepted.
QuantTables QuantTables::ForQuality(std::int32_t quality) {
    QuantTables tables;
    JpegQualityScaling(kLumaBaseTable.data(), tables.lumaQuantRecip.data(),
                       tables.lumaQuantTable.data(), quality);
    JpegQualityScaling(kChromaBaseTable.data(), tables.chromaQuantRecip.data(),
                       tables.chromaQuantTable.data(), quality);
    return tables;
}

// isDc only sets the largest symbol accepted, and must match the definition passed.
HuffmanCodeTable HuffmanCodeTable::Derive(bool isDc, const HuffmanDefinition& definition) {
    HuffmanCodeTable table;
    JpegDeriveHuffmanTable(isDc, definition.bits.data(), definition.values.data(),
                           table.codes.data(), table.sizes.data());
    return table;
}

// Built on the first call and shared afterwards; C++ makes the initialisation of a local static
// thread-safe, and the reference stays valid until program exit. The initialisers are positional:
// luminance DC and AC, then chroma DC and AC.
const HuffmanTables& HuffmanTables::Standard() {
    static const HuffmanTables tables = {HuffmanCodeTable::Derive(true, kLumaDcDefinition),
                                         HuffmanCodeTable::Derive(false, kLumaAcDefinition),
                                         HuffmanCodeTable::Derive(true, kChromaDcDefinition),
                                         HuffmanCodeTable::Derive(false, kChromaAcDefinition)};
    return tables;
}

}  // namespace gpu
