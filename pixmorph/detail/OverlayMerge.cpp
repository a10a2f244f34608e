// The overlay merges of the layouts with one byte a sample. Their loops run over independent
// pixels without branches, so that the compiler vectorises them; each is compiled for the
// processor at hand (three bytes a pixel need byte shuffles that the baseline instruction set
// lacks, and that are fast with AVX-512 VBMI).
#include "pixmorph/detail/OverlayMerge.h"

#include <type_traits>

#include "pixmorph/detail/VectorClones.h"

namespace pixmorph::detail {

namespace {

// The surface's sample applied to the image's. At full weight (Opaque true, the common case)
// it replaces it, which needs no arithmetic.
template <class Opaque>
PIXMORPH_INLINE std::uint8_t Apply(Opaque, std::uint32_t surface, std::uint32_t image,
                                   std::uint32_t weight) {
    return static_cast<std::uint8_t>(Opaque::value ? surface : Blend(surface, image, weight));
}

// Runs kernel(opaque) with the opaque form at full weight and the blending form otherwise.
template <class Kernel>
PIXMORPH_INLINE void ByWeight(std::uint32_t weight, const Kernel& kernel) {
    if (weight == 256) {
        kernel(std::true_type{});
    } else {
        kernel(std::false_type{});
    }
}

// One byte a sample, kStride bytes a pixel, the blue, green and red samples at kB, kG, kR (a
// fourth byte of 4-byte pixels is left as it is).
template <class Opaque, unsigned kStride, unsigned kB, unsigned kG, unsigned kR>
PIXMORPH_INLINE void MergeColourBytes(Opaque opaque, std::uint8_t* __restrict row,
                                      const std::uint8_t* __restrict surface, std::size_t x0,
                                      std::size_t x1, KeyColour key, std::uint32_t weight) {
    for (std::size_t x = x0; x < x1; ++x) {
        const std::uint8_t* s = surface + 3 * x;
        std::uint8_t* d = row + kStride * x;
        const bool keep = IsKey(s, key);
        const std::uint8_t b = Apply(opaque, s[0], d[kB], weight);
        const std::uint8_t g = Apply(opaque, s[1], d[kG], weight);
        const std::uint8_t r = Apply(opaque, s[2], d[kR], weight);
        d[kB] = keep ? d[kB] : b;
        d[kG] = keep ? d[kG] : g;
        d[kR] = keep ? d[kR] : r;
    }
}

// Three planes of one byte a sample.
template <class Opaque>
PIXMORPH_INLINE void MergePlanarBytes(Opaque opaque, std::uint8_t* __restrict blue,
                                      std::uint8_t* __restrict green, std::uint8_t* __restrict red,
                                      const std::uint8_t* __restrict surface, std::size_t x0,
                                      std::size_t x1, KeyColour key, std::uint32_t weight) {
    for (std::size_t x = x0; x < x1; ++x) {
        const std::uint8_t* s = surface + 3 * x;
        const bool keep = IsKey(s, key);
        const std::uint8_t b = Apply(opaque, s[0], blue[x], weight);
        const std::uint8_t g = Apply(opaque, s[1], green[x], weight);
        const std::uint8_t r = Apply(opaque, s[2], red[x], weight);
        blue[x] = keep ? blue[x] : b;
        green[x] = keep ? green[x] : g;
        red[x] = keep ? red[x] : r;
    }
}

template <class Opaque>
PIXMORPH_INLINE void MergeGreyBytes(Opaque opaque, std::uint8_t* __restrict row,
                                    const std::uint8_t* __restrict surface, std::size_t x0,
                                    std::size_t x1, KeyColour key, std::uint32_t weight) {
    for (std::size_t x = x0; x < x1; ++x) {
        const std::uint8_t* s = surface + 3 * x;
        const std::uint8_t out = Apply(opaque, GreyOf(s[0], s[1], s[2]), row[x], weight);
        row[x] = IsKey(s, key) ? row[x] : out;
    }
}

bool HasVbmi() {
    return __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw");
}

}  // namespace

// Each row merge is compiled for processors with AVX-512 VBMI, whose byte permutes make the
// loops over three-byte pixels fast, and as vector clones for all others; the choice is made
// here, once, by feature (gcc's clones cannot name VBMI alone).
#define DEFINE_ROW_MERGE(NAME, PARAMETERS, ARGUMENTS, BODY)                                      \
    namespace {                                                                                  \
    __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) void NAME##Vbmi PARAMETERS { \
        BODY;                                                                                    \
    }                                                                                            \
    PIXMORPH_VECTOR_CLONES void NAME##Portable PARAMETERS {                                      \
        BODY;                                                                                    \
    }                                                                                            \
    }                                                                                            \
    void NAME PARAMETERS {                                                                       \
        static const auto chosen = HasVbmi() ? NAME##Vbmi : NAME##Portable;                      \
        chosen ARGUMENTS;                                                                        \
    }

#define ROW_PARAMETERS                                                                \
    (std::uint8_t * row, const std::uint8_t* surface, std::size_t x0, std::size_t x1, \
     KeyColour key, std::uint32_t weight)
#define ROW_ARGUMENTS (row, surface, x0, x1, key, weight)

DEFINE_ROW_MERGE(MergeBgr24Row, ROW_PARAMETERS, ROW_ARGUMENTS, ByWeight(weight, [&](auto opaque) {
                     MergeColourBytes<decltype(opaque), 3, 0, 1, 2>(opaque, row, surface, x0, x1,
                                                                    key, weight);
                 }))
DEFINE_ROW_MERGE(MergeRgb24Row, ROW_PARAMETERS, ROW_ARGUMENTS, ByWeight(weight, [&](auto opaque) {
                     MergeColourBytes<decltype(opaque), 3, 2, 1, 0>(opaque, row, surface, x0, x1,
                                                                    key, weight);
                 }))
DEFINE_ROW_MERGE(MergeBgrxRow, ROW_PARAMETERS, ROW_ARGUMENTS, ByWeight(weight, [&](auto opaque) {
                     MergeColourBytes<decltype(opaque), 4, 0, 1, 2>(opaque, row, surface, x0, x1,
                                                                    key, weight);
                 }))
DEFINE_ROW_MERGE(MergeGreyRow, ROW_PARAMETERS, ROW_ARGUMENTS, ByWeight(weight, [&](auto opaque) {
                     MergeGreyBytes(opaque, row, surface, x0, x1, key, weight);
                 }))
DEFINE_ROW_MERGE(MergePlanarRow,
                 (std::uint8_t * blue, std::uint8_t* green, std::uint8_t* red,
                  const std::uint8_t* surface, std::size_t x0, std::size_t x1, KeyColour key,
                  std::uint32_t weight),
                 (blue, green, red, surface, x0, x1, key, weight),
                 ByWeight(weight, [&](auto opaque) {
                     MergePlanarBytes(opaque, blue, green, red, surface, x0, x1, key, weight);
                 }))

#undef ROW_ARGUMENTS
#undef ROW_PARAMETERS
#undef DEFINE_ROW_MERGE

}  // namespace pixmorph::detail
