// The stages of the GPU JPEG pipelines run on the host, each as the kernels compute it: input
// conversion and Bayer demosaicing to level-shifted planes, the forward DCT with quantisation,
// Huffman coding of blocks, MCU bit totals, and the assembly of the entropy-coded segment with
// byte stuffing, fill bits and restart markers. The encoders' tests take them as the oracle of
// each kernel; ReferenceEncoder chains them into whole streams.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "gpu/common/GpuFormats.h"
#include "gpu/common/JpegTables.h"

namespace gpu {

// The three channel tables (256 entries each, 16-bit values) that red, green and blue samples
// pass through.
struct ChannelLuts {
    std::array<std::int32_t, kLutEntries> red, green, blue;
    static ChannelLuts Identity();
};

// One channel of level-shifted samples (Y - 128, Cb and Cr centred on 0), its size raised to
// whole blocks; the samples beyond the picture repeat its last column and row.
struct Plane {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<float> samples;
    float At(std::int32_t x, std::int32_t y) const { return samples[std::size_t(y) * width + x]; }
};

// A picture as the encoders take it: packed rows of width x BytesPerPixel(kind) bytes.
struct PictureView {
    InputKind kind = InputKind::Mono;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::span<const std::uint8_t> bytes;
};

// Samples after the tables and after the matrix are clamped to 0..255: the coding stages rely
// on 8-bit samples.
struct RgbSample {
    float red, green, blue;
};

// The colour conversion of the packed kinds (tables only, no matrix; UVY 4:4:4 without tables).
std::array<float, 3> PackedToYuv(InputKind kind, const std::uint8_t* pixel,
                                 const ChannelLuts& luts);
// Bayer demosaicing of one pixel (x, y), then tables and colour matrix, clamped.
RgbSample DemosaicPixel(const PictureView& picture, BayerPattern pattern, std::int32_t x,
                        std::int32_t y, const ChannelLuts& luts, const ColourMatrix& matrix);
std::array<float, 3> RgbToYuv(const RgbSample& rgb);

// Stage A, B, C: the planes of a picture. Mono gives one plane; 4:4:4 kinds three of the full
// size; 4:2:2 kinds Y of the full size and Cb, Cr of half the width.
std::vector<Plane> ConvertToPlanes(const PictureView& picture, BayerPattern pattern,
                                   const ChannelLuts& luts, const ColourMatrix& matrix);

// A block's quantised coefficients, natural order (row = vertical frequency).
using Block = std::array<std::int32_t, 64>;

// Stage D: the blocks of a plane in raster order, each transformed and multiplied by the
// reciprocal table, rounded as the kernels round (halves upward).
std::vector<Block> TransformPlane(const Plane& plane, std::span<const float, 64> reciprocals);

// A string of bits, most significant first within each byte.
class BitString {
  public:
    void Append(std::uint32_t code, std::int32_t size);
    std::int64_t Bits() const { return bits_; }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    bool Bit(std::int64_t index) const { return (bytes_[index >> 3] >> (7 - (index & 7))) & 1; }

  private:
    std::vector<std::uint8_t> bytes_;
    std::int64_t bits_ = 0;
};

// Stage E for one block: DC difference against `predictor` (updated), then the AC run-lengths
// and end-of-block, without stuffing.
void CodeBlock(const Block& block, std::int32_t& predictor, const HuffmanCodeTable& dc,
               const HuffmanCodeTable& ac, BitString& out);

// The coding units of a stream: each MCU's blocks in coding order (mono: Y; 4:4:4: Y, Cb, Cr;
// 4:2:2: Y, Y, Cb, Cr), with the component of each block.
struct McuBlock {
    std::int32_t component;
    std::int32_t index;  // in that component's raster order
};
std::vector<std::vector<McuBlock>> McuLayout(InputKind kind, std::int32_t lumaBlocks);

// Stage E and G without restart markers: every block coded with its component's predictor
// running over the whole picture, and the bit total of each MCU.
struct CodedMcus {
    std::vector<BitString> mcus;
    std::vector<std::int32_t> bitTotals;
};
CodedMcus CodeMcus(const std::vector<std::vector<Block>>& components,
                   const std::vector<std::vector<McuBlock>>& layout);

// Stage H and I: the MCUs placed at the exclusive prefix sums of their totals, then stuffed
// (00 after every FF) with the last byte filled with 1-bits.
std::vector<std::uint8_t> PackSegment(const CodedMcus& coded);

// Stage F and I with restart markers: intervals of `interval` MCUs, each with every predictor
// at 0, its marker (FF D0..D7 cyclically, none before the first), stuffing and 1-bit fill,
// placed at the prefix sums of their sizes.
std::vector<std::uint8_t> PackRestartSegment(const std::vector<std::vector<Block>>& components,
                                             const std::vector<std::vector<McuBlock>>& layout,
                                             std::int32_t interval);

}  // namespace gpu
