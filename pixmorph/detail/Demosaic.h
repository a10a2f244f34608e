// The pixel work of the demosaicer (IppBayerConvertor.h): full-size interpolation with one of
// two kernels, and reduced-size output by block means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pixmorph::detail {

enum class BayerColour : std::uint8_t { Red, Green, Blue };

// The colour of the site at (row parity, column parity) under pattern 0..3 (0 GB-RG, 1 GR-BG,
// 2 BG-GR, 3 RG-GB); callers check the pattern.
BayerColour BayerSite(int pattern, unsigned rowParity, unsigned columnParity);

enum class DemosaicKernel { GradientCorrected, Bilinear };
enum class DemosaicTarget { BGR24, BGRx, BGR48 };

// A raw frame, rows packed without gaps. 16-bit samples are little-endian with `bits`
// significant bits at the bottom (larger values are taken as the maximum); for 8-bit samples
// `bits` is 8.
struct RawFrame {
    const std::uint8_t* pixels;
    std::uint32_t width;   // at least 2
    std::uint32_t height;  // at least 2
    unsigned sampleBytes;  // 1 or 2
    unsigned bits;         // 1..16
    int pattern;           // 0..3
};

// The output rows a call writes, by their index: the listed ones (ascending, each inside the
// output), or all `height` rows when the list is empty.
class OutputRows {
  public:
    OutputRows(std::span<const std::uint32_t> listed, std::uint32_t height)
        : listed_(listed), height_(height) {}
    std::size_t Count() const { return listed_.empty() ? height_ : listed_.size(); }
    std::uint32_t operator[](std::size_t i) const {
        return listed_.empty() ? static_cast<std::uint32_t>(i) : listed_[i];
    }

  private:
    std::span<const std::uint32_t> listed_;
    std::uint32_t height_;
};

// Writes width x height pixels of the target layout, or only the `rows` listed (the others are
// left as they are); false when working memory runs out.
bool Demosaic(const RawFrame& frame, DemosaicKernel kernel, DemosaicTarget target,
              std::uint8_t* out, std::span<const std::uint32_t> rows = {});

// Writes (width / factor) x (height / factor) pixels, each from one factor x factor block
// (factor 2, 4 or 8; blocks start on even rows and columns, so each holds whole 2 x 2 cells),
// or only the output `rows` listed.
bool DemosaicBinned(const RawFrame& frame, unsigned factor, DemosaicTarget target,
                    std::uint8_t* out, std::span<const std::uint32_t> rows = {});

}  // namespace pixmorph::detail
