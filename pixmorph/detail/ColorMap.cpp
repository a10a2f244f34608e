/*
 * Turns LUT and colour correction settings into three 256-entry byte tables and maps pixel bytes
 * through them. The setters only record values and mark the tables stale; Update then passes
 * everything to the manager, builds, and reduces the result. Both exports call Update themselves,
 * but Apply is const and reads the tables as they are, so Update has to run first and not
 * alongside it.
 */
#include "pixmorph/detail/ColorMap.h"

#include <algorithm>

#include "pixmorph/detail/LutFiles.h"
#include "platform/Text.h"

namespace pixmorph::detail {

bool ColorMap::Load(const char* path) {
    stale_ = true;
    lutPath_.clear();
    if (path == nullptr) return false;
    const std::wstring wide = platform::Utf8ToWide(path);
    // Loading here only tests the file; Update loads it again from lutPath_, which stays empty
    // after a failure.
    if (!manager_.Create1DLutFromFileU(wide.c_str())) return false;
    lutPath_ = wide;
    return true;
}

bool ColorMap::LoadPredefined(int index) {
    stale_ = true;
    const bool known = index >= -1 && index < PredefinedCount();
    predefined_ = known ? index : -1;
    return known;
}

bool ColorMap::ExportColor(const char* path) {
    Update();
    return manager_.ExportCurrentColorLUT(path);
}

bool ColorMap::ExportMono(const char* path) {
    if (path == nullptr) return false;
    Update();
    std::string text;
    // Green stands for all three channels in the one-column file.
    for (const std::uint8_t v : table_[kGreen])
        text += std::to_string(v) + "\n";
    return WriteTextFile(path, text);
}

void ColorMap::Enable(bool enable) {
    enabled_ = enable;
    stale_ = true;
}

void ColorMap::EnableCorrection(bool enable) {
    correctionEnabled_ = enable;
    stale_ = true;
}

bool ColorMap::SetCorrection(const double* slope, const double* offset, const double* power) {
    if (slope == nullptr || offset == nullptr || power == nullptr) return false;
    // Each array must hold three values, in the order red, green, blue.
    std::copy(slope, slope + 3, slope_.begin());
    std::copy(offset, offset + 3, offset_.begin());
    std::copy(power, power + 3, power_.begin());
    stale_ = true;
    return true;
}

bool ColorMap::GetCorrection(double* slope, double* offset, double* power) const {
    if (slope == nullptr || offset == nullptr || power == nullptr) return false;
    std::copy(slope_.begin(), slope_.end(), slope);
    std::copy(offset_.begin(), offset_.end(), offset);
    std::copy(power_.begin(), power_.end(), power);
    return true;
}

void ColorMap::Update() {
    if (!stale_) return;
    // Cleared first; any later setter call sets it again.
    stale_ = false;
    manager_.Create1DLutFromFileU(enabled_ ? lutPath_.c_str() : L"");
    manager_.LoadLUTPreDefined(enabled_ ? predefined_ : -1);
    constexpr std::array<double, 3> kOnes{1, 1, 1}, kZeros{0, 0, 0};
    // Slope 1, offset 0 and power 1 leave values unchanged, so a disabled correction has no effect
    // while the stored one is kept.
    manager_.SetASCColorMapParam(correctionEnabled_ ? slope_.data() : kOnes.data(),
                                 correctionEnabled_ ? offset_.data() : kZeros.data(),
                                 correctionEnabled_ ? power_.data() : kOnes.data(), 0.0);
    manager_.Build();
    const std::vector<std::uint16_t>& values = manager_.GetLut().values;
    for (int c = 0; c < 3; ++c) {
        for (std::size_t v = 0; v < 256; ++v)
            table_[c][v] = static_cast<std::uint8_t>(ReducedEntry(values, c, v, 256));
    }
}

void ColorMap::Apply(std::uint8_t* data, std::size_t pixels, const int* channelTable,
                     unsigned channels) const {
    for (std::size_t i = 0; i < pixels; ++i) {
        for (unsigned c = 0; c < channels; ++c) {
            const int t = channelTable[c];
            // With four channels and a channel table of 0, 1, 2, -1, the fourth byte of each pixel
            // stays as it is.
            if (t >= 0) data[i * channels + c] = table_[t][data[i * channels + c]];
        }
    }
}

}  // namespace pixmorph::detail
