// The 1D look-up converter: the per-format conversions with a per-channel table, derived from
// its manager's 16-bit table for the depth of each source. Grey sources go through the green
// table to grey targets and through all three tables (or the pseudo-colour map) to colour ones.
//
// Image clip level: above 0, source values 0..level are stretched over the whole range and
// higher values saturate. Mono pseudo-colour mode: 0 rainbow (blue, cyan, green, yellow, red),
// 1 hot (black, red, yellow, white); -1 or any other value shows grey.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pixmorph/Ipp1DLutManager.h"
#include "pixmorph/IppLookupConverter.h"

class CIpp1DLookupConverter : public CIppLookupConverter {
  public:
    void UpdateLut() override { manager_.Build(); }

    CIpp1DLutManager& GetIpp1DLutManager() { return manager_; }
    const CIpp1DLutManager& GetIpp1DLutManager() const { return manager_; }

    void SetImageClipLevel(int level) { clipLevel_ = level; }
    int GetImageClipLevel() const { return clipLevel_; }
    void SetMonoPseudoColorMode(int mode) { pseudoColorMode_ = mode; }
    int GetMonoPseudoColorMode() const { return pseudoColorMode_; }

    // The table for `bits`-bit values (1..16): 2^bits entries into each array, output of the
    // same depth, in blue, green, red order (red, green, blue with `rgbOrder`). False for a bit
    // count outside 1..16 or a null array.
    bool Get1DLut(int bits, bool rgbOrder, std::uint16_t* first, std::uint16_t* second,
                  std::uint16_t* third) const;

    // Planar BGR into BGR24, the planes given as red, blue, green (8-bit) and red, green, blue
    // (16-bit with `real` significant bits).
    bool BGR24PToBGR24(u32 w, u32 h, Src red, Src blue, Src green, Dst dst, bool flip) {
        return PlanarToBGR24(w, h, 0, blue, green, red, dst, flip);
    }
    bool BGR48PToBGR24(u32 w, u32 h, u32 real, Src red, Src green, Src blue, Dst dst, bool flip) {
        return real != 0 && PlanarToBGR24(w, h, real, blue, green, red, dst, flip);
    }

    // Grey sources: 8-bit, 16-bit with `real` bits at the bottom, at the top (MSB) little- or
    // big-endian (Swap), and bit-packed (`depth` bits of storage, `real` significant).
    bool Mono8ToBGR(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool Mono8ToBGRx(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool Mono8ToMono8(u32 w, u32 h, Src src, Dst dst, bool flip);
    bool Mono16ToBGR(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool Mono16ToBGRx(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool Mono16ToMono16(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool Mono16ToMono8(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool Mono16MSBToBGR24(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool Mono16MSBToBGRx(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool Mono16MSBToMono16(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool Mono16MSBToMono8(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool Mono16MSBSwapToBGR24(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool Mono16MSBSwapToBGRx(u32 w, u32 h, u32 depth, Src src, Dst dst, bool flip);
    bool Mono16MSBSwapToMono16(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool Mono16MSBSwapToMono8(u32 w, u32 h, u32 real, Src src, Dst dst, bool flip);
    bool Mono16PixelPackedToBGR24(u32 w, u32 h, u32 depth, u32 real, Src src, Dst dst, bool flip);
    bool Mono16PixelPackedToBGRx(u32 w, u32 h, u32 depth, u32 real, Src src, Dst dst, bool flip);
    bool Mono16PixelPackedToMono16(u32 w, u32 h, u32 depth, u32 real, Src src, Dst dst, bool flip);
    bool Mono16PixelPackedToMono8(u32 w, u32 h, u32 depth, u32 real, Src src, Dst dst, bool flip);
    bool Mono16PixelPacked8448ToBGR24(u32 w, u32 h, u32 depth, u32 real, Src src, Dst dst,
                                      bool flip);
    bool Mono16PixelPacked8448ToBGRx(u32 w, u32 h, u32 depth, u32 real, Src src, Dst dst,
                                     bool flip);
    bool Mono16PixelPacked8448ToMono16(u32 w, u32 h, u32 depth, u32 real, Src src, Dst dst,
                                       bool flip);
    bool Mono16PixelPacked8448ToMono8(u32 w, u32 h, u32 depth, u32 real, Src src, Dst dst,
                                      bool flip);
    bool Mono16PixelPacked8844ToBGR24(u32 w, u32 h, u32 depth, u32 real, Src src, Dst dst,
                                      bool flip);
    bool Mono16PixelPacked8844ToBGRx(u32 w, u32 h, u32 depth, u32 real, Src src, Dst dst,
                                     bool flip);
    bool Mono16PixelPacked8844ToMono16(u32 w, u32 h, u32 depth, u32 real, Src src, Dst dst,
                                       bool flip);
    bool Mono16PixelPacked8844ToMono8(u32 w, u32 h, u32 depth, u32 real, Src src, Dst dst,
                                      bool flip);

  protected:
    bool PrepareTables(unsigned bits, bool colour, Layout target) override;
    void MapRow(const Row& row, Layout target, std::uint8_t* out) const override;

  private:
    // The tables of one source depth, derived from the manager's table.
    struct DepthTables {
        unsigned bits = 0;
        bool greyToColour = false;
        std::uint64_t version = ~std::uint64_t{0};
        int clipLevel = 0;
        int pseudoColorMode = 0;
        std::array<std::vector<std::uint8_t>, 3> to8;    // blue, green, red
        std::array<std::vector<std::uint16_t>, 3> deep;  // same depth as the source
    };

    CIpp1DLutManager manager_;
    int clipLevel_ = -1;
    int pseudoColorMode_ = -1;
    DepthTables tables_;
};
