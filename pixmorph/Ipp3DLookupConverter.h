// The 3D look-up converter: the per-format conversions of colour sources through its manager's
// RGB lattice, by trilinear interpolation. The lattice is rebuilt when it was marked changed,
// before the next conversion or at CheckLutCalculatingStatus.
#pragma once

#include <cstdint>
#include <vector>

#include "pixmorph/Ipp3DLutManager.h"
#include "pixmorph/IppLookupConverter.h"

class CIpp3DLookupConverter : public CIppLookupConverter {
  public:
    void UpdateLut() override;

    CIpp3DLutManager* GetIpp3DLutManager() { return &manager_; }
    // Marks the lattice for a rebuild from the manager's settings.
    void SetLutChanged() { changed_ = true; }
    // Rebuilds a lattice marked changed; true when the lattice is ready.
    bool CheckLutCalculatingStatus();

    // Planar BGR into BGR24, the planes given as blue, red, green (8-bit) and blue, green, red
    // (16-bit with `real` significant bits).
    bool BGR24PToBGR24(u32 w, u32 h, Src blue, Src red, Src green, Dst dst, bool flip) {
        return PlanarToBGR24(w, h, 0, blue, green, red, dst, flip);
    }
    bool BGR48PToBGR24(u32 w, u32 h, u32 real, Src blue, Src green, Src red, Dst dst, bool flip) {
        return real != 0 && PlanarToBGR24(w, h, real, blue, green, red, dst, flip);
    }

  protected:
    bool PrepareTables(unsigned bits, bool colour, Layout target) override;
    void MapRow(const Row& row, Layout target, std::uint8_t* out) const override;

  private:
    // Where each source value falls on the lattice's axis.
    struct Axis {
        std::vector<std::uint16_t> cell;
        std::vector<float> weight;  // of the upper neighbour
    };

    CIpp3DLutManager manager_;
    bool changed_ = true;
    unsigned bits_ = 0;
    std::uint64_t version_ = ~std::uint64_t{0};
    Axis axis_;
};
