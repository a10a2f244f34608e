// The row loop of the look-up converters: each source row, unpacked or in place, handed to the
// converter's mapping with the target row it goes to.
#pragma once

#include "pixmorph/IppLookupConverter.h"
#include "pixmorph/detail/ColourSources.h"
#include "pixmorph/detail/MonoSources.h"
#include "pixmorph/detail/YuvSources.h"

// Returns false before any target row is written if the target, the source, the tables or the
// scratch row is not usable. Target rows are packed without padding.
template <CIppLookupConverter::Layout kTarget, class Source>
bool CIppLookupConverter::Run(u32 w, u32 h, const Source& source, Dst dst, bool flip) {
    using V = typename Source::Value;
    // The order must follow the Layout enumerators, because the target's value is the index.
    constexpr std::size_t kBytes[] = {3, 4, 6, 2, 1};  // per pixel, by Layout
    constexpr std::size_t kPixelBytes = kBytes[static_cast<int>(kTarget)];
    constexpr bool kWideTarget = kTarget == Layout::kBGR48 || kTarget == Layout::kMono16;
    if (dst == nullptr || !source.Valid()) return false;
    // Targets with 16-bit samples need an address aligned for them.
    if (kWideTarget && !pixmorph::detail::IsAligned<std::uint16_t>(dst)) return false;
    if (!PrepareTables(source.Bits(), Source::kColour, kTarget)) return false;
    const std::size_t width = w;
    V* scratch = nullptr;
    // One scratch row serves the whole image, so MapRow must be done with it before the next row
    // is unpacked.
    if constexpr (!pixmorph::detail::HasInPlaceRows<Source>) {
        scratch = scratch_.Get<V>(width * (Source::kColour ? 3 : 1));
        if (scratch == nullptr) return false;
    }
    for (u32 y = 0; y < h; ++y) {
        const V* in = scratch;
        if constexpr (pixmorph::detail::HasInPlaceRows<Source>) {
            in = source.InPlaceRow(y, width);
        } else if constexpr (Source::kColour) {
            source.template Write<3>(y, width, scratch);
        } else {
            source.Write(y, width, scratch);
        }
        const Row row{in, sizeof(V) == 2, Source::kColour, source.Bits(), width};
        // Flipping mirrors only the target row: with h = 4, w = 10 and 3 bytes per pixel, source
        // row 0 goes to offset 3 * 10 * 3 = 90.
        MapRow(row, kTarget, dst + std::size_t(flip ? h - 1 - y : y) * width * kPixelBytes);
    }
    return true;
}
