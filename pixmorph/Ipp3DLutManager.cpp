/*
 * Computes the lattice node by node: an identity node passes through the channel adjustments,
 * saturation and the pending files, and the result is clamped to 0..1. A lattice loaded from a
 * file replaces the built one until a setting changes. Both paths raise the version, which tells
 * the converter to derive its axis again.
 */
#include "pixmorph/Ipp3DLutManager.h"

#include <algorithm>

#include "pixmorph/detail/LutFiles.h"
#include "platform/Text.h"

using pixmorph::LutLattice;

CIpp3DLutManager::CIpp3DLutManager() {
    // Gives GetLut and SaveLutU a usable lattice before the first build.
    table_.lattice = LutLattice::Identity(kLatticeSize);
}

void CIpp3DLutManager::Build() {
    std::vector<pixmorph::LutFileInfoPtr> pending;
    // Emptied even when the loaded lattice stays, so these files cannot reach a later build.
    pending.swap(table_.pending);
    if (loaded_ && !Changed()) return;  // the loaded lattice stays
    loaded_ = false;
    LutLattice lattice = LutLattice::Identity(kLatticeSize);
    const double saturation = Saturation();
    for (std::size_t i = 0; i < lattice.rgb.size(); i += 3) {
        double rgb[3];
        for (int c = 0; c < 3; ++c)
            rgb[c] = Adjust(c, lattice.rgb[i + c]);
        if (saturation > 0) {
            // The weights sum to 1, so greys keep their value. Pure red at saturation 0.5 has luma
            // 0.2126 and becomes about (0.61, 0.11, 0.11).
            const double luma = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
            for (double& v : rgb)
                v = std::clamp(luma + saturation * (v - luma), 0.0, 1.0);
        }
        for (const auto& file : pending) {
            if (file->is3D) {
                double out[3];
                file->lattice.At(rgb[0], rgb[1], rgb[2], out);
                std::copy(out, out + 3, rgb);
            } else {
                // Curves store blue first while rgb holds red first, so the channel index is
                // mirrored.
                for (int c = 0; c < 3; ++c)
                    rgb[c] = file->curve.At(pixmorph::kRed - c, rgb[c]);
            }
        }
        for (int c = 0; c < 3; ++c)
            lattice.rgb[i + c] = static_cast<float>(std::clamp(rgb[c], 0.0, 1.0));
    }
    table_.lattice = std::move(lattice);
    ClearChanged();
    ++version_;
}

bool CIpp3DLutManager::SaveLutU(const wchar_t* path) const {
    return path != nullptr &&
           pixmorph::detail::WriteTextFile(platform::WideToUtf8(path),
                                           pixmorph::detail::FormatCube(table_.lattice));
}

bool CIpp3DLutManager::LoadLutU(const wchar_t* path) {
    if (path == nullptr) return false;
    const auto text = pixmorph::detail::ReadLutFile(platform::WideToUtf8(path));
    auto lattice = text ? pixmorph::detail::ParseCube(*text) : std::nullopt;
    if (!lattice) return false;
    // Replaced only after a successful parse, so a failed load leaves the current lattice in use.
    table_.lattice = std::move(*lattice);
    table_.pending.clear();
    loaded_ = true;
    ClearChanged();
    ++version_;
    return true;
}
