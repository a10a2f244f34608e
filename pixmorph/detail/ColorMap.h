// The colour map of the converter: a 1D LUT manager's table, reduced to 256 entries a channel,
// applied to every 8-bit target. While the map is enabled the manager takes the loaded LUT file
// (see pixmorph/detail/LutFiles.h) and the predefined table; while the correction is enabled,
// the slope/offset/power colour correction. The table is rebuilt at the first conversion after
// a change.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "pixmorph/Ipp1DLutManager.h"

namespace pixmorph::detail {

class ColorMap {
  public:
    // False when the path is null or the file can't be read as a 1D LUT (then no file is used).
    bool Load(const char* path);
    // 0 .. PredefinedCount() - 1, or -1 for none; another index is refused (none is used).
    bool LoadPredefined(int index);
    static int PredefinedCount() { return CIpp1DLutManager::GetPreDefinedLUTCount(); }
    static bool PredefinedName(int index, wchar_t* name, int& length) {
        return CIpp1DLutManager::GetPreDefinedLUT(index, name, length);
    }
    // The current table as 256 lines of "blue green red", or of one (green) value.
    bool ExportColor(const char* path);
    bool ExportMono(const char* path);

    void Enable(bool enable);
    bool Enabled() const { return enabled_; }
    void EnableCorrection(bool enable);
    bool CorrectionEnabled() const { return correctionEnabled_; }
    // Three values each, for red, green and blue. False for a null array.
    bool SetCorrection(const double* slope, const double* offset, const double* power);
    bool GetCorrection(double* slope, double* offset, double* power) const;

    // Whether Apply changes anything.
    bool Active() const { return enabled_ || correctionEnabled_; }
    // Hands the settings to the manager and rebuilds the tables when something changed; called
    // before Apply, which several threads may then call at once.
    void Update();
    // Maps `pixels` pixels of `channels` bytes: byte c of each pixel through the table of
    // channel `channelTable[c]` (0 blue, 1 green, 2 red, -1 untouched).
    void Apply(std::uint8_t* data, std::size_t pixels, const int* channelTable,
               unsigned channels) const;

  private:
    CIpp1DLutManager manager_;
    std::array<std::array<std::uint8_t, 256>, 3> table_{};  // blue, green, red
    bool stale_ = true;
    std::wstring lutPath_;
    int predefined_ = -1;
    bool enabled_ = false;
    bool correctionEnabled_ = false;
    std::array<double, 3> slope_{1, 1, 1}, offset_{0, 0, 0}, power_{1, 1, 1};  // red, green, blue
};

}  // namespace pixmorph::detail
