/*
 * Wraps the frame coder for stand-alone byte spans: a caller sizes the destination with the bound,
 * encodes, and keeps the returned size, because decoding accepts only a block of exactly that size
 * and a destination of exactly the source's length.
 */
#include "rawcodec/ByteHuffman.h"

#include <algorithm>

#include "platform/ByteReader.h"
#include "rawcodec/detail/Huffman.h"

namespace bixor {

std::uint64_t ByteHuffmanBound(std::uint64_t length) {
    if (length > kByteHuffmanMaxLength) return 0;
    // Header, full table of 256 entries, then at most one byte per source byte, since Huffman
    // codes never total more than plain 8-bit ones: 100 bytes give 5 + 1280 + 100 = 1385.
    return kBlockHeaderSize + kEntrySize * 256 + length;
}

std::uint64_t ByteHuffmanEncode(std::span<const std::uint8_t> source,
                                std::span<std::uint8_t> destination) {
    if (source.size() > kByteHuffmanMaxLength) return 0;
    // Clamped because a larger size cast to int32_t could turn negative and be refused.
    const auto capacity = int32_t(std::min<std::uint64_t>(destination.size(), INT32_MAX));
    int32_t blockSize = 0;
    Huffman coder;
    if (!coder.Compress(source.data(), int32_t(source.size()), destination.data(), capacity,
                        &blockSize)) {
        // Unambiguous as failure: even an empty source gives a 10-byte block.
        return 0;
    }
    return std::uint64_t(blockSize);
}

bool ByteHuffmanDecode(std::span<const std::uint8_t> block, std::span<std::uint8_t> destination) {
    if (destination.size() > kByteHuffmanMaxLength || block.size() > INT32_MAX) return false;
    // The coder fills what the counts leave short with zeros; a stand-alone block must cover
    // its byte count exactly.
    platform::ByteReader head(block);
    const std::uint32_t length = head.U32();
    const int32_t entries = head.U8() + 1;
    std::uint64_t counted = 0;
    for (int32_t i = 0; i < entries; ++i) {
        counted += head.U32();
        head.Skip(1);
    }
    if (!head.Ok() || length != destination.size() || counted != length) return false;

    // The coder takes no null destination, even for no bytes.
    std::uint8_t none = 0;
    std::uint8_t* out = destination.empty() ? &none : destination.data();
    int32_t blockSize = 0;
    Huffman coder;
    // Decompress tolerates bytes after the block, so comparing sizes is what refuses them.
    return coder.Decompress(block.data(), int32_t(block.size()), out, int32_t(destination.size()),
                            &blockSize) &&
           std::uint64_t(blockSize) == block.size();
}

}  // namespace bixor
