// Decoder. Two tables of 2^kLookupBits slots are built from the tree: `single` resolves one code
// of up to kLookupBits bits (a short leaf fills every slot whose low bits equal its code), and
// `multi` holds, per slot, the whole codes that fit in those bits (up to three symbols, stored
// with one 4-byte write: a photo's lookups rarely find more). At 4 bytes a slot, 13-bit lookups
// fit the first-level cache (32 KB) and leave fewer codes to the slow walk than 12-bit ones. A
// slot whose first code is longer names the tree node reached after kLookupBits bits; the rest
// of the code is walked bit by bit.
//
// The fast loop refills a 64-bit buffer from the lane's bit position (one unaligned load,
// shifted by the bits of its first byte already used: at least 57 valid bits), takes
// kLookupsPerRefill lookups per refill and runs while a round's bytes of the block and of the
// output remain. The rest is decoded one code at a time from windows that read zeros past the
// block's end.
//
// One stream of codes allows one lookup at a time, each waiting for the one before. With
// scratch memory, DecompressFrame therefore decodes the stream as several lanes side by side
// (CodeReader::DecodeSplit), then rebuilds the pixels in a pass of its own, all bands at once,
// reading the lanes' outputs where they lie.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

#include "platform/ByteReader.h"
#include "platform/Endian.h"
#include "platform/TargetClones.h"
#include "rawcodec/detail/Huffman.h"
#include "rawcodec/detail/ResidualRuns.h"

namespace bixor {
namespace {

constexpr uint32_t kLookupSize = 1u << kLookupBits;
constexpr uint64_t kLookupMask = kLookupSize - 1;
constexpr uint32_t kEmptySlot = 0xFFFFFFFF;
constexpr int kLookupsPerRefill = 56 / kLookupBits;
constexpr int kMaxSymbolsPerSlot = 3;
// multi: bits 0-5 bits used (so that the entry itself is the shift), up to three symbols from
// bit 6 (stored with one 4-byte write of the entry shifted down 6 bits), 30-31 symbol count;
// count 0 marks a long code, bits used 0 and the node from bit 6.
constexpr int kMultiSymbolShift = 6;
constexpr int kMultiCountShift = 30;
constexpr uint32_t kMultiUsedMask = (1u << kMultiSymbolShift) - 1;
static_assert(kLookupBits <= kMultiUsedMask && kMaxSymbolsPerSlot < 1 << (32 - kMultiCountShift));
// The bits used by a round's lookups add up in the low bits of the entries' sum.
static_assert(kLookupsPerRefill * kLookupBits <= kMultiUsedMask);
// A round: a refill, kLookupsPerRefill lookups, and when the last of them meets a long code
// (the lookups from the first that meets it on use no bits) a second refill and that code. It
// thus moves a lane on by at most kRoundAdvance bytes, reads at most kRoundBytes from where it
// starts and writes at most kMaxSymbolsPerSlot symbols per lookup, the last store 4 bytes wide.
constexpr int64_t kRoundAdvance = ((kLookupsPerRefill - 1) * kLookupBits + kMaxCodeLength) / 8 + 1;
constexpr uint64_t kRoundBytes = kRoundAdvance + 8;
constexpr int64_t kRoundSymbols =
    kMaxSymbolsPerSlot * (kLookupsPerRefill - 1) + int64_t(sizeof(uint32_t));

// single: bits 0-7 symbol, 8-15 code length; length 0 marks a long code, node in bits 16-31.
struct DecodeTable {
    std::array<uint32_t, kLookupSize> single;
    std::array<uint32_t, kLookupSize> multi;
};

uint32_t SlotLength(uint32_t slot) {
    return (slot >> 8) & 0xFF;
}

int32_t SlotNode(uint32_t slot) {
    return int32_t(slot >> 16);
}

TARNEL_INLINE bool BuildDecodeTable(const HuffmanTree& tree, DecodeTable& table) {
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
            table.multi[slot] = uint32_t(SlotNode(table.single[slot])) << kMultiSymbolShift;
            continue;
        }
        uint32_t used = 0;
        uint32_t count = 0;
        uint32_t symbols = 0;
        while (count < kMaxSymbolsPerSlot) {
            const uint32_t entry = table.single[slot >> used];
            const uint32_t length = SlotLength(entry);
            if (length == 0 || used + length > kLookupBits) break;
            symbols |= (entry & 0xFF) << (8 * count);
            used += length;
            ++count;
        }
        table.multi[slot] = used | symbols << kMultiSymbolShift | count << kMultiCountShift;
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

// Finishes a code longer than kLookupBits: from the node its first kLookupBits bits reach, one
// branch per further bit.
const HuffmanNode& WalkLongCode(const HuffmanTree& tree, int32_t node, uint64_t window) {
    window >>= kLookupBits;
    while (node >= tree.leafCount) {
        const HuffmanNode& inner = tree.nodes[node];
        node = (window & 1) ? inner.child1 : inner.child0;
        window >>= 1;
    }
    return tree.nodes[node];
}

// A decoder's place in the coded bits and in its output.
struct Lane {
    uint64_t bit;      // position of the next code
    uint8_t* out;      // next symbol goes here
    uint8_t* end;      // output limit
    uint64_t stopBit;  // the fast loop ends before this bit
};

// One lane's bit buffer, held in registers by the fast loop: the bits from `bit` on, at least
// 57 of them valid after a refill.
struct LaneBits {
    uint64_t buffer;
    uint64_t bit;  // position of the buffer's bit 0
};

class CodeReader {
  public:
    CodeReader(const HuffmanTree& tree, const DecodeTable& table, const uint8_t* data,
               uint64_t size)
        : tree_(tree), table_(table), data_(data), size_(size) {}

