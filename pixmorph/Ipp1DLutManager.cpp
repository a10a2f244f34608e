/*
 * Composes the adjustment settings, an optional file curve, an optional predefined curve and the
 * pending files into one 16-bit table, held as three consecutive runs for blue, green and red.
 * Choosing a curve just marks a change; the table keeps its old contents until Build runs. A
 * loaded table takes the place of a built one until the next change. Builds and loads raise the
 * version, by which users of the table notice new contents.
 */
#include "pixmorph/Ipp1DLutManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>

#include "pixmorph/detail/LutFiles.h"
#include "pixmorph/detail/PredefinedLuts.h"
#include "platform/Text.h"

using pixmorph::Lut1DTable;

namespace {

// The channel of the settings (red, green, blue) that table channel c (blue, green, red) takes.
constexpr int SettingsChannel(int c) {
    // Table channel 0 is blue, which the settings hold as channel 2; green is 1 in both.
    return 2 - c;
}

std::uint16_t ToEntry(double y) {
    // Clamping first keeps the rounded value within 0..65535, so the cast cannot wrap; 0.5 gives
    // 32768.
    return static_cast<std::uint16_t>(std::lround(std::clamp(y, 0.0, 1.0) * 65535.0));
}

std::vector<std::uint16_t> IdentityValues() {
    std::vector<std::uint16_t> values(3 * Lut1DTable::kEntries);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<std::uint16_t>(i % Lut1DTable::kEntries);
    return values;
}

}  // namespace

// Fills an empty table only, so built or loaded values survive. Build and LoadLutU write by index
// and need the full size first.
void CIpp1DLutManager::EnsureTable() {
    if (table_.values.empty()) table_.values = IdentityValues();
}

bool CIpp1DLutManager::Create1DLutFromFileU(const wchar_t* path) {
    const std::wstring wanted = path ? path : L"";
    // The same path again returns the earlier outcome without reading, so a file edited in place
    // is not picked up.
    if (wanted == filePath_) return wanted.empty() || haveFileCurve_;
    filePath_ = wanted;
    haveFileCurve_ = false;
    // Marked before the read, so that after a failed one the next Build still drops the former
    // curve.
    MarkChanged();
    if (wanted.empty()) return true;
    const auto text = pixmorph::detail::ReadLutFile(platform::WideToUtf8(wanted));
    auto curve = text ? pixmorph::detail::Parse1DText(*text) : std::nullopt;
    if (!curve) return false;
    fileCurve_ = std::move(*curve);
    haveFileCurve_ = true;
    return true;
}

bool CIpp1DLutManager::LoadLUTPreDefined(int index) {
    const bool known = index == -1 || pixmorph::detail::PredefinedLutName(index) != nullptr;
    const int wanted = known ? index : -1;
    if (wanted != predefined_) {
        predefined_ = wanted;
        MarkChanged();
    }
    return known;
}

void CIpp1DLutManager::Build() {
    EnsureTable();
    std::vector<pixmorph::LutFileInfoPtr> pending;
    // Taken out before the early return: if a loaded table stays, these files are discarded, and
    // later builds do not see them again.
    pending.swap(table_.pending);
    if (loaded_ && !Changed()) return;  // the loaded table stays
    loaded_ = false;
    for (int c = 0; c < 3; ++c) {
        std::uint16_t* out = table_.values.data() + c * Lut1DTable::kEntries;
        for (std::size_t i = 0; i < Lut1DTable::kEntries; ++i) {
            double y = Adjust(SettingsChannel(c), static_cast<double>(i) / 65535.0);
            if (haveFileCurve_) y = fileCurve_.At(c, y);
            if (predefined_ >= 0) y = pixmorph::detail::PredefinedLutCurve(predefined_, y);
            for (const auto& file : pending)
                y = file->curve.At(c, y);
            out[i] = ToEntry(y);
        }
    }
    ClearChanged();
    ++version_;
}

bool CIpp1DLutManager::SaveLutU(const wchar_t* path) const {
    if (path == nullptr || table_.values.empty()) return false;
    return pixmorph::detail::WriteTextFile(
        platform::WideToUtf8(path), pixmorph::detail::Format1DText(table_.values, kSavedEntries));
}

bool CIpp1DLutManager::LoadLutU(const wchar_t* path) {
    if (path == nullptr) return false;
    const auto text = pixmorph::detail::ReadLutFile(platform::WideToUtf8(path));
    const auto curve = text ? pixmorph::detail::Parse1DText(*text) : std::nullopt;
    if (!curve) return false;
    EnsureTable();
    for (int c = 0; c < 3; ++c) {
        for (std::size_t i = 0; i < Lut1DTable::kEntries; ++i) {
            table_.values[c * Lut1DTable::kEntries + i] =
                ToEntry(curve->At(c, static_cast<double>(i) / 65535.0));
        }
    }
    // Files still pending belong to the replaced table. The change mark must go too, or the next
    // Build would overwrite the loaded values.
    table_.pending.clear();
    loaded_ = true;
    ClearChanged();
    ++version_;
    return true;
}

bool CIpp1DLutManager::ExportCurrentColorLUT(const char* path) const {
    if (path == nullptr) return false;
    const std::vector<std::uint16_t> values =
        table_.values.empty() ? IdentityValues() : table_.values;
    return pixmorph::detail::WriteTextFile(path, pixmorph::detail::Format1DText(values, 256));
}

int CIpp1DLutManager::GetPreDefinedLUTCount() {
    return pixmorph::detail::PredefinedLutCount();
}

bool CIpp1DLutManager::GetPreDefinedLUT(int index, wchar_t* name, int& length) {
    const wchar_t* text = pixmorph::detail::PredefinedLutName(index);
    if (text == nullptr) return false;
    const int needed = static_cast<int>(std::wcslen(text)) + 1;
    // A five-letter name needs 6: with a length of 5 nothing is copied, and length becomes 6 for a
    // second call.
    const bool fits = name != nullptr && length >= needed;
    if (fits) std::wmemcpy(name, text, needed);
    length = needed;
    return fits;
}
