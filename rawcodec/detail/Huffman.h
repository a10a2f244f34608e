// Static Huffman coder of the residual bytes, one code per frame built from the frame's own byte
// counts.
//
// Block layout (little-endian): u32 L, the number of coded bytes; u8 n - 1; n entries
// {u32 count, u8 symbol} in the encoder's order; then the coded bits, packed from bit 0 of each
// byte, every code written from the branch taken at the root, the high bits of the last byte 0.
// The block carries counts, not codes: both sides rebuild the same tree from the entries in
// their stored order (BuildHuffmanTree), so the stored order decides the codes.
//
// Where the layout leaves room, this coder decides:
// - Entries are sorted by count, descending, ties in ascending symbol order, so one frame always
//   gives the same bytes.
// - Code lengths are not limited (the decoder rebuilds the tree from the counts, so a limit
//   would change the format). Codes are held in 64 bits. Frames are below 2^31 bytes, and counts
//   of that total bound a tree built from sorted counts to about 45 levels; the decoder refuses
//   a tree deeper than kMaxCodeLength (only a crafted entry order can give one).
// - The decoder trusts nothing: it checks 5 bytes before it reads the table, takes sums of counts
//   and bits in 64 bits, refuses counts beyond its output limit, decodes any prefix tree the
//   entries give (codes of up to kLookupBits bits in one lookup, longer ones by walking the tree
//   from the table's node), treats bits past the block's end as 0, and zeroes the part of the
//   output that the counts leave unfilled. A block refused for its counts reports size 0 (as one
//   cut inside its table); a block refused for missing bits reports its full size.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "rawcodec/detail/Predictor.h"

namespace bixor {

class Compressor {
  public:
    virtual ~Compressor() = default;
    // Codes `length` bytes into a block at `destination`. Always reports the exact block size;
    // returns false, writing nothing, when the destination is null or smaller than the block.
    virtual bool Compress(const uint8_t* source, int32_t length, uint8_t* destination,
                          int32_t capacity, int32_t* blockSize) = 0;
    // Decodes the block at `block` (with `available` bytes readable) into at most `limit` bytes.
    // Reports the block's size, or 0 when it failed before the size was known.
    virtual bool Decompress(const uint8_t* block, int32_t available, uint8_t* destination,
                            int32_t limit, int32_t* blockSize) = 0;
    // Decompress into rebuild.pixels (`limit` bytes), then the rebuild there.
    virtual bool DecompressFrame(const uint8_t* block, int32_t available, int32_t limit,
                                 int32_t* blockSize, const FrameRebuild& rebuild) = 0;
    virtual int32_t TypeId() const = 0;
    virtual const char* Name() const = 0;
    virtual int32_t AuxId() const = 0;
};

class Huffman : public Compressor {
  public:
    bool Compress(const uint8_t* source, int32_t length, uint8_t* destination, int32_t capacity,
                  int32_t* blockSize) override;
    bool Decompress(const uint8_t* block, int32_t available, uint8_t* destination, int32_t limit,
                    int32_t* blockSize) override;
    bool DecompressFrame(const uint8_t* block, int32_t available, int32_t limit, int32_t* blockSize,
                         const FrameRebuild& rebuild) override;
    int32_t TypeId() const override { return 1; }
    const char* Name() const override { return "Huffman"; }
    int32_t AuxId() const override { return 1; }
};

// A Huffman coder when the mode word's entropy-coder byte (byte 2) is 1, otherwise null.
std::unique_ptr<Compressor> CreateEntropyCoder(uint32_t mode);

inline constexpr int32_t kBlockHeaderSize = 5;
inline constexpr int32_t kEntrySize = 5;
inline constexpr int32_t kMaxCodeLength = 56;
inline constexpr int32_t kLookupBits = 13;

// One node of the tree; leaves come first, in list order, then the internal nodes in the order
// they were made, the root last. Links are node indices, -1 for none.
struct HuffmanNode {
    int64_t count = 0;
    uint8_t symbol = 0;
    uint64_t code = 0;  // bit 0 is the branch taken at the root
    int32_t length = 0;
    int16_t parent = -1;
    int16_t child0 = -1;  // child taking bit 0
    int16_t child1 = -1;  // child taking bit 1
};

struct HuffmanTree {
    std::array<HuffmanNode, 511> nodes;
    int32_t leafCount = 0;
    int32_t root = -1;  // -1 when there are no leaves
};

struct CountEntry {
    uint32_t count;
    uint8_t symbol;
};

// Builds the tree on the entries in list order; the leaves are the entries up to the first
// zero count. Codes of more than 64 bits keep only their low 64 bits (such trees are refused).
void BuildHuffmanTree(const CountEntry* entries, int32_t entryCount, HuffmanTree& tree);

// Orders count records for the encoder: count descending, then symbol ascending.
bool CompareByCount(const CountEntry& a, const CountEntry& b);

}  // namespace bixor
