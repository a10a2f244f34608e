// Decoder. Two tables of 2^kLookupBits slots are built from the tree: `single` resolves one code
// of up to kLookupBits bits (a short leaf fills every slot whose low bits equal its code), and
// `multi` holds, per slot, every whole code that fits in those bits (up to six symbols, stored
// with one 8-byte write). A slot whose first code is longer names the tree node reached after
// kLookupBits bits; the rest of the code is walked bit by bit.
//
// The fast loop keeps at least 56 bits in a 64-bit buffer (refilled with one unaligned load:
// OR the next 8 bytes in above the valid bits, advance by the whole bytes added), takes
// kLookupsPerRefill lookups per refill and runs while 16 bytes of the block and 32 bytes of
// output remain. The rest is decoded one code at a time from windows that read zeros past the
// block's end.
//
// One stream of codes allows one lookup at a time, each waiting for the one before; the
// predictor's rebuild of a band is a chain of its own. DecompressFrame therefore rebuilds each
// band in small steps inside the loop that decodes the next band, so that the two chains run
// side by side.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/ByteReader.h"
#include "platform/Endian.h"
#include "rawcodec/detail/Huffman.h"

namespace bixor {
namespace {

constexpr uint32_t kLookupSize = 1u << kLookupBits;
constexpr uint64_t kLookupMask = kLookupSize - 1;
constexpr uint32_t kEmptySlot = 0xFFFFFFFF;
constexpr int kLookupsPerRefill = 56 / kLookupBits;
constexpr int kMaxSymbolsPerSlot = 6;

// single: bits 0-7 symbol, 8-15 code length; length 0 marks a long code, node in bits 16-31.
// multi: bits 0-7 bits used, 8-15 symbol count (0 for a long code, node in bits 16-31), then up
// to six symbols from bit 16.
struct DecodeTable {
    std::array<uint32_t, kLookupSize> single;
    std::array<uint64_t, kLookupSize> multi;
};

uint32_t SlotLength(uint32_t slot) {
    return (slot >> 8) & 0xFF;
}

bool BuildDecodeTable(const HuffmanTree& tree, DecodeTable& table) {
    table.single.fill(kEmptySlot);
    for (int32_t i = 0; i <= tree.root; ++i) {
        const HuffmanNode& node = tree.nodes[i];
        const bool leaf = i < tree.leafCount;
        if (leaf && node.length <= kLookupBits) {
            const uint32_t entry = uint32_t(node.length) << 8 | node.symbol;
            for (uint64_t slot = node.code; slot < kLookupSize; slot += 1u << node.length) {
                table.single[slot] = entry;
            }
        } else if (node.length == kLookupBits) {
            table.single[node.code] = uint32_t(i) << 16;
        }
    }
    for (uint32_t slot = 0; slot < kLookupSize; ++slot) {
        if (table.single[slot] == kEmptySlot) return false;
        if (SlotLength(table.single[slot]) == 0) {
            table.multi[slot] = table.single[slot];
            continue;
        }
        uint32_t used = 0;
        uint32_t count = 0;
        uint64_t symbols = 0;
        while (count < kMaxSymbolsPerSlot) {
            const uint32_t entry = table.single[slot >> used];
            const uint32_t length = SlotLength(entry);
            if (length == 0 || used + length > kLookupBits) break;
            symbols |= uint64_t(entry & 0xFF) << (8 * count);
            used += length;
            ++count;
        }
        table.multi[slot] = used | count << 8 | symbols << 16;
    }
    return true;
}

// The 64 bits from bit position `bit` on (at least 57 of them real), zeros past the end.
uint64_t WindowAt(const uint8_t* data, uint64_t size, uint64_t bit) {
    const uint64_t byte = bit >> 3;
    if (byte + 8 <= size) return platform::LoadLE<uint64_t>(data + byte) >> (bit & 7);
    uint64_t value = 0;
    for (uint64_t i = byte; i < size; ++i)
        value |= uint64_t(data[i]) << (8 * (i - byte));
    return value >> (bit & 7);
}

// Finishes a code longer than kLookupBits: from the slot's node, one branch per further bit.
const HuffmanNode& WalkLongCode(const HuffmanTree& tree, uint32_t slot, uint64_t window) {
    int32_t node = int32_t(slot >> 16);
    window >>= kLookupBits;
    while (node >= tree.leafCount) {
        const HuffmanNode& inner = tree.nodes[node];
        node = (window & 1) ? inner.child1 : inner.child0;
        window >>= 1;
    }
    return tree.nodes[node];
}

// Work done between lookups: nothing, or a band's pixels rebuilt at a given pace.
struct NoWork {
    void Step() {}
};

struct PacedRebuild {
    BandDecoder band;
    int64_t columnPairs;
    void Step() { band.Step(columnPairs); }
};

class CodeReader {
  public:
    CodeReader(const HuffmanTree& tree, const DecodeTable& table, const uint8_t* data,
               uint64_t size)
        : tree_(tree), table_(table), data_(data), size_(size) {}

