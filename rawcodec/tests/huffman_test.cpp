#include "rawcodec/detail/Huffman.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "rawcodec/detail/ResidualRuns.h"
#include "rawcodec/tests/frames.h"

namespace bixor::testing {
namespace {

// The code as the bits written, root branch first.
std::string Bits(const HuffmanNode& leaf) {
    std::string bits;
    for (int32_t i = 0; i < leaf.length; ++i)
        bits += char('0' + ((leaf.code >> i) & 1));
    return bits;
}

TEST(HuffmanTest, TreeFollowsTheStoredOrder) {
    const struct {
        std::vector<CountEntry> entries;
        std::vector<std::string> codes;
    } cases[] = {
        {{{2, 'A'}, {1, 'B'}, {1, 'C'}}, {"1", "01", "00"}},
        {{{1, 'A'}, {1, 'B'}, {1, 'C'}}, {"0", "11", "10"}},
        {{{3, 'a'}, {1, 'b'}}, {"1", "0"}},
        {{{4, 'z'}}, {""}},
        {{{5, 'x'}, {0, 'y'}, {9, 'z'}}, {""}},  // a zero count ends the leaves
    };
    for (const auto& c : cases) {
        HuffmanTree tree;
        BuildHuffmanTree(c.entries.data(), int32_t(c.entries.size()), tree);
        ASSERT_EQ(tree.leafCount, int32_t(c.codes.size()));
        for (size_t i = 0; i < c.codes.size(); ++i) {
            EXPECT_EQ(Bits(tree.nodes[i]), c.codes[i]) << c.entries[i].symbol;
        }
    }
}

std::vector<uint8_t> CompressBlock(const std::vector<uint8_t>& data) {
    Huffman coder;
    int32_t size = 0;
    EXPECT_FALSE(coder.Compress(data.data(), int32_t(data.size()), nullptr, 0, &size));
    std::vector<uint8_t> block(size_t(size), 0xEE);
    EXPECT_FALSE(coder.Compress(data.data(), int32_t(data.size()), block.data(), size - 1, &size));
    EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0xEE; }));
    EXPECT_TRUE(coder.Compress(data.data(), int32_t(data.size()), block.data(), size, &size));
    EXPECT_EQ(size_t(size), block.size());
    return block;
}

struct BlockDecode {
    bool ok;
    int32_t size;
    std::vector<uint8_t> data;
};

BlockDecode DecompressBlock(const std::vector<uint8_t>& block, int32_t limit) {
    BlockDecode out{false, -5, std::vector<uint8_t>(size_t(limit), 0xEE)};
    out.ok = Huffman().Decompress(block.data(), int32_t(block.size()), out.data.data(), limit,
                                  &out.size);
    return out;
}

void ExpectRoundTrip(const std::vector<uint8_t>& data, const std::string& name) {
    const std::vector<uint8_t> block = CompressBlock(data);
    const BlockDecode decoded = DecompressBlock(block, int32_t(data.size()));
    EXPECT_TRUE(decoded.ok) << name;
    EXPECT_EQ(decoded.size, int32_t(block.size())) << name;
    EXPECT_TRUE(decoded.data == data) << name;
}

TEST(HuffmanTest, OneValueNeedsNoBits) {
    const std::vector<uint8_t> block = CompressBlock(std::vector<uint8_t>(1000, 42));
    EXPECT_EQ(block, (std::vector<uint8_t>{0xE8, 0x03, 0, 0, 0, 0xE8, 0x03, 0, 0, 42}));
    ExpectRoundTrip(std::vector<uint8_t>(1000, 42), "one value");
}

TEST(HuffmanTest, EqualCountsAreStoredInSymbolOrder) {
    const std::vector<uint8_t> block = CompressBlock({9, 3, 7, 3, 9, 7, 200});
    ASSERT_EQ(block[4], 3);
    const uint8_t order[] = {block[9], block[14], block[19], block[24]};
    EXPECT_EQ(std::vector<uint8_t>(order, order + 4), (std::vector<uint8_t>{3, 7, 9, 200}));
}

TEST(HuffmanTest, DecoderFollowsAnotherTieOrder) {
    // 'p' and 'q' have equal counts; another encoder may store q before p. Its block is the
    // block of the data with p and q exchanged, with the two symbol fields exchanged back.
    const std::vector<uint8_t> data = {'p', 'q', 'r', 'r', 'q', 'r', 'p', 's', 'r'};
    std::vector<uint8_t> exchanged = data;
    for (uint8_t& b : exchanged)
        b = b == 'p' ? 'q' : b == 'q' ? 'p' : b;
    std::vector<uint8_t> other = CompressBlock(exchanged);
    auto symbolAt = [&](int entry) -> uint8_t& { return other[size_t(9 + 5 * entry)]; };
    ASSERT_EQ(symbolAt(1), 'p');
    ASSERT_EQ(symbolAt(2), 'q');
    std::swap(symbolAt(1), symbolAt(2));

    EXPECT_NE(other, CompressBlock(data));
    EXPECT_TRUE(DecompressBlock(other, int32_t(data.size())).data == data);
}

TEST(HuffmanTest, DistributionsRoundTrip) {
    std::mt19937 random(7);
    std::vector<uint8_t> all(256 * 3);
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = uint8_t(i);
    std::shuffle(all.begin(), all.end(), random);
    const std::vector<uint8_t> allBlock = CompressBlock(all);
    EXPECT_EQ(allBlock[4], 255);
    ExpectRoundTrip(all, "every value");

    // Geometric residual-like bytes of several spreads, lengths around every loop boundary.
    for (double spread : {0.6, 0.2, 0.05, 0.01}) {
        std::geometric_distribution<int> magnitude(spread);
        for (size_t length : {2, 3, 31, 32, 33, 100, 1001, 65536 + 5}) {
            std::vector<uint8_t> data(length);
            for (uint8_t& b : data) {
                const int m = std::min(magnitude(random), 127);
                b = uint8_t(random() % 2 ? m : -m);
            }
            ExpectRoundTrip(data, std::to_string(spread) + "/" + std::to_string(length));
        }
    }
}

