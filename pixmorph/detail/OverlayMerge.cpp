// The overlay merges of the layouts with one byte a sample. Their loops run over independent
// pixels without branches, so that the compiler vectorises them; each is compiled for the
// processor at hand (three bytes a pixel need byte shuffles that the baseline instruction set
// lacks).
#include "pixmorph/detail/OverlayMerge.h"

#include "pixmorph/detail/VectorClones.h"

namespace pixmorph::detail {

namespace {

// One byte a sample, kStride bytes a pixel, the blue, green and red samples at kB, kG, kR (a
// fourth byte of 4-byte pixels is left as it is).
template <unsigned kStride, unsigned kB, unsigned kG, unsigned kR>
PIXMORPH_INLINE void MergeColourBytes(std::uint8_t* __restrict row,
                                      const std::uint8_t* __restrict surface, std::size_t x0,
                                      std::size_t x1, KeyColour key, std::uint32_t weight) {
    for (std::size_t x = x0; x < x1; ++x) {
        const std::uint8_t* s = surface + 3 * x;
        std::uint8_t* d = row + kStride * x;
        const bool keep = IsKey(s, key);
        const std::uint8_t b = static_cast<std::uint8_t>(Blend(s[0], d[kB], weight));
        const std::uint8_t g = static_cast<std::uint8_t>(Blend(s[1], d[kG], weight));
        const std::uint8_t r = static_cast<std::uint8_t>(Blend(s[2], d[kR], weight));
        d[kB] = keep ? d[kB] : b;
        d[kG] = keep ? d[kG] : g;
        d[kR] = keep ? d[kR] : r;
    }
}

// Three planes of one byte a sample.
PIXMORPH_INLINE void MergePlanarBytes(std::uint8_t* __restrict blue, std::uint8_t* __restrict green,
                                      std::uint8_t* __restrict red,
                                      const std::uint8_t* __restrict surface, std::size_t x0,
                                      std::size_t x1, KeyColour key, std::uint32_t weight) {
    for (std::size_t x = x0; x < x1; ++x) {
        const std::uint8_t* s = surface + 3 * x;
        const bool keep = IsKey(s, key);
        const std::uint8_t b = static_cast<std::uint8_t>(Blend(s[0], blue[x], weight));
        const std::uint8_t g = static_cast<std::uint8_t>(Blend(s[1], green[x], weight));
        const std::uint8_t r = static_cast<std::uint8_t>(Blend(s[2], red[x], weight));
        blue[x] = keep ? blue[x] : b;
        green[x] = keep ? green[x] : g;
        red[x] = keep ? red[x] : r;
    }
}

PIXMORPH_INLINE void MergeGreyBytes(std::uint8_t* __restrict row,
                                    const std::uint8_t* __restrict surface, std::size_t x0,
                                    std::size_t x1, KeyColour key, std::uint32_t weight) {
    for (std::size_t x = x0; x < x1; ++x) {
        const std::uint8_t* s = surface + 3 * x;
        const std::uint8_t grey = GreyOf(s[0], s[1], s[2]);
        const std::uint8_t out = static_cast<std::uint8_t>(Blend(grey, row[x], weight));
        row[x] = IsKey(s, key) ? row[x] : out;
    }
}

}  // namespace

PIXMORPH_VECTOR_CLONES void MergeBgr24Row(std::uint8_t* row, const std::uint8_t* surface,
                                          std::size_t x0, std::size_t x1, KeyColour key,
                                          std::uint32_t weight) {
    MergeColourBytes<3, 0, 1, 2>(row, surface, x0, x1, key, weight);
}

PIXMORPH_VECTOR_CLONES void MergeRgb24Row(std::uint8_t* row, const std::uint8_t* surface,
                                          std::size_t x0, std::size_t x1, KeyColour key,
                                          std::uint32_t weight) {
    MergeColourBytes<3, 2, 1, 0>(row, surface, x0, x1, key, weight);
}

PIXMORPH_VECTOR_CLONES void MergeBgrxRow(std::uint8_t* row, const std::uint8_t* surface,
                                         std::size_t x0, std::size_t x1, KeyColour key,
                                         std::uint32_t weight) {
    MergeColourBytes<4, 0, 1, 2>(row, surface, x0, x1, key, weight);
}

PIXMORPH_VECTOR_CLONES void MergeGreyRow(std::uint8_t* row, const std::uint8_t* surface,
                                         std::size_t x0, std::size_t x1, KeyColour key,
                                         std::uint32_t weight) {
    MergeGreyBytes(row, surface, x0, x1, key, weight);
}

PIXMORPH_VECTOR_CLONES void MergePlanarRow(std::uint8_t* blue, std::uint8_t* green,
                                           std::uint8_t* red, const std::uint8_t* surface,
                                           std::size_t x0, std::size_t x1, KeyColour key,
                                           std::uint32_t weight) {
    MergePlanarBytes(blue, green, red, surface, x0, x1, key, weight);
}

}  // namespace pixmorph::detail