    // Decodes the next `total` symbols into `out`, doing one step of `work` per refill. The
    // bit buffer and the work live in locals, so that the byte stores cannot force them back
    // to memory.
    template <typename Work>
    void Decode(uint8_t* out, int64_t total, Work& sharedWork) {
        uint8_t* next = out;
        uint8_t* const end = out + total;
        uint64_t pos = bit_ >> 3;
        if (pos + 16 <= size_ && total >= 32) {
            Work work = sharedWork;
            const uint32_t skip = uint32_t(bit_ & 7);
            uint64_t buffer = platform::LoadLE<uint64_t>(data_ + pos) >> skip;
            uint32_t valid = 56 - skip;  // the 8th byte is loaded again by the first refill
            pos += 7;
            auto refill = [&] {
                buffer |= platform::LoadLE<uint64_t>(data_ + pos) << valid;
                pos += (63 - valid) >> 3;
                valid |= 56;
            };
            // The code length is the low byte of `bits` (a table entry or a length).
            auto consume = [&](uint64_t bits) {
                buffer >>= bits & 63;
                valid -= uint32_t(bits & 0xFF);
            };
            while (pos + 16 <= size_ && end - next >= 32) {
                refill();
                for (int k = 0; k < kLookupsPerRefill; ++k) {
                    const uint64_t entry = table_.multi[buffer & kLookupMask];
                    const uint32_t count = (entry >> 8) & 0xFF;
                    if (count == 0) {
                        refill();
                        const HuffmanNode& leaf = WalkLongCode(tree_, uint32_t(entry), buffer);
                        *next++ = leaf.symbol;
                        consume(uint64_t(leaf.length));
                        break;
                    }
                    platform::StoreLE(next, entry >> 16);
                    next += count;
                    consume(entry);
                }
                work.Step();
            }
            bit_ = pos * 8 - valid;
            sharedWork = work;
        }
        for (; next < end; ++next) {
            const uint64_t window = WindowAt(data_, size_, bit_);
            const uint32_t slot = table_.single[window & kLookupMask];
            if (SlotLength(slot) == 0) {
                const HuffmanNode& leaf = WalkLongCode(tree_, slot, window);
                *next = leaf.symbol;
                bit_ += uint32_t(leaf.length);
            } else {
                *next = uint8_t(slot);
                bit_ += SlotLength(slot);
            }
        }
    }

