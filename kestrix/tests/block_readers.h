// Readers of the three payloads written from their documented layouts alone, sharing no code
// with the coder: PackBits runs, the static Huffman block, and (through liblz4) LZ4 blocks.
#pragma once

#include <lz4.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kestrix::testing {

using Bytes = std::vector<std::uint8_t>;

inline std::optional<Bytes> ReadPackBits(std::span<const std::uint8_t> coded) {
    Bytes out;
    std::size_t at = 0;
    while (at < coded.size()) {
        const int control = static_cast<std::int8_t>(coded[at++]);
        if (control >= 0) {
            if (coded.size() - at < std::size_t(control) + 1) return std::nullopt;
            out.insert(out.end(), coded.begin() + at, coded.begin() + at + control + 1);
            at += control + 1;
        } else if (control != -128) {
            if (at == coded.size()) return std::nullopt;
            out.insert(out.end(), std::size_t(1 - control), coded[at++]);
        }
    }
    return out;
}

// u32 byte count, u8 n - 1, n entries {u32 count, u8 symbol}. The tree merges the last two of
// a list that starts as the entries up to the first zero count (the last takes bit 0) and puts
// the new node after the nearest element, looking from the end, whose count is at least its
// own (or first). Codes are read from bit 0 of each byte, the root's branch first.
inline std::optional<Bytes> ReadHuffman(std::span<const std::uint8_t> block) {
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(block[at]) | std::uint32_t(block[at + 1]) << 8 |
               std::uint32_t(block[at + 2]) << 16 | std::uint32_t(block[at + 3]) << 24;
    };
    if (block.size() < 5) return std::nullopt;
    const std::uint32_t total = u32(0);
    const std::size_t entries = block[4] + 1u;
    if (block.size() < 5 + 5 * entries) return std::nullopt;
    struct Node {
        std::uint64_t count;
        int symbol;  // -1 inside the tree
        int zero, one;
    };
    std::vector<Node> nodes;
    for (std::size_t i = 0; i < entries && u32(5 + 5 * i) != 0; ++i) {
        nodes.push_back({u32(5 + 5 * i), block[9 + 5 * i], -1, -1});
    }
    if (nodes.empty()) return total == 0 ? std::optional<Bytes>(Bytes{}) : std::nullopt;
    std::vector<int> list;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        list.push_back(int(i));
    while (list.size() > 1) {
        const int last = list.back();
        list.pop_back();
        const int before = list.back();
        list.pop_back();
        nodes.push_back({nodes[last].count + nodes[before].count, -1, last, before});
        std::size_t at = list.size();
        while (at > 0 && nodes[list[at - 1]].count < nodes.back().count)
            --at;
        list.insert(list.begin() + at, int(nodes.size() - 1));
    }
    const std::span<const std::uint8_t> bits = block.subspan(5 + 5 * entries);
    Bytes out;
    std::size_t bit = 0;
    for (std::uint32_t i = 0; i < total; ++i) {
        int node = list[0];
        while (nodes[node].symbol < 0) {
            if (bit / 8 >= bits.size()) return std::nullopt;
            node = (bits[bit / 8] >> (bit % 8)) & 1 ? nodes[node].one : nodes[node].zero;
            ++bit;
        }
        out.push_back(std::uint8_t(nodes[node].symbol));
    }
    if ((bit + 7) / 8 != bits.size()) return std::nullopt;
    return out;
}

inline std::optional<Bytes> ReadLz4(std::span<const std::uint8_t> block, std::size_t length) {
    Bytes out(length);
    const int got =
        LZ4_decompress_safe(reinterpret_cast<const char*>(block.data()),
                            reinterpret_cast<char*>(out.data()), int(block.size()), int(length));
    if (got < 0 || std::size_t(got) != length) return std::nullopt;
    return out;
}

}  // namespace kestrix::testing
