// Huffman coding of blocks and the assembly of the entropy-coded segment. Without restart
// markers the MCUs are coded unstuffed, placed at the prefix sums of their bit totals and then
// stuffed as one string; with them, each interval is coded and stuffed on its own and the
// intervals are placed at the prefix sums of their sizes.
#include <algorithm>
#include <bit>
#include <cstdlib>

#include "gpu/common/GpuFormats.h"
#include "gpu/reference/HostStages.h"
#include "gpu/reference/PrefixScan.h"

namespace gpu {
namespace {

constexpr std::uint8_t kFirstRestartMarker = 0xD0;

// Bits needed for |value| (0 for 0), and the value bits: value, or value - 1 when negative.
std::int32_t Category(std::int32_t value) {
    // 5 and -5 both give 3, and -8 gives 4.
    return static_cast<std::int32_t>(std::bit_width(static_cast<std::uint32_t>(std::abs(value))));
}

// Writes the Huffman code of the symbol and then the value bits. A category of 0 writes the code
// alone, as for a zero DC difference, a run of 16 zeros and the end of block.
void AppendValue(BitString& out, const HuffmanCodeTable& table, std::int32_t symbol,
                 std::int32_t value, std::int32_t category) {
    out.Append(static_cast<std::uint32_t>(table.codes[symbol]), table.sizes[symbol]);
    if (category > 0) {
        const std::int32_t bits = value < 0 ? value - 1 : value;
        // The mask keeps the low bits of the two's complement form. With category 3, 5 is written
        // as 101, and -5 becomes -6 and is written as 010, so a leading 0 marks a negative value.
        out.Append(static_cast<std::uint32_t>(bits) & ((1u << category) - 1), category);
    }
}

// Bytes with a 00 after every FF, the last partial byte filled with 1-bits.
class StuffedBytes {
  public:
    // The length is given in bits because the last byte may be only partly used; its padding must
    // not enter the stream.
    void AppendStuffed(const std::vector<std::uint8_t>& bytes, std::int64_t bits) {
        for (std::int64_t i = 0; i < bits; ++i)
            PutBit((bytes[i >> 3] >> (7 - (i & 7))) & 1);
    }
    // Does nothing on a byte boundary. With the bits 101 pending it completes the byte 10111111.
    // Going through PutBit matters: a byte that the fill turns into FF also gets its 00.
    void FillToByte() {
        while (pending_ != 0)
            PutBit(true);
    }
    // Skips the stuffing, so the FF of a marker is not followed by 00. Call it only when no bits
    // are pending, or the byte would land ahead of them.
    void PutRaw(std::uint8_t byte) { bytes_.push_back(byte); }
    // Returned for writing so that the callers can move the bytes out once they are done with the
    // object.
    std::vector<std::uint8_t>& Bytes() { return bytes_; }

  private:
    void PutBit(bool bit) {
        current_ = static_cast<std::uint8_t>((current_ << 1) | (bit ? 1 : 0));
        if (++pending_ < 8) return;
        bytes_.push_back(current_);
        if (current_ == 0xFF) bytes_.push_back(0x00);
        current_ = 0;
        pending_ = 0;
    }
    std::vector<std::uint8_t> bytes_;
    std::uint8_t current_ = 0;
    int pending_ = 0;
};

// Holds references only, so the tables from HuffmanTables::Standard() must outlive it.
struct ComponentTables {
    const HuffmanCodeTable& dc;
    const HuffmanCodeTable& ac;
};

ComponentTables TablesOf(std::int32_t component) {
    const HuffmanTables& tables = HuffmanTables::Standard();
    if (component == 0) return {tables.lumaDc, tables.lumaAc};
    return {tables.chromaDc, tables.chromaAc};
}

// Updates the predictors in place, and the caller decides when they restart: CodeMcus once per
// picture, PackRestartSegment at each interval. In a 4:2:2 MCU, the second Y block is coded
// against the first.
void CodeMcu(const std::vector<std::vector<Block>>& components, const std::vector<McuBlock>& mcu,
             std::vector<std::int32_t>& predictors, BitString& out) {
    for (const McuBlock& block : mcu) {
        const ComponentTables tables = TablesOf(block.component);
        CodeBlock(components[block.component][block.index], predictors[block.component], tables.dc,
                  tables.ac, out);
    }
}

// Sizes 5, 3, 7 give offsets 0, 5, 8. The final total is not among them, so callers add the last
// size to the last offset, and must check for an empty list first.
std::vector<std::int32_t> ExclusiveOffsets(const std::vector<std::int32_t>& sizes) {
    std::vector<std::int32_t> offsets(sizes.size());
    RunPrefixSumOnHost(offsets, sizes);
    return offsets;
}

}  // namespace

void BitString::Append(std::uint32_t code, std::int32_t size) {
    for (std::int32_t i = size - 1; i >= 0; --i) {
        // A new byte starts as zero, so only 1-bits have to be set and the unused tail bits stay
        // 0. Appending 101 to an empty string gives the byte 0xA0.
        if ((bits_ & 7) == 0) bytes_.push_back(0);
        if ((code >> i) & 1) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> (bits_ & 7));
        ++bits_;
    }
}

