// Static Huffman coding of a run of bytes as one block, for coders outside the raw codec: the
// raw codec's own entropy coder and block layout (rawcodec/detail/Huffman.h: u32 byte count,
// u8 n - 1, n entries {u32 count, u8 symbol}, then the codes), with the strict checks a
// stand-alone block needs.
#pragma once

#include <cstdint>
#include <span>

namespace bixor {

// The largest run of bytes one block codes (its sizes are 32-bit signed).
inline constexpr std::uint64_t kByteHuffmanMaxLength = 0x7F000000;

// The largest block `length` bytes can give: the 5-byte head, at most 256 count entries of 5
// bytes, and at most `length` bytes of codes, since a Huffman code is the shortest prefix code
// for the counts and the plain 8-bit code is one of them. 0 above kByteHuffmanMaxLength.
std::uint64_t ByteHuffmanBound(std::uint64_t length);

// Codes `source` into one block at the start of `destination`. Returns the block's size, or 0
// (nothing written) when the source is too long or the block does not fit.
std::uint64_t ByteHuffmanEncode(std::span<const std::uint8_t> source,
                                std::span<std::uint8_t> destination);

// Decodes `block`, which must be exactly one block, into `destination`, whose size must be
// the block's byte count, and whose counts must add up to that count. False otherwise, or
// when the codes are cut or the table gives no usable code.
bool ByteHuffmanDecode(std::span<const std::uint8_t> block, std::span<std::uint8_t> destination);

}  // namespace bixor
