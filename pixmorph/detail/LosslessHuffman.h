// The Huffman codes of lossless JPEG difference categories (0-16): a code built for counted
// categories, the canonical codes of a table, and the table the decoder looks codes up in.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pixmorph::detail {

inline constexpr int kCategories = 17;
inline constexpr int kMaxCodeLength = 16;

// A table as a DHT segment holds it: the number of codes of each length 1-16 and the symbols
// in code order.
struct HuffmanDefinition {
    std::array<std::uint8_t, kMaxCodeLength + 1> counts{};  // counts[length]; counts[0] unused
    std::vector<std::uint8_t> symbols;
};

// The optimal code for these category counts, limited to 16 bits and with no code of all 1
// bits (a reserved symbol takes the all-ones place while the code is built, then is dropped).
// Categories with a count of 0 get no code; at least one category must be counted.
HuffmanDefinition BuildHuffmanDefinition(const std::array<std::uint64_t, kCategories>& counts);

// The encoder's form: the code word and its length for each category (length 0: no code).
struct HuffmanCodes {
    std::array<std::uint16_t, kCategories> code{};
    std::array<std::uint8_t, kCategories> length{};
};
HuffmanCodes CanonicalCodes(const HuffmanDefinition& definition);

// The decoder's form. A look-up of the next kLookupBits bits gives, for most samples, the
// whole difference and the bits it takes; longer codes are found by their length.
class HuffmanDecodeTable {
  public:
    static constexpr int kLookupBits = 12;

    // Empty when the counts cannot form a prefix code, a symbol is not a category, or the
    // table holds no code.
    static std::optional<HuffmanDecodeTable> Build(const HuffmanDefinition& definition);

    struct Entry {
        std::int16_t difference;  // kind Whole: the difference
        std::uint8_t bits;        // kind Whole: code and extra bits; kind Code: the code length
        std::uint8_t kind;        // see below; the category for kind Code in `symbol`
        std::uint8_t symbol;
    };
    enum : std::uint8_t { kWhole, kCode, kLong };

    const Entry& Look(std::uint64_t topBits) const {
        return lookup_[topBits >> (64 - kLookupBits)];
    }

    // The category of a code longer than kLookupBits at the top of `bits`, and its length;
    // empty when no code starts there.
    struct LongCode {
        int category;
        int length;
    };
    std::optional<LongCode> DecodeLong(std::uint64_t bits) const;

  private:
    std::vector<Entry> lookup_;
    std::array<std::int32_t, kMaxCodeLength + 2> maxCode_{};  // -1: no code of that length
    std::array<std::int32_t, kMaxCodeLength + 1> valueOffset_{};
    std::vector<std::uint8_t> symbols_;
};

// The difference that `category` and its `extra` bits (as read, category bits) stand for.
constexpr std::int32_t ExtendDifference(std::uint32_t extra, int category) {
    if (category == 16) return 32768;
    if (category == 0) return 0;
    return extra < (1u << (category - 1)) ? static_cast<std::int32_t>(extra) - (1 << category) + 1
                                          : static_cast<std::int32_t>(extra);
}

}  // namespace pixmorph::detail