    // Decodes `total` symbols into `out`. With a scratch area of `total` bytes (that the caller
    // does not need while it reads `runs`) the coded bits are split into kLanes segments
    // decoded side by side, see DecodeSplit; `runs` then names the runs of the symbols that
    // stay in `scratch`.
    TARNEL_INLINE void Decode(uint8_t* out, int64_t total, uint64_t totalBits, uint8_t* scratch,
                              ResidualRuns* runs) {
        if (scratch != nullptr && total >= kMinSplitSymbols && totalBits >= kMinSplitSymbols) {
            DecodeSplit(out, total, totalBits, scratch, *runs);
            return;
        }
        Lane lane{0, out, out + total, UINT64_MAX};
        Finish(lane);
    }

  private:
    // Five lanes: the processor overlaps five chains of lookups, though their registers spill.
    static constexpr int kLanes = ResidualRuns::kMaxRuns + 1;
    static constexpr int64_t kMinSplitSymbols = 1 << 16;
    static constexpr int kSyncMarks = 1024;

    // A code stream has one chain of lookups, each waiting for the one before. Huffman codes
    // fall back into step within a few codes of any starting bit, so lane k (k >= 1) starts
    // at bit k * totalBits / kLanes, decodes into its own part of `scratch` and records the
    // bit position of each of its first kSyncMarks codes. The lanes run in one loop, giving
    // the processor independent chains. Then, in order, the true decoding (lane 0 and the
    // lanes already joined) walks code by code until it stands on a position that lane k
    // recorded: from there lane k decoded exactly what the true decoding would, and its output
    // becomes one of `runs` (the true decoding skips its place in `out`). A lane never met
    // (it did not fall into step within its marks) is simply decoded again; any stream
    // therefore decodes as a single lane would decode it.
    TARNEL_INLINE void DecodeSplit(uint8_t* out, int64_t total, uint64_t totalBits,
                                   uint8_t* scratch, ResidualRuns& runs) {
        std::array<Lane, kLanes> lanes;
        std::array<uint64_t, kLanes + 1> start;
        for (int k = 0; k <= kLanes; ++k)
            start[k] = k == kLanes ? UINT64_MAX : totalBits * uint64_t(k) / kLanes;
        const int64_t region = total / (kLanes - 1);
        lanes[0] = {0, out, out + total, start[1]};
        std::array<std::array<uint64_t, kSyncMarks>, kLanes> marks;
        std::array<int, kLanes> markCount{};
        for (int k = 1; k < kLanes; ++k) {
            uint8_t* first = scratch + (k - 1) * region;
            lanes[k] = {start[k], first, k + 1 == kLanes ? scratch + total : first + region,
                        start[k + 1]};
            Lane& lane = lanes[k];
            while (markCount[k] < kSyncMarks && lane.out < lane.end) {
                marks[k][markCount[k]++] = lane.bit;
                *lane.out++ = DecodeOne(lane.bit);
            }
        }
        Fast<kLanes>(lanes);
        for (Lane& lane : lanes)
            Fast<1>(std::span<Lane, 1>(&lane, 1));

        Lane joined = lanes[0];
        for (int k = 1; k < kLanes; ++k) {
            joined.stopBit = start[k];
            Fast<1>(std::span<Lane, 1>(&joined, 1));
            const uint8_t* first = scratch + (k - 1) * region;
            int j = 0;
            bool met = false;
            while (joined.out < joined.end) {
                while (j < markCount[k] && marks[k][j] < joined.bit)
                    ++j;
                if (j == markCount[k]) break;
                if (marks[k][j] == joined.bit) {
                    met = true;
                    break;
                }
                *joined.out++ = DecodeOne(joined.bit);
            }
            if (!met) continue;
            const int64_t produced = lanes[k].out - (first + j);
            const int64_t taken = std::min(produced, joined.end - joined.out);
            runs.AddRun(joined.out - out, joined.out - out + taken, first + j);
            joined.out += taken;
            joined.bit = lanes[k].bit;
        }
        joined.stopBit = UINT64_MAX;
        Finish(joined);
    }

