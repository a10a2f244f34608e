// The 3D LUT manager: builds the RGB lattice of a 3D look-up converter from the shared settings
// (saturation included) and the registered LUT files composed after them, and saves and loads
// it as a ".cube" file.
#pragma once

#include <cstdint>

#include "pixmorph/IppLutSettings.h"
#include "pixmorph/LutTables.h"

class CIpp3DLutManager : public CIppLutSettings {
  public:
    static constexpr int kLatticeSize = 33;

    CIpp3DLutManager();

    // Builds the lattice now: the settings, then the files applied since the last build
    // (pixmorph::Lut3DTable::pending, emptied). A lattice loaded by LoadLutU stays in use until a
    // setting changes.
    void Build();
    const pixmorph::Lut3DTable& GetLut() const { return table_; }
    pixmorph::Lut3DTable& GetLut() { return table_; }
    std::uint64_t Version() const { return version_; }

    bool SaveLutU(const wchar_t* path) const;
    bool LoadLutU(const wchar_t* path);

  private:
    pixmorph::Lut3DTable table_;
    bool loaded_ = false;
    std::uint64_t version_ = 0;
};