TEST(HuffmanTest, CodesLongerThanThirtyTwoBitsRoundTrip) {
    for (int symbols : {14, 27, 34}) {
        const std::vector<uint8_t> data = FibonacciData(symbols);
        const std::vector<uint8_t> block = CompressBlock(data);
        EXPECT_EQ(LongestCode(block.data()), symbols - 1);
        const BlockDecode decoded = DecompressBlock(block, int32_t(data.size()));
        EXPECT_TRUE(decoded.ok);
        EXPECT_TRUE(decoded.data == data) << symbols;
    }
}

// Decodes with a rebuild (of whole rows of `width`, the rest left as residuals), which lets the
// decoder split the codes into lanes, and checks the pixels against the rebuild of the data
// itself (the rebuild maps residuals to pixels one to one).
void ExpectSplitRoundTrip(const std::vector<uint8_t>& data, int32_t width,
                          const std::string& name) {
    const std::vector<uint8_t> block = CompressBlock(data);
    const int32_t height = int32_t(data.size()) / width;
    std::vector<uint8_t> scratch(data.size(), 0xEE), pixels(data.size()), expected = data;
    Flat2D predictor;
    RunBands({&predictor, &Predictor::Decode, data.data(), expected.data(), width, height});
    const FrameRebuild rebuild{&predictor, pixels.data(), scratch.data(), width, height};
    int32_t size = 0;
    EXPECT_TRUE(Huffman().DecompressFrame(block.data(), int32_t(block.size()), int32_t(data.size()),
                                          &size, rebuild))
        << name;
    EXPECT_EQ(size, int32_t(block.size())) << name;
    EXPECT_TRUE(pixels == expected) << name;
}

TEST(HuffmanTest, LanesDecodeAsOneStreamDoes) {
    std::mt19937 random(9);
    std::geometric_distribution<int> magnitude(0.08);
    std::vector<uint8_t> residualLike(300000);
    for (uint8_t& b : residualLike)
        b = uint8_t(random() % 2 ? magnitude(random) : -magnitude(random));
    ExpectSplitRoundTrip(residualLike, 1000, "residual-like");
    // Too narrow for the rebuild of all bands at once: band by band.
    ExpectSplitRoundTrip(residualLike, 10, "residual-like, 10 wide");

    std::vector<uint8_t> longCodes = FibonacciData(27);
    ExpectSplitRoundTrip(longCodes, 1000, "codes up to 26 bits");

    // Four about equally frequent values have 2-bit codes, so a lane starting at an odd bit
    // never falls into step: a length for which some lanes start at an odd bit, others at an
    // even one (lane k starts at bit k * bits / lanes).
    constexpr uint64_t kLanes = ResidualRuns::kMaxRuns + 1;
    const auto startParities = [&](uint64_t length) {
        unsigned seen = 0;
        for (uint64_t k = 1; k < kLanes; ++k)
            seen |= 1u << (2 * length * k / kLanes % 2);
        return seen;
    };
    size_t length = 100000;
    while (startParities(length) != 3)
        ++length;
    std::vector<uint8_t> twoBitCodes(length);
    for (size_t i = 0; i < length; ++i)
        twoBitCodes[i] = uint8_t(random() % 4);
    ExpectSplitRoundTrip(twoBitCodes, 1000, "lanes out of step");
}

TEST(HuffmanTest, CutBlocksReportWhatTheyKnow) {
    std::vector<uint8_t> data(5000);
    std::mt19937 random(1);
    for (uint8_t& b : data)
        b = uint8_t(random() % 9);
    const std::vector<uint8_t> block = CompressBlock(data);
    const struct {
        size_t length;
        int32_t size;
    } cuts[] = {{block.size() - 1, int32_t(block.size())}, {5 + 5 * 9 - 1, 0}, {4, 0}};
    for (const auto& cut : cuts) {
        const std::vector<uint8_t> shortBlock(block.begin(), block.begin() + cut.length);
        const BlockDecode decoded = DecompressBlock(shortBlock, 5000);
        EXPECT_FALSE(decoded.ok);
        EXPECT_EQ(decoded.size, cut.size) << cut.length;
    }
    EXPECT_FALSE(DecompressBlock(block, 4999).ok);  // L above the limit
}

TEST(HuffmanTest, BitsPastTheBlockReadAsZero) {
    // a = 1, b = 01, c = 00: 18 bits of counts in 3 bytes; 11 c and a b fill them, the last four
    // symbols come from the zeros beyond.
    const std::vector<uint8_t> block =
        CraftedBlock(16, {{14, 'a'}, {1, 'b'}, {1, 'c'}}, {0x00, 0x00, 0x80});
    const BlockDecode decoded = DecompressBlock(block, 20);
    EXPECT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.size, int32_t(block.size()));
    EXPECT_EQ(std::string(decoded.data.begin(), decoded.data.end()),
              std::string("cccccccccccbcccc") + std::string(4, '\0'));
}

TEST(HuffmanTest, DuplicateSymbolsDecodeAsBuilt) {
    const BlockDecode decoded = DecompressBlock(CraftedBlock(4, {{2, 'x'}, {2, 'x'}}, {0x05}), 4);
    EXPECT_TRUE(decoded.ok);
    EXPECT_EQ(std::string(decoded.data.begin(), decoded.data.end()), "xxxx");
}

}  // namespace
}  // namespace bixor::testing