    // Decodes to the lane's output limit: fast while it can, then one code at a time.
    TARNEL_INLINE void Finish(Lane& lane) {
        Fast<1>(std::span<Lane, 1>(&lane, 1));
        while (lane.out < lane.end)
            *lane.out++ = DecodeOne(lane.bit);
    }

    // The next symbol from a window that reads zeros past the block's end.
    TARNEL_INLINE uint8_t DecodeOne(uint64_t& bit) const {
        const uint64_t window = WindowAt(data_, size_, bit);
        const uint32_t slot = table_.single[window & kLookupMask];
        if (SlotLength(slot) == 0) {
            const HuffmanNode& leaf = WalkLongCode(tree_, SlotNode(slot), window);
            bit += uint32_t(leaf.length);
            return leaf.symbol;
        }
        bit += SlotLength(slot);
        return uint8_t(slot);
    }

    // The lanes in lock step, one round (see kRoundAdvance) each at a time, while every lane
    // has kRoundBytes of the block left, room for kRoundSymbols and kRoundAdvance bytes before
    // its stop bit (a lane thus ends less than a round's advance before it). The bit buffers
    // and output pointers live in locals (the lanes unrolled), so that the byte stores cannot
    // force them back to memory.
    template <int K>
    TARNEL_INLINE void Fast(std::span<Lane, K> lanes) {
        for (const Lane& lane : lanes) {
            if ((lane.bit >> 3) + kRoundBytes > size_) return;
        }
        // step(k) for every lane, k a constant; false as soon as one step is. Every index is a
        // constant, so that the lanes' arrays become registers.
        const auto eachLane = [&]<std::size_t... k>(std::index_sequence<k...>, auto step)
            TARNEL_LAMBDA_INLINE {
            return (step(std::integral_constant<std::size_t, k>()) && ...);
        };
        constexpr auto all = std::make_index_sequence<K>();
        std::array<LaneBits, K> bits;
        std::array<uint8_t*, K> next;
        std::array<const uint8_t*, K> ends;
        // Past this byte a lane is past its stop bit.
        std::array<uint64_t, K> stopPos;
        eachLane(all, [&](auto k) TARNEL_LAMBDA_INLINE {
            stopPos[k] = std::min(size_ - kRoundBytes, lanes[k].stopBit / 8 + 1);
            bits[k] = {0, lanes[k].bit};
            next[k] = lanes[k].out;
            ends[k] = lanes[k].end;
            return true;
        });
        // The tables and the data in locals too, which byte stores cannot change.
        const uint8_t* const data = data_;
        const uint32_t* const multi = table_.multi.data();
        // Rounds that every lane can surely take before its limits are checked again (a round
        // moves a lane on by at most kRoundAdvance bytes and kRoundSymbols symbols), so that the
        // loop keeps only a count and the limits stay out of registers.
        for (;;) {
            int64_t rounds = INT64_MAX;
            eachLane(all, [&](auto k) TARNEL_LAMBDA_INLINE {
                const int64_t bytes = int64_t(stopPos[k]) - int64_t(bits[k].bit >> 3);
                rounds =
                    std::min({rounds, bytes / kRoundAdvance, (ends[k] - next[k]) / kRoundSymbols});
                return true;
            });
            if (rounds <= 0) break;
            for (; rounds > 0; --rounds) {
                // The lookups' entries added up, and the last lookup's entry.
                std::array<uint32_t, K> used{};
                std::array<uint32_t, K> last;
                eachLane(all, [&](auto k) TARNEL_LAMBDA_INLINE {
                    Refill(data, bits[k]);
                    return true;
                });
                eachLane(std::make_index_sequence<kLookupsPerRefill>(),
                         [&](auto) TARNEL_LAMBDA_INLINE {
                             return eachLane(all, [&](auto k) TARNEL_LAMBDA_INLINE {
                                 last[k] = Lookup(multi, bits[k], next[k]);
                                 used[k] += last[k];
                                 return true;
                             });
                         });
                eachLane(all, [&](auto k) TARNEL_LAMBDA_INLINE {
                    bits[k].bit += used[k] & kMultiUsedMask;
                    if (last[k] >> kMultiCountShift == 0) [[unlikely]] {
                        LongCode(data, last[k], bits[k], next[k]);
                    }
                    return true;
                });
            }
        }
        eachLane(all, [&](auto k) TARNEL_LAMBDA_INLINE {
            lanes[k].bit = bits[k].bit;
            lanes[k].out = next[k];
            return true;
        });
    }

