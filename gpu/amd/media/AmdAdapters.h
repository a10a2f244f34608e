// The AMD display adapters that Direct3D 9 reports, one per physical adapter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gpu/amd/media/MediaPlatform.h"

namespace gpu {

inline constexpr std::uint32_t kAmdVendorId = 0x1002;
// Far above any machine's adapter count: an enumerator that never ends a walk cannot hang it.
inline constexpr std::uint32_t kAdapterWalkLimit = 64;

struct AmdAdapter {
    std::uint32_t index;
    std::string description;
};

// Walks adapters 0, 1, 2 ... until the display-mode probe fails with an error other than "not
// available", and keeps the AMD adapters whose locally unique id was not seen before.
std::vector<AmdAdapter> CollectAmdAdapters(Direct3D9Ex& direct3d);

}  // namespace gpu