void CodeBlock(const Block& block, std::int32_t& predictor, const HuffmanCodeTable& dc,
               const HuffmanCodeTable& ac, BitString& out) {
    const std::int32_t difference = block[0] - predictor;
    // The predictor becomes the whole DC value, not the difference. With a predictor of 10 and a
    // DC of 12, the difference 2 is coded and 12 is kept.
    predictor = block[0];
    const std::int32_t dcCategory = Category(difference);
    AppendValue(out, dc, dcCategory, difference, dcCategory);
    std::int32_t run = 0;
    for (std::int32_t k = 1; k < 64; ++k) {
        // Blocks are stored in natural order but coded in zigzag order, which gathers the zeros
        // into long runs.
        const std::int32_t value = block[kZigzagToNatural[k]];
        if (value == 0) {
            ++run;
            continue;
        }
        // A symbol has only 4 bits for the run, so each 16 zeros take a 0xF0 of their own: 20
        // zeros write one and leave 4. This waits for a non-zero value, so trailing zeros cost
        // just the end of block.
        for (; run > 15; run -= 16)
            AppendValue(out, ac, 0xF0, 0, 0);
        const std::int32_t category = Category(value);
        // The run goes in the high 4 bits and the category in the low ones: 4 zeros before the
        // value 5 give the symbol 0x43.
        AppendValue(out, ac, (run << 4) + category, value, category);
        run = 0;
    }
    // If the last coefficient is not zero, the run is 0 and no end of block is written, because
    // the decoder has then counted all 64.
    if (run > 0) AppendValue(out, ac, 0x00, 0, 0);
}

std::vector<std::vector<McuBlock>> McuLayout(InputKind kind, std::int32_t lumaBlocks) {
    std::vector<std::vector<McuBlock>> layout;
    if (kind == InputKind::Mono) {
        for (std::int32_t b = 0; b < lumaBlocks; ++b)
            layout.push_back({{0, b}});
    } else if (IsYuv422(kind)) {
        // Two luminance blocks side by side (the width is a multiple of 16), then the chroma
        // blocks under both.
        for (std::int32_t m = 0; m < lumaBlocks / 2; ++m) {
            // MCU 1 takes Y blocks 2 and 3 and block 1 of Cb and of Cr. The raster index works
            // because each row has an even number of Y blocks.
            layout.push_back({{0, 2 * m}, {0, 2 * m + 1}, {1, m}, {2, m}});
        }
    } else {
        for (std::int32_t b = 0; b < lumaBlocks; ++b) {
            layout.push_back({{0, b}, {1, b}, {2, b}});
        }
    }
    return layout;
}

