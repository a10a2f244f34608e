// The body shared by every CIppImageConverter method: the conversion, then the colour map on
// 8-bit targets.
#pragma once

#include "pixmorph/IppImageConverter.h"
#include "pixmorph/detail/ColourSources.h"
#include "pixmorph/detail/MonoSources.h"
#include "pixmorph/detail/Targets.h"
#include "pixmorph/detail/YuvSources.h"

template <class Target, class Source>
bool CIppImageConverter::Run(u32 w, u32 h, const Source& source, Dst dst, bool flip) {
    // The colour map runs on each band's rows while they are still in the cache.
    constexpr bool kMapped = sizeof(typename Target::Sample) == 1;
    const bool map = kMapped && colorMap_.Active();
    if (map) colorMap_.Update();
    const auto mapRows = [&](u32 first, u32 end) {
        if constexpr (kMapped) {
            if (!map) return;
            colorMap_.Apply(dst + std::size_t{w} * first * Target::kSamplesPerPixel,
                            std::size_t{w} * (end - first), Target::kChannelTables,
                            Target::kSamplesPerPixel);
        }
    };
    return pixmorph::detail::Convert<Target>(w, h, source, dst, flip, scratch_, map, mapRows);
}
