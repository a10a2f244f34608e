// The tables of the GPU JPEG encoders: the quality-scaled quantisation tables and their
// reciprocals, the standard Huffman tables of ITU-T T.81 Annex K and the code/size tables that
// the coding stages look symbols up in (the code assignment of T.81 Annex C).
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace gpu {

// T.81 Tables K.1 (luminance) and K.2 (chrominance), natural order (row by row).
extern const std::array<std::uint16_t, 64> kLumaBaseTable;
extern const std::array<std::uint16_t, 64> kChromaBaseTable;

// Zig-zag position to natural index, and its inverse (natural index to zig-zag position).
extern const std::array<std::uint8_t, 64> kZigzagToNatural;
extern const std::array<std::uint8_t, 64> kNaturalToZigzag;

// A Huffman table definition: bits[n] codes of length n (bits[0] unused), then the symbols.
struct HuffmanDefinition {
    std::array<std::uint8_t, 17> bits;
    std::span<const std::uint8_t> values;
};
extern const HuffmanDefinition kLumaDcDefinition;    // K.3
extern const HuffmanDefinition kChromaDcDefinition;  // K.4
extern const HuffmanDefinition kLumaAcDefinition;    // K.5
extern const HuffmanDefinition kChromaAcDefinition;  // K.6

// Fills the integer table (values 1..255) and its reciprocals from a base table for a quality;
// qualities below 1 count as 1 and above 100 as 100.
void JpegQualityScaling(const std::uint16_t* baseTable, float* recipOut, std::int32_t* intOut,
                        std::int32_t quality);

// Fills codes and sizes (256 entries each, by symbol) from a table definition. A malformed one
// stops the derivation where it is found and leaves the outputs partly filled.
void JpegDeriveHuffmanTable(bool isDc, const std::uint8_t* bits, const std::uint8_t* values,
                            std::int32_t* codesOut, std::int32_t* sizesOut);

// The quantisation state of one refresh: the DQT values and the reciprocals the DCT multiplies
// by, for both table sets, from one quality.
struct QuantTables {
    std::array<std::int32_t, 64> lumaQuantTable{};
    std::array<std::int32_t, 64> chromaQuantTable{};
    std::array<float, 64> lumaQuantRecip{};
    std::array<float, 64> chromaQuantRecip{};

    static QuantTables ForQuality(std::int32_t quality);
};

// One derived table pair, looked up by symbol.
struct HuffmanCodeTable {
    std::array<std::int32_t, 256> codes{};
    std::array<std::int32_t, 256> sizes{};

    static HuffmanCodeTable Derive(bool isDc, const HuffmanDefinition& definition);
};

// The four pairs every encoder uses, derived from the standard tables once.
struct HuffmanTables {
    HuffmanCodeTable lumaDc, lumaAc, chromaDc, chromaAc;

    static const HuffmanTables& Standard();
};

}  // namespace gpu
