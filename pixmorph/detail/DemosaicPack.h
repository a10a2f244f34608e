// The last step of demosaicing a row into 8-bit BGR or BGRx, written with AVX2 byte shuffles
// where the processor has them: the values of the even and of the odd pixels (16-bit, not yet
// clamped) are saturated to 0..255, interleaved and packed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pixmorph::detail {

// Channel arrays of the even or the odd pixels of a row: entry k is pixel 2k or 2k + 1.
template <class W>
struct SiteChannels {
    const W* blue;
    const W* green;
    const W* red;
};

// True when PackSitesAvx2 can run on this processor.
bool CanPackSitesAvx2();

// Writes the first pixels of a row of `width` pixels, `stride` (3 or 4) bytes each (the fourth
// 0xFF), in whole groups of 32; returns how many it wrote. The caller writes the rest. With
// `stream`, a row that starts on a 16-byte boundary is written past the caches (for outputs too
// large to stay in them, where the processor would otherwise read every line before writing
// it); StreamedStoresDone (StreamedStores.h) must then follow before the output is handed on.
std::size_t PackSitesAvx2(const SiteChannels<std::int16_t>& even,
                          const SiteChannels<std::int16_t>& odd, std::size_t width, unsigned stride,
                          bool stream, std::uint8_t* out);

}  // namespace pixmorph::detail
