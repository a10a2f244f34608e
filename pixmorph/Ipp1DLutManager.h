// The 1D LUT manager: builds the per-channel 16-bit table of a 1D look-up converter from the
// shared settings, a LUT file, a predefined table and the registered LUT files composed in that
// order, and saves, loads and exports it.
#pragma once

#include <cstdint>
#include <string>

#include "pixmorph/IppLutSettings.h"
#include "pixmorph/LutTables.h"

class CIpp1DLutManager : public CIppLutSettings {
  public:
    static constexpr std::size_t kSavedEntries = 4096;  // entries of a saved table

    // A 1D text file composed after the settings; an empty path (or null) means none. A file
    // that cannot be read as a 1D table is refused (false) and none is used. The file is read
    // when the path changes.
    bool Create1DLutFromFileU(const wchar_t* path);
    // One of the predefined tables (0 .. GetPreDefinedLUTCount() - 1), or -1 for none; any other
    // index is refused (false) and none is used.
    bool LoadLUTPreDefined(int index);

    // Builds the table now: the settings, the LUT file, the predefined table, then the files
    // applied since the last build (pixmorph::Lut1DTable::pending, emptied). A table loaded by
    // LoadLutU stays in use until a setting changes.
    void Build();
    // The table, built once at least (identity until then).
    const pixmorph::Lut1DTable& GetLut() const { return table_; }
    pixmorph::Lut1DTable& GetLut() { return table_; }
    // Counts the builds and loads, so that converters know when to derive their tables again.
    std::uint64_t Version() const { return version_; }

    // The table as a 1D text file of 4096 entries, and back. False when the file cannot be
    // written or read as a 1D table.
    bool SaveLutU(const wchar_t* path) const;
    bool LoadLutU(const wchar_t* path);
    // The 8-bit form (256 lines of blue, green, red) of the current table.
    bool ExportCurrentColorLUT(const char* path) const;

    static int GetPreDefinedLUTCount();
    // Copies the name with its terminator when `length` (in wide characters, in/out) holds it;
    // `length` receives the characters needed. False for an unknown index or a short buffer.
    static bool GetPreDefinedLUT(int index, wchar_t* name, int& length);

  private:
    void EnsureTable();

    pixmorph::Lut1DTable table_;
    pixmorph::LutCurve fileCurve_;
    std::wstring filePath_;
    bool haveFileCurve_ = false;
    int predefined_ = -1;
    bool loaded_ = false;
    std::uint64_t version_ = 0;
};
