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
    if (!pixmorph::detail::Convert<Target>(w, h, source, dst, flip, scratch_)) return false;
    if constexpr (sizeof(typename Target::Sample) == 1) {
        if (colorMap_.Active()) {
            colorMap_.Apply(dst, std::size_t{w} * h, Target::kChannelTables,
                            Target::kSamplesPerPixel);
        }
    }
    return true;
}
