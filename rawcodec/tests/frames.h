// Frames and stream helpers shared by the codec's tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "rawcodec/Bixor.h"
#include "rawcodec/detail/Huffman.h"
#include "rawcodec/detail/Predictor.h"

namespace bixor::testing {

// A smooth gradient with noise and a few hard edges, wrapping through 0 and 255.
inline std::vector<uint8_t> NoisyFrame(uint32_t width, uint32_t height, uint32_t seed,
                                       int noise = 6) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> jitter(-noise, noise);
    std::vector<uint8_t> frame(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const int base = int(x * 3 + y * 2) + ((x / 16 + y / 16) % 2 ? 90 : 0);
            frame[size_t(y) * width + x] = uint8_t(base + jitter(random));
        }
    }
    return frame;
}

inline BixorImageInfo PackedInfo(uint32_t width, uint32_t height) {
    return {width, height, int32_t(width), width * height, 0, 8};
}

inline std::vector<uint8_t> CompressOrFail(const std::vector<uint8_t>& frame,
                                           const BixorImageInfo& info, uint32_t type) {
    uint32_t size = 0;
    if (BixorCompress(frame.data(), &info, nullptr, 0, &size, type) != BIXOR_NO_DESTINATION) {
        return {};
    }
    std::vector<uint8_t> stream(size);
    if (BixorCompress(frame.data(), &info, stream.data(), size, &size, type) != BIXOR_OK) {
        return {};
    }
    return stream;
}

struct Decoded {
    int32_t result;
    int32_t consumed;
    BixorImageInfo info;
    std::vector<uint8_t> frame;
};

// Decodes into a destination of `capacity` bytes pre-filled with 0xEE.
inline Decoded DecompressInto(const std::vector<uint8_t>& stream, uint32_t capacity) {
    Decoded out{0, 12345, {}, std::vector<uint8_t>(capacity, 0xEE)};
    out.result = BixorDecompress(stream.data(), uint32_t(stream.size()), &out.consumed,
                                 out.frame.data(), capacity, &out.info);
    return out;
}

inline void PutU32(std::vector<uint8_t>& bytes, uint32_t value) {
    const size_t at = bytes.size();
    bytes.resize(at + 4);
    std::memcpy(bytes.data() + at, &value, 4);
}

// A frame header as the codec writes it.
inline std::vector<uint8_t> Header(uint32_t width, uint32_t height, uint32_t mode,
                                   uint32_t pattern = 0, uint32_t bits = 8) {
    std::vector<uint8_t> bytes = {'B', 'X', 'R', 1};
    for (uint32_t value : {width, height, pattern, bits, mode})
        PutU32(bytes, value);
    return bytes;
}

// Counts 1, 1, 2, 3, 5, ... over `symbols` values give a chain of codes up to symbols - 1 bits.
inline std::vector<uint8_t> FibonacciData(int symbols) {
    std::vector<uint8_t> data;
    uint64_t a = 1, b = 1;
    for (int s = 0; s < symbols; ++s) {
        data.insert(data.end(), a, uint8_t(s * 7));
        const uint64_t next = a + b;
        a = b;
        b = next;
    }
    std::shuffle(data.begin(), data.end(), std::mt19937(3));
    return data;
}

// A side x side frame whose lossless residuals have Fibonacci counts (codes of up to 26 bits),
// turned into pixels by the decoder's own predictor.
inline std::vector<uint8_t> LongCodeFrame(uint32_t side) {
    std::vector<uint8_t> residuals = FibonacciData(27);
    residuals.resize(size_t(side) * side, uint8_t(26 * 7));
    std::vector<uint8_t> frame(residuals.size());
    Flat2D predictor;
    RunBands({&predictor, &Predictor::Decode, residuals.data(), frame.data(), int32_t(side),
              int32_t(side)});
    return frame;
}

// FNV-1a of a stream, to pin its bytes.
inline uint64_t StreamDigest(const std::vector<uint8_t>& bytes) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (uint8_t b : bytes)
        hash = (hash ^ b) * 0x100000001B3ull;
    return hash;
}

// A hand-made Huffman block: L, then {count, symbol} entries, then data bytes.
inline std::vector<uint8_t> CraftedBlock(
    uint32_t coded, std::initializer_list<std::pair<uint32_t, uint8_t>> entries,
    std::initializer_list<uint8_t> data = {}) {
    std::vector<uint8_t> block;
    PutU32(block, coded);
    block.push_back(uint8_t(entries.size() - 1));
    for (const auto& [count, symbol] : entries) {
        PutU32(block, count);
        block.push_back(symbol);
    }
    block.insert(block.end(), data);
    return block;
}

// The longest code of a Huffman block's tree.
inline int32_t LongestCode(const uint8_t* block) {
    std::vector<CountEntry> entries(size_t(block[4]) + 1);
    for (size_t i = 0; i < entries.size(); ++i) {
        std::memcpy(&entries[i].count, &block[5 + 5 * i], 4);
        entries[i].symbol = block[9 + 5 * i];
    }
    HuffmanTree tree;
    BuildHuffmanTree(entries.data(), int32_t(entries.size()), tree);
    int32_t longest = 0;
    for (int32_t i = 0; i < tree.leafCount; ++i)
        longest = std::max(longest, tree.nodes[i].length);
    return longest;
}

}  // namespace bixor::testing