    TARNEL_INLINE static void Refill(const uint8_t* data, LaneBits& bits) {
        bits.buffer = platform::LoadLE<uint64_t>(data + (bits.bit >> 3)) >> (bits.bit & 7);
    }

    // One lookup, for at most kLookupBits bits; returns its entry. The buffer moves on, `bit`
    // stays (the round adds the bits used up). A long code uses no bits and writes no symbol,
    // so that the round's further lookups meet it again and the round ends on it.
    TARNEL_INLINE static uint32_t Lookup(const uint32_t* multi, LaneBits& bits, uint8_t*& next) {
        const uint32_t entry = multi[bits.buffer & kLookupMask];
        platform::StoreLE(next, entry >> kMultiSymbolShift);
        next += entry >> kMultiCountShift;
        bits.buffer >>= entry & kMultiUsedMask;
        return entry;
    }

    // The long code a round ended on, `entry` its slot: walked from a refill at `bits.bit`.
    TARNEL_INLINE void LongCode(const uint8_t* data, uint32_t entry, LaneBits& bits,
                                uint8_t*& next) const {
        Refill(data, bits);
        const HuffmanNode& leaf =
            WalkLongCode(tree_, int32_t(entry >> kMultiSymbolShift), bits.buffer);
        *next++ = leaf.symbol;
        bits.bit += uint32_t(leaf.length);
    }

    const HuffmanTree& tree_;
    const DecodeTable& table_;
    const uint8_t* data_;
    uint64_t size_;
};

// Decodes `total` symbols of a tree of two or more leaves into `out` (see CodeReader::Decode);
// false, writing nothing, when the tree gives no decoding table. The loops are built for the
// processor at hand (among others: shifts by any register), and the table lies in this call's
// own frame, so that they reach it without a register of their own.
TARNEL_TARGET_CLONES("arch=x86-64-v3", "default")
bool DecodeCodes(const HuffmanTree& tree, std::span<const uint8_t> codes, uint8_t* out,
                 int64_t total, uint64_t totalBits, uint8_t* scratch, ResidualRuns* runs) {
    DecodeTable table;
    if (!BuildDecodeTable(tree, table)) return false;
    CodeReader reader(tree, table, codes.data(), codes.size());
    reader.Decode(out, total, totalBits, scratch, runs);
    return true;
}

// Decompress, with the lanes of CodeReader::Decode when there is scratch (and `runs`).
bool DecodeBlock(const uint8_t* block, int32_t available, uint8_t* destination, int32_t limit,
                 int32_t* blockSize, uint8_t* scratch, ResidualRuns* runs) {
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

    // The symbols the counts reach, zeros beyond.
    const int64_t coded = std::min<int64_t>(total, limit);
    if (coded > 0 && tree.leafCount == 1) {
        std::memset(destination, tree.nodes[0].symbol, size_t(coded));
    } else if (coded > 0 &&
               !DecodeCodes(tree, codes, destination, coded, totalBits, scratch, runs)) {
        return false;
    }
    if (limit > coded) std::memset(destination + coded, 0, size_t(limit - coded));
    return true;
}

}  // namespace

bool Huffman::Decompress(const uint8_t* block, int32_t available, uint8_t* destination,
                         int32_t limit, int32_t* blockSize) {
    return DecodeBlock(block, available, destination, limit, blockSize, nullptr, nullptr);
}

bool Huffman::DecompressFrame(const uint8_t* block, int32_t available, int32_t limit,
                              int32_t* blockSize, const FrameRebuild& rebuild) {
    ResidualRuns residuals(rebuild.pixels);
    if (!DecodeBlock(block, available, rebuild.pixels, limit, blockSize, rebuild.scratch,
                     &residuals)) {
        return false;
    }
    rebuild.predictor->DecodeFrame(residuals, rebuild.pixels, rebuild.width, rebuild.height);
    // Bytes past the rows stay residuals, wherever a lane left them.
    const int64_t rowBytes = int64_t(rebuild.width) * rebuild.height;
    if (limit > rowBytes) residuals.CopyTo(rowBytes, limit - rowBytes, rebuild.pixels + rowBytes);
    return true;
}

}  // namespace bixor
