/*
 * Maps blue, green, red pixels through the manager's lattice by blending the eight nodes around
 * each colour. PrepareTables must succeed before MapRow: it brings the lattice up to date and
 * precomputes, for each possible source value, its lattice cell and its weight within that cell.
 * MapRow then picks the source and target sample types, and MapPixels does the blending without
 * any division per pixel.
 */
#include "pixmorph/Ipp3DLookupConverter.h"

#include <algorithm>
#include <cmath>

#include "pixmorph/detail/LookupRun.h"

using Layout = CIppLookupConverter::Layout;

void CIpp3DLookupConverter::UpdateLut() {
    manager_.Build();
    changed_ = false;
}

bool CIpp3DLookupConverter::CheckLutCalculatingStatus() {
    // The mark starts out set, so the first conversion builds the lattice. A lattice loaded into
    // the manager before that survives, since its Build keeps it while no setting changes.
    if (changed_) UpdateLut();
    return true;
}

bool CIpp3DLookupConverter::PrepareTables(unsigned bits, bool colour, Layout target) {
    if (!colour || bits < 1 || bits > 16 || target == Layout::kMono8 || target == Layout::kMono16) {
        return false;
    }
    CheckLutCalculatingStatus();
    // The axis depends on the source depth and the lattice size. A loaded lattice may bring
    // another size, and the version reveals that.
    if (bits == bits_ && version_ == manager_.Version()) return true;
    const int size = manager_.GetLut().lattice.size;
    const std::uint32_t top = (1u << bits) - 1;
    axis_.cell.resize(top + 1);
    axis_.weight.resize(top + 1);
    for (std::uint32_t v = 0; v <= top; ++v) {
        const double position = static_cast<double>(v) / top * (size - 1);
        // The top value would land on the last node, which has no upper neighbour, so it uses the
        // cell below with weight 1. For 8 bits and 33 nodes, 255 gives position 32, cell 31,
        // weight 1; 128 gives about 16.06, cell 16, weight 0.06.
        const int cell = std::min(static_cast<int>(position), size - 2);
        axis_.cell[v] = static_cast<std::uint16_t>(cell);
        axis_.weight[v] = static_cast<float>(position - cell);
    }
    bits_ = bits;
    version_ = manager_.Version();
    return true;
}

namespace {

template <unsigned kStride, class V, class T>
void MapPixels(const V* in, std::size_t w, std::uint32_t top, const std::vector<float>& rgb,
               int size, const std::vector<std::uint16_t>& cell, const std::vector<float>& weight,
               float scale, T* out) {
    // Red varies fastest and blue slowest, with three floats per node: for 33 nodes, one green
    // step is 99 floats and one blue step 3267.
    const std::size_t strideG = 3 * std::size_t(size), strideB = strideG * size;
    for (std::size_t i = 0; i < w; ++i) {
        // Stray bits above the significant depth would index past the axis tables, so such samples
        // saturate at top.
        const std::uint32_t b = std::min<std::uint32_t>(in[3 * i], top);
        const std::uint32_t g = std::min<std::uint32_t>(in[3 * i + 1], top);
        const std::uint32_t r = std::min<std::uint32_t>(in[3 * i + 2], top);
        const float fr = weight[r], fg = weight[g], fb = weight[b];
        // The lowest corner of the cell. Cells end at size - 2, so one step up along each axis
        // stays inside the lattice.
        const float* p = rgb.data() + cell[b] * strideB + cell[g] * strideG + 3 * cell[r];
        float result[3];
        for (int c = 0; c < 3; ++c) {
            const auto lerp = [](float a, float z, float t) { return a + (z - a) * t; };
            // Four blends along red, then two along green and one along blue, reduce the eight
            // corners to one value.
            const float c00 = lerp(p[c], p[3 + c], fr);
            const float c10 = lerp(p[strideG + c], p[strideG + 3 + c], fr);
            const float c01 = lerp(p[strideB + c], p[strideB + 3 + c], fr);
            const float c11 = lerp(p[strideB + strideG + c], p[strideB + strideG + 3 + c], fr);
            result[c] = lerp(lerp(c00, c10, fg), lerp(c01, c11, fg), fb);
        }
        const auto sample = [scale](float v) {
            return static_cast<T>(std::lround(std::clamp(v, 0.0f, 1.0f) * scale));
        };
        // The lattice stores red first while the pixel is written blue first, hence the reversed
        // indices.
        pixmorph::detail::PutBgr<kStride>(out, i, sample(result[2]), sample(result[1]),
                                          sample(result[0]));
    }
}

template <class V>
void MapTyped(const V* in, std::size_t w, std::uint32_t top, Layout target,
              const pixmorph::LutLattice& lattice, const std::vector<std::uint16_t>& cell,
              const std::vector<float>& weight, std::uint8_t* out) {
    const auto& rgb = lattice.rgb;
    switch (target) {
        case Layout::kBGR24:
            return MapPixels<3>(in, w, top, rgb, lattice.size, cell, weight, 255.0f, out);
        case Layout::kBGRx:
            return MapPixels<4>(in, w, top, rgb, lattice.size, cell, weight, 255.0f, out);
        // Deep output keeps the source depth: a 12-bit source is scaled to 0..4095, not to the
        // full 16 bits.
        case Layout::kBGR48:
            return MapPixels<3>(in, w, top, rgb, lattice.size, cell, weight,
                                static_cast<float>(top), reinterpret_cast<std::uint16_t*>(out));
        case Layout::kMono8:
        case Layout::kMono16:
            return;  // refused by PrepareTables
    }
}

}  // namespace

void CIpp3DLookupConverter::MapRow(const Row& row, Layout target, std::uint8_t* out) const {
    // PrepareTables set bits_ together with the axis, so top matches the last axis entry.
    const std::uint32_t top = (1u << bits_) - 1;
    const pixmorph::LutLattice& lattice = manager_.GetLut().lattice;
    if (row.wide) {
        MapTyped(static_cast<const std::uint16_t*>(row.values), row.width, top, target, lattice,
                 axis_.cell, axis_.weight, out);
    } else {
        MapTyped(static_cast<const std::uint8_t*>(row.values), row.width, top, target, lattice,
                 axis_.cell, axis_.weight, out);
    }
}
