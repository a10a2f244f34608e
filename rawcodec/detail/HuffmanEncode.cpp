// Encoder: count, sort, build the tree, then pack the codes. The packer keeps a 64-bit
// accumulator holding fewer than 8 pending bits after each flush; it adds four codes when they
// fit (one otherwise), then stores all 8 bytes and advances by the whole bytes done. Stores are
// unconditional while a group's bytes of the block remain; the last bytes go one at a time so
// nothing is written beyond the block.
#include <algorithm>
#include <cstring>

#include "platform/ByteWriter.h"
#include "platform/Endian.h"
#include "platform/TargetClones.h"
#include "rawcodec/detail/Huffman.h"

namespace bixor {
namespace {

struct CodeTable {
    std::array<uint64_t, 256> code{};
    std::array<uint8_t, 256> length{};
};

// Byte counts with four tables, so that runs of one value do not stall on one counter.
std::array<uint32_t, 256> CountBytes(const uint8_t* data, int32_t length) {
    std::array<std::array<uint32_t, 256>, 4> partial{};
    int32_t i = 0;
    for (; i + 8 <= length; i += 8) {
        const uint64_t word = platform::LoadLE<uint64_t>(data + i);
        for (int k = 0; k < 8; k += 4) {
            ++partial[0][(word >> (8 * k)) & 0xFF];
            ++partial[1][(word >> (8 * k + 8)) & 0xFF];
            ++partial[2][(word >> (8 * k + 16)) & 0xFF];
            ++partial[3][(word >> (8 * k + 24)) & 0xFF];
        }
    }
    for (; i < length; ++i)
        ++partial[0][data[i]];
    std::array<uint32_t, 256> counts{};
    for (int s = 0; s < 256; ++s) {
        counts[s] = partial[0][s] + partial[1][s] + partial[2][s] + partial[3][s];
    }
    return counts;
}

class BitPacker {
  public:
    BitPacker(uint8_t* out, uint8_t* end) : out_(out), end_(end) {}

    // Four codes per store while their lengths add up to at most 56 bits (with the pending 7 at
    // most, 63); a group that does not fit, one code per store (a code has at most 56 bits).
    // Returns the bytes of `data` packed; a group may store 29 bytes past its start.
    TARNEL_INLINE int32_t PackFast(const uint8_t* data, int32_t length, const CodeTable& table) {
        constexpr int kGroup = 4;
        int32_t i = 0;
        while (i + kGroup <= length && end_ - out_ >= 32) {
            uint32_t bits = 0;
            for (int k = 0; k < kGroup; ++k)
                bits += table.length[data[i + k]];
            if (bits <= 56) [[likely]] {
                for (int k = 0; k < kGroup; ++k)
                    Add(table, data[i + k]);
                Flush();
            } else {
                for (int k = 0; k < kGroup; ++k) {
                    Add(table, data[i + k]);
                    Flush();
                }
            }
            i += kGroup;
        }
        return i;
    }

    TARNEL_INLINE void PackCareful(const uint8_t* data, int32_t from, int32_t length,
                                   const CodeTable& table) {
        for (int32_t i = from; i < length; ++i) {
            Add(table, data[i]);
            while (bits_ >= 8) {
                *out_++ = uint8_t(acc_);
                acc_ >>= 8;
                bits_ -= 8;
            }
        }
        if (bits_ > 0) *out_++ = uint8_t(acc_);
    }

  private:
    TARNEL_INLINE void Add(const CodeTable& table, uint8_t symbol) {
        acc_ |= table.code[symbol] << bits_;
        bits_ += table.length[symbol];
    }

    // Stores all 8 bytes and keeps the fewer than 8 bits not yet whole.
    TARNEL_INLINE void Flush() {
        platform::StoreLE(out_, acc_);
        out_ += bits_ >> 3;
        acc_ >>= bits_ & ~7u;
        bits_ &= 7;
    }

    uint8_t* out_;
    uint8_t* end_;
    uint64_t acc_ = 0;
    uint32_t bits_ = 0;
};

// The packing loops, built for the processor at hand (among others: shifts by any register).
TARNEL_TARGET_CLONES("arch=x86-64-v3", "default")
void PackCodes(const uint8_t* data, int32_t length, const CodeTable& table, uint8_t* out,
               uint8_t* end) {
    BitPacker packer(out, end);
    const int32_t done = packer.PackFast(data, length, table);
    packer.PackCareful(data, done, length, table);
}

}  // namespace

std::unique_ptr<Compressor> CreateEntropyCoder(uint32_t mode) {
    if (((mode >> 16) & 0xFF) != 1) return nullptr;
    return std::make_unique<Huffman>();
}

bool Huffman::Compress(const uint8_t* source, int32_t length, uint8_t* destination,
                       int32_t capacity, int32_t* blockSize) {
    const std::array<uint32_t, 256> counts = CountBytes(source, length);
    std::array<CountEntry, 256> entries;
    for (int s = 0; s < 256; ++s)
        entries[s] = {counts[s], uint8_t(s)};
    std::sort(entries.begin(), entries.end(), CompareByCount);

    HuffmanTree tree;
    BuildHuffmanTree(entries.data(), 256, tree);
    // An empty source still stores one (zero) entry, which decodes to nothing.
    const int32_t stored = std::max(tree.leafCount, 1);

    CodeTable table;
    uint64_t totalBits = 0;
    for (int32_t i = 0; i < tree.leafCount; ++i) {
        const HuffmanNode& leaf = tree.nodes[i];
        table.code[leaf.symbol] = leaf.code;
        table.length[leaf.symbol] = uint8_t(leaf.length);
        totalBits += uint64_t(leaf.count) * uint64_t(leaf.length);
    }
    const int64_t dataBytes = int64_t((totalBits + 7) / 8);
    const int64_t size = kBlockHeaderSize + kEntrySize * stored + dataBytes;
    *blockSize = int32_t(size);
    if (destination == nullptr || size > capacity) return false;

    platform::ByteWriter head({destination, size_t(size)});
    head.U32(uint32_t(length));
    head.U8(uint8_t(stored - 1));
    for (int32_t i = 0; i < stored; ++i) {
        head.U32(entries[i].count);
        head.U8(entries[i].symbol);
    }
    uint8_t* codes = destination + head.Position();
    PackCodes(source, length, table, codes, codes + dataBytes);
    return true;
}

}  // namespace bixor