CodedMcus CodeMcus(const std::vector<std::vector<Block>>& components,
                   const std::vector<std::vector<McuBlock>>& layout) {
    CodedMcus coded;
    // Created once outside the loop, so the DC prediction runs on from one MCU to the next.
    std::vector<std::int32_t> predictors(components.size(), 0);
    for (const std::vector<McuBlock>& mcu : layout) {
        BitString bits;
        CodeMcu(components, mcu, predictors, bits);
        coded.bitTotals.push_back(static_cast<std::int32_t>(bits.Bits()));
        coded.mcus.push_back(std::move(bits));
    }
    return coded;
}

// Placing comes before stuffing because the offsets count unstuffed bits, and whether a byte is FF
// is known only once neighbouring MCUs share their final bytes.
std::vector<std::uint8_t> PackSegment(const CodedMcus& coded) {
    const std::vector<std::int32_t> offsets = ExclusiveOffsets(coded.bitTotals);
    const std::int64_t total =
        coded.mcus.empty() ? 0 : std::int64_t{offsets.back()} + coded.bitTotals.back();
    // Must start as zeros, since the loop below only sets 1-bits.
    std::vector<std::uint8_t> placed(static_cast<std::size_t>((total + 7) / 8), 0);
    for (std::size_t m = 0; m < coded.mcus.size(); ++m) {
        for (std::int64_t i = 0; i < coded.mcus[m].Bits(); ++i) {
            // Totals of 10 and 7 bits put the second MCU at bit 10, which is mask 0x20 in byte 1,
            // a byte it shares with the first. The 17 bits take 3 bytes.
            const std::int64_t at = offsets[m] + i;
            if (coded.mcus[m].Bit(i))
                placed[at >> 3] |= static_cast<std::uint8_t>(0x80 >> (at & 7));
        }
    }
    StuffedBytes segment;
    segment.AppendStuffed(placed, total);
    segment.FillToByte();
    return std::move(segment.Bytes());
}

std::vector<std::uint8_t> PackRestartSegment(const std::vector<std::vector<Block>>& components,
                                             const std::vector<std::vector<McuBlock>>& layout,
                                             std::int32_t interval) {
    // Rounds up, so 10 MCUs with an interval of 4 give groups of 4, 4 and 2. The interval must be
    // greater than 0.
    const std::size_t intervals = (layout.size() + interval - 1) / interval;
    std::vector<std::vector<std::uint8_t>> coded(intervals);
    std::vector<std::int32_t> sizes(intervals);
    for (std::size_t k = 0; k < intervals; ++k) {
        StuffedBytes bytes;
        // A marker is stored at the head of the interval that follows it, while the byte string is
        // still empty and so aligned. Interval 1 gets D0, interval 8 gets D7 and interval 9 gets
        // D0 again.
        if (k > 0) {
            bytes.PutRaw(0xFF);
            bytes.PutRaw(static_cast<std::uint8_t>(kFirstRestartMarker + (k - 1) % 8));
        }
        // New predictors for each interval let a decoder start again at any marker.
        std::vector<std::int32_t> predictors(components.size(), 0);
        BitString bits;
        for (std::size_t m = k * interval; m < std::min(layout.size(), (k + 1) * interval); ++m) {
            CodeMcu(components, layout[m], predictors, bits);
        }
        bytes.AppendStuffed(bits.Bytes(), bits.Bits());
        // The fill ends every interval on a whole byte, so the next marker starts on one.
        bytes.FillToByte();
        coded[k] = std::move(bytes.Bytes());
        // The sizes are summed in bits and divided by 8 again when copying. They are 32-bit, so
        // the whole segment must stay below 2^31 bits, or 256 MiB.
        sizes[k] = static_cast<std::int32_t>(coded[k].size() * 8);
    }
    const std::vector<std::int32_t> offsets = ExclusiveOffsets(sizes);
    std::vector<std::uint8_t> segment(intervals == 0 ? 0 : (offsets.back() + sizes.back()) / 8);
    for (std::size_t k = 0; k < intervals; ++k) {
        std::copy(coded[k].begin(), coded[k].end(), segment.begin() + offsets[k] / 8);
    }
    return segment;
}

}  // namespace gpu
