/*
 * Walks the Direct3D 9 adapters in order and lists each AMD one once, judged by its locally unique
 * id.
 */
#include "gpu/amd/media/AmdAdapters.h"

#include <algorithm>

namespace gpu {
std::vector<AmdAdapter> CollectAmdAdapters(Direct3D9Ex& direct3d) {
    std::vector<AmdAdapter> adapters;
    std::vector<AdapterLuid> seen;
    for (std::uint32_t i = 0; i < kAdapterWalkLimit; ++i) {
        if (direct3d.ProbeFirstMode(i) == ModeProbe::Failed) break;
        const auto identifier = direct3d.Identifier(i);
        if (!identifier || identifier->vendorId != kAmdVendorId) continue;
        const auto luid = direct3d.Luid(i);
        if (!luid || std::find(seen.begin(), seen.end(), *luid) != seen.end()) continue;
        seen.push_back(*luid);
        // Keeps the Direct3D index, not the list position: with AMD adapters at 0 and 2, the
        // second entry holds 2.
        adapters.push_back({i, identifier->description});
    }
    return adapters;
}

}  // namespace gpu
