// The lossless frame coder behind both frame-compression classes (CImageCompress here and the
// imaging library's CIppImageCompress): one frame of bytes in, one self-sized block out.
//
// Block layout (little-endian), the same for every coding:
//   u32 E      the block's total length in bytes, this word included
//   u8  coding 1 Huffman, 2 LZ, 3 RLE
//   u32 N      the frame's length in bytes
//   payload    E - 9 bytes, by coding:
//     1 Huffman: a block of the project's static byte Huffman coder (rawcodec/ByteHuffman.h):
//                u32 N, u8 n - 1, n entries {u32 count, u8 symbol}, then the codes.
//     2 LZ:      one LZ4 block (no frame header), as LZ4_decompress_safe reads it.
//     3 RLE:     PackBits runs: a control byte c, then for c in 0..127 the next c + 1 bytes as
//                they are, for c in 129..255 one byte repeated 257 - c times; 128 is skipped.
//
// Worst cases (BlockBound), each proved where the coder is built:
//   Huffman  9 + 5 + 5 * 256 + N  (a Huffman code never averages more than the 8 bits of the
//                                   plain byte code, which is a prefix code of the same bytes)
//   LZ       9 + LZ4_compressBound(N)
//   RLE      9 + N + floor(N / 128) + 1  (repeats of 3 bytes or more save at least one byte
//                                   each; a literal stretch costs one byte per 128)
//
// Decoding trusts nothing: E is checked against the bytes available (and must be at least the
// 9 header bytes), the coding and N against what the codec was set up for, N against the
// output's capacity, and the payload must decode to exactly N bytes using exactly its E - 9
// bytes. Nothing is allocated from a stored field. A refused block leaves the frame zeroed.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace kestrix {

namespace detail {
class Lz4Encoder;
}

enum class Coding : std::uint8_t { Huffman = 1, LZ = 2, RLE = 3 };

// How hard the LZ coding searches: LZ4's fast level, or its high-compression search at
// kStrongLzLevel. On noisy camera frames the search finds little beyond level 4: the default
// level 9 gains about 1 % in size and takes about 1.2 times as long, while the levels below
// give up several percent (bench/lossless_codecs measures it).
enum class LzEffort { Fast, Strong };
inline constexpr int kStrongLzLevel = 4;

inline constexpr std::uint32_t kBlockHeaderSize = 9;

// The largest frame a block can carry (LZ4's input limit; the other codings allow more).
inline constexpr std::uint64_t kMaxFrameSize = 0x7E000000;

// The largest block a frame of `frameSize` bytes can give with `coding`; 0 when the frame is
// too large (above kMaxFrameSize).
std::uint64_t BlockBound(Coding coding, std::uint64_t frameSize);

class LosslessBlockCodec {
  public:
    explicit LosslessBlockCodec(LzEffort lzEffort);
    ~LosslessBlockCodec();
    LosslessBlockCodec(const LosslessBlockCodec&) = delete;
    LosslessBlockCodec& operator=(const LosslessBlockCodec&) = delete;

    // Sets the codec up for frames of `frameSize` bytes coded by `coding`. Returns the worst
    // case block size (BlockBound), or 0 for a coding outside 1-3 or a frame too large; the
    // codec is then not ready.
    std::uint32_t Setup(std::int32_t coding, std::uint64_t frameSize);
    bool Ready() const { return bound_ != 0; }
    std::uint32_t Bound() const { return bound_; }
    std::uint64_t FrameSize() const { return frameSize_; }

    // Codes the frame (FrameSize() bytes) into one block at the start of `block`. Returns the
    // block's length E (also its first word), or 0 with a debug line when the codec is not
    // ready, there is no frame or the block would not fit in `block`; a block is never longer
    // than Bound().
    std::uint32_t Encode(const std::uint8_t* frame, std::span<std::uint8_t> block);

    // Decodes the block at the start of `stored` into the first FrameSize() bytes of `frame`.
    // False, with a debug line, when the codec is not ready, `frame` is too small or the block
    // is refused (see above); the frame's bytes (as far as `frame` reaches) are then zero.
    bool Decode(std::span<const std::uint8_t> stored, std::span<std::uint8_t> frame);

  private:
    // A debug line with the reason; 0. Refuse also zeroes the frame; false.
    std::uint32_t Fail(const wchar_t* reason) const;
    bool Refuse(std::span<std::uint8_t> frame, const wchar_t* reason) const;

    LzEffort lzEffort_;
    Coding coding_ = Coding::Huffman;
    std::uint64_t frameSize_ = 0;
    std::uint32_t bound_ = 0;
    std::unique_ptr<detail::Lz4Encoder> lz_;  // made at the first LZ encode, then kept
};

}  // namespace kestrix
