/*
 * Turns category counts into a length-limited Huffman definition, and turns a definition into
 * either code words for encoding or look-up tables for decoding. Both forms number the codes
 * canonically, in order of length and then of position in the symbol list, so an encoder and a
 * decoder given the same definition agree. The decoding side checks its definition first; the
 * encoding side takes it as it is.
 */
#include "pixmorph/detail/LosslessHuffman.h"

#include <algorithm>

namespace pixmorph::detail {

namespace {

// Code lengths can reach one less than the number of symbols before they are limited.
constexpr int kSymbolsWithReserved = kCategories + 1;
constexpr int kLongestBuilt = kSymbolsWithReserved;

}  // namespace

HuffmanDefinition BuildHuffmanDefinition(const std::array<std::uint64_t, kCategories>& counts) {
    // Code sizes: repeatedly merge the two least frequent trees (on equal counts the higher
    // symbol first), growing the size of every symbol in both.
    std::array<std::uint64_t, kSymbolsWithReserved> frequency{};
    std::copy(counts.begin(), counts.end(), frequency.begin());
    const int reserved = kCategories;
    // A count of 1 is the lowest a used symbol can have, and the highest index wins ties, so the
    // reserved symbol is in the first merge and ends up with a longest code.
    frequency[reserved] = 1;
    std::array<int, kSymbolsWithReserved> size{};
    std::array<int, kSymbolsWithReserved> next{};
    next.fill(-1);
    for (;;) {
        int least = -1, second = -1;
        for (int v = 0; v < kSymbolsWithReserved; ++v) {
            if (frequency[v] == 0) continue;
            // With <= a later symbol replaces an equal earlier one, which then becomes second.
            if (least < 0 || frequency[v] <= frequency[least]) {
                second = least;
                least = v;
            } else if (second < 0 || frequency[v] <= frequency[second]) {
                second = v;
            }
        }
        // A single tree is left, so the code is complete.
        if (second < 0) break;
        frequency[least] += frequency[second];
        frequency[second] = 0;
        // Each tree is a chain through next. The first walk ends on the tail of the least tree,
        // where the second tree is attached; linking any earlier would make the second tree's
        // symbols grow twice.
        int v = least;
        for (++size[v]; next[v] >= 0; ++size[v])
            v = next[v];
        next[v] = second;
        for (v = second, ++size[v]; next[v] >= 0; ++size[v])
            v = next[v];
    }

    std::array<int, kLongestBuilt + 1> lengths{};
    for (int v = 0; v < kSymbolsWithReserved; ++v) {
        if (size[v] > 0) ++lengths[size[v]];
    }
    // Limit to 16 bits: two codes of the longest length give way to one a bit shorter, and a
    // shorter code is split to make room for them.
    for (int i = kLongestBuilt; i > kMaxCodeLength; --i) {
        while (lengths[i] > 0) {
            int j = i - 2;
            while (lengths[j] == 0)
                --j;
            // The number of codes and the used code space stay the same. With i = 17 and j = 15,
            // two codes of 17 bits and one of 15 become three of 16 bits.
            lengths[i] -= 2;
            ++lengths[i - 1];
            lengths[j + 1] += 2;
            --lengths[j];
        }
    }
    // Drop the reserved symbol: it has the longest code.
    int longest = kMaxCodeLength;
    while (lengths[longest] == 0)
        --longest;
    --lengths[longest];

    HuffmanDefinition definition;
    for (int length = 1; length <= kMaxCodeLength; ++length) {
        definition.counts[length] = static_cast<std::uint8_t>(lengths[length]);
    }
    // Symbols are sorted by their size before limiting. Limiting changed only how many codes each
    // length has, so the rarer symbols still take the longer codes. The reserved symbol lies
    // outside the inner loop.
    for (int built = 1; built <= kLongestBuilt; ++built) {
        for (int v = 0; v < kCategories; ++v) {
            if (size[v] == built) definition.symbols.push_back(static_cast<std::uint8_t>(v));
        }
    }
    return definition;
}

// Two codes of length 2 and one of length 3 give 00, 01 and 100: the shift after each length
// appends a zero bit to the next free code. Symbols that are not listed keep length 0.
HuffmanCodes CanonicalCodes(const HuffmanDefinition& definition) {
    HuffmanCodes codes;
    std::uint32_t code = 0;
    std::size_t index = 0;
    for (int length = 1; length <= kMaxCodeLength; ++length) {
        for (int n = 0; n < definition.counts[length]; ++n, ++code, ++index) {
            const std::uint8_t symbol = definition.symbols[index];
            codes.code[symbol] = static_cast<std::uint16_t>(code);
            codes.length[symbol] = static_cast<std::uint8_t>(length);
        }
        code <<= 1;
    }
    return codes;
}

std::optional<HuffmanDecodeTable> HuffmanDecodeTable::Build(const HuffmanDefinition& definition) {
    HuffmanDecodeTable table;
    table.symbols_ = definition.symbols;
    std::size_t total = 0;
    for (int length = 1; length <= kMaxCodeLength; ++length)
        total += definition.counts[length];
    if (total == 0 || total != definition.symbols.size()) return std::nullopt;
    for (const std::uint8_t symbol : definition.symbols) {
        if (symbol >= kCategories) return std::nullopt;
    }

    // Slots that no code of up to 12 bits fills stay kLong, which sends the caller to DecodeLong.
    table.lookup_.assign(std::size_t{1} << kLookupBits, Entry{0, 0, kLong, 0});
    std::uint32_t code = 0;
    std::int32_t index = 0;
    for (int length = 1; length <= kMaxCodeLength; ++length) {
        const std::uint32_t count = definition.counts[length];
        // Three codes of length 1 fail here, as 3 > 2. The test also keeps the look-up index below
        // within the table.
        if (code + count > (1u << length)) return std::nullopt;
        // Adding this offset to a code of this length gives its place in symbols_. If code 100 (4)
        // is symbol 2, the offset is -2.
        table.valueOffset_[length] = index - static_cast<std::int32_t>(code);
        table.maxCode_[length] = count == 0 ? -1 : static_cast<std::int32_t>(code + count - 1);
        for (std::uint32_t n = 0; n < count; ++n, ++code, ++index) {
            if (length > kLookupBits) continue;
            const int category = definition.symbols[index];
            // Category 16 has no extra bits: its difference of 32768 is stored as -32768, which is
            // equal modulo 65536.
            const int extraBits = category == 16 ? 0 : category;
            const int spare = kLookupBits - length;
            const std::uint32_t first = code << spare;
            // The code fills every slot that starts with it. A 3-bit code of category 2 has 9
            // spare bits, so 512 slots; the top two spare bits are the extra bits, and 00 gives
            // difference -3 with 5 bits used.
            for (std::uint32_t fill = 0; fill < (1u << spare); ++fill) {
                Entry& entry = table.lookup_[first | fill];
                if (length + extraBits <= kLookupBits) {
                    const std::uint32_t extra =
                        extraBits == 0 ? 0 : fill >> (spare - extraBits) & ((1u << extraBits) - 1);
                    entry = {static_cast<std::int16_t>(ExtendDifference(extra, category)),
                             static_cast<std::uint8_t>(length + extraBits), kWhole, 0};
                } else {
                    entry = {0, static_cast<std::uint8_t>(length), kCode,
                             static_cast<std::uint8_t>(category)};
                }
            }
        }
        code <<= 1;
    }
    table.maxCode_[kMaxCodeLength + 1] = -1;
    return table;
}

// Meant for bits whose Look entry is kLong, with the next stream bit at the top. Lengths are tried
// upwards, and the first one whose highest code is not below the prefix holds the code; a length
// without codes has -1 and cannot match.
std::optional<HuffmanDecodeTable::LongCode> HuffmanDecodeTable::DecodeLong(
    std::uint64_t bits) const {
    for (int length = kLookupBits + 1; length <= kMaxCodeLength; ++length) {
        const auto code = static_cast<std::int32_t>(bits >> (64 - length));
        if (code <= maxCode_[length]) {
            const std::int32_t index = valueOffset_[length] + code;
            if (index < 0) return std::nullopt;
            return LongCode{symbols_[static_cast<std::size_t>(index)], length};
        }
    }
    return std::nullopt;
}

}  // namespace pixmorph::detail
