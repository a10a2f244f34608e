// Tree building shared by the encoder and the decoder. The working list starts as the leaves in
// stored order; the last two elements are merged (the last takes bit 0, the one before bit 1)
// and the new node is inserted right after the first element, scanning from the end, whose
// count is at least its own, or at the front. With counts sorted descending this is the classic
// merge of the two smallest weights.
#include <algorithm>

#include "rawcodec/detail/Huffman.h"

namespace bixor {

bool CompareByCount(const CountEntry& a, const CountEntry& b) {
    return a.count != b.count ? a.count > b.count : a.symbol < b.symbol;
}

void BuildHuffmanTree(const CountEntry* entries, int32_t entryCount, HuffmanTree& tree) {
    tree = HuffmanTree{};
    int32_t leaves = 0;
    while (leaves < entryCount && leaves < 256 && entries[leaves].count != 0) {
        HuffmanNode& leaf = tree.nodes[leaves];
        leaf.count = entries[leaves].count;
        leaf.symbol = entries[leaves].symbol;
        ++leaves;
    }
    tree.leafCount = leaves;
    if (leaves == 0) return;

    std::array<int16_t, 256> list;
    int32_t size = leaves;
    for (int32_t i = 0; i < leaves; ++i)
        list[i] = int16_t(i);
    int32_t next = leaves;
    while (size >= 2) {
        const int16_t a = list[size - 1];
        const int16_t b = list[size - 2];
        size -= 2;
        HuffmanNode& parent = tree.nodes[next];
        parent.count = tree.nodes[a].count + tree.nodes[b].count;
        parent.child0 = a;
        parent.child1 = b;
        tree.nodes[a].parent = tree.nodes[b].parent = int16_t(next);
        int32_t at = size;
        while (at > 0 && tree.nodes[list[at - 1]].count < parent.count)
            --at;
        std::copy_backward(list.begin() + at, list.begin() + size, list.begin() + size + 1);
        list[at] = int16_t(next);
        ++size;
        ++next;
    }
    tree.root = list[0];

    // Parents are made after their children, so a downward pass over falling indices sees every
    // parent's code before its children's.
    for (int32_t i = tree.root - 1; i >= 0; --i) {
        HuffmanNode& node = tree.nodes[i];
        const HuffmanNode& parent = tree.nodes[node.parent];
        const uint64_t bit = i == parent.child1 ? 1 : 0;
        node.length = parent.length + 1;
        node.code = parent.code | (parent.length < 64 ? bit << parent.length : 0);
    }
}

}  // namespace bixor