  private:
    const HuffmanTree& tree_;
    const DecodeTable& table_;
    const uint8_t* data_;
    uint64_t size_;
    uint64_t bit_ = 0;  // position of the next code
};

// Column pairs of a band to rebuild per refill, to keep pace with the codes: one refill
// decodes about kLookupsPerRefill lookups of the average code length each.
int64_t RebuildPace(uint64_t totalBits, int64_t symbols) {
    const double bitsPerSymbol = symbols > 0 ? double(totalBits) / double(symbols) : 8;
    const double perLookup =
        std::min<double>(kMaxSymbolsPerSlot, kLookupBits / std::max(bitsPerSymbol, 1.0));
    return std::max<int64_t>(1, int64_t(kLookupsPerRefill * perLookup / 4 + 0.5));
}

}  // namespace

bool Huffman::Decompress(const uint8_t* block, int32_t available, uint8_t* destination,
                         int32_t limit, int32_t* blockSize) {
    return DecompressFrame(block, available, destination, limit, blockSize, nullptr);
}

bool Huffman::DecompressFrame(const uint8_t* block, int32_t available, uint8_t* destination,
                              int32_t limit, int32_t* blockSize, const BandJob* rebuild) {
    *blockSize = 0;
    if (available < kBlockHeaderSize) return false;
    platform::ByteReader in({block, size_t(available)});
    const uint32_t codedLength = in.U32();
    const int32_t stored = in.U8() + 1;
    const int32_t tableEnd = kBlockHeaderSize + kEntrySize * stored;
    platform::ByteReader countTable = in.Sub(uint64_t(kEntrySize) * stored);
    if (int64_t(codedLength) > limit || !in.Ok()) return false;

    std::array<CountEntry, 256> entries;
    int64_t total = 0;
    for (int32_t i = 0; i < stored; ++i) {
        const uint32_t count = countTable.U32();
        entries[i] = {count, countTable.U8()};
        total += count;
    }
    if (total > limit) return false;

    HuffmanTree tree;
    BuildHuffmanTree(entries.data(), stored, tree);
    uint64_t totalBits = 0;
    int32_t maxLength = 0;
    for (int32_t i = 0; i < tree.leafCount; ++i) {
        totalBits += uint64_t(tree.nodes[i].count) * uint32_t(tree.nodes[i].length);
        maxLength = std::max(maxLength, tree.nodes[i].length);
    }
    const uint64_t dataBytes = (totalBits + 7) / 8;
    const uint64_t size = uint64_t(tableEnd) + dataBytes;
    if (size > uint64_t(INT32_MAX)) return false;
    *blockSize = int32_t(size);
    const std::span<const uint8_t> codes = in.Bytes(dataBytes);
    if (!in.Ok()) return false;
    if (total > 0 && tree.leafCount == 0) return false;
    if (maxLength > kMaxCodeLength) return false;

    DecodeTable table;
    if (tree.leafCount > 1 && !BuildDecodeTable(tree, table)) return false;
    CodeReader reader(tree, table, codes.data(), codes.size());
    // Symbols [from, from + count) of the output, as far as the counts reach; zeros beyond.
    auto decode = [&](int64_t from, int64_t count, auto& work) {
        const int64_t coded = std::clamp<int64_t>(total - from, 0, count);
        if (tree.leafCount == 1) {
            std::memset(destination + from, tree.nodes[0].symbol, size_t(coded));
        } else if (coded > 0) {
            reader.Decode(destination + from, coded, work);
        }
        std::memset(destination + from + coded, 0, size_t(count - coded));
    };
    if (rebuild == nullptr) {
        NoWork none;
        decode(0, limit, none);
        return true;
    }
    // Each band's pixels are rebuilt while the next band's codes are decoded.
    PacedRebuild previous{BandDecoder(), RebuildPace(totalBits, total)};
    int64_t covered = 0;
    ForEachBand(rebuild->height, [&](int32_t first, int32_t rows) {
        const int64_t from = int64_t(first) * rebuild->width;
        const int64_t count = int64_t(rows) * rebuild->width;
        decode(from, count, previous);
        previous.band.Finish();
        previous.band = rebuild->predictor->DecoderFor(
            destination + from, rebuild->destination + from, rebuild->width, rows);
        covered = from + count;
    });
    previous.band.Finish();
    NoWork none;
    decode(covered, limit - covered, none);
    return true;
}

}  // namespace bixor
