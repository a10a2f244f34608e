// The overlay merges of the layouts with one byte a sample. Their loops run over independent
// pixels without branches, so that the compiler vectorises them; each is compiled for the
// processor at hand (three bytes a pixel need byte shuffles that the baseline instruction set
// lacks, and that are fast with AVX-512 VBMI).
#include "pixmorph/detail/OverlayMerge.h"

#include <immintrin.h>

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

// What every group of four three-byte pixels of a row merge uses.
struct ThreeByteMerge {
    __m128i keyBytes;   // the key colour four times
    __m128i spread[3];  // each pixel's first, second and third byte over all three of its bytes
    __m128i toImage;    // the surface byte that lands on each image byte
    __m128i surfaceWeight, imageWeight;
};

// Four pixels: bytes 0-11 of `surface` over those of `image`; bytes 12-15 of the result are of
// no use.
template <class Opaque>
__attribute__((target("ssse3"))) inline __m128i MergeFour(const ThreeByteMerge& m, __m128i surface,
                                                          __m128i image) {
    const __m128i matches = _mm_cmpeq_epi8(surface, m.keyBytes);
    const __m128i keep = _mm_and_si128(_mm_and_si128(_mm_shuffle_epi8(matches, m.spread[0]),
                                                     _mm_shuffle_epi8(matches, m.spread[1])),
                                       _mm_shuffle_epi8(matches, m.spread[2]));
    __m128i value = _mm_shuffle_epi8(surface, m.toImage);
    if constexpr (!Opaque::value) {
        const __m128i zero = _mm_setzero_si128();
        const auto blend = [&](__m128i s, __m128i d) {
            const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(s, m.surfaceWeight),
                                              _mm_mullo_epi16(d, m.imageWeight));
            return _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(128)), 8);
        };
        value =
            _mm_packus_epi16(blend(_mm_unpacklo_epi8(value, zero), _mm_unpacklo_epi8(image, zero)),
                             blend(_mm_unpackhi_epi8(value, zero), _mm_unpackhi_epi8(image, zero)));
    }
    return _mm_or_si128(_mm_and_si128(keep, image), _mm_andnot_si128(keep, value));
}

// Three-byte pixels, sixteen a step in four groups of four: a 16-byte load holds four whole
// pixels of the surface and of the image, so that byte shuffles spread each pixel's key test over
// its three bytes and put the surface's samples in the image's order (the same arithmetic as the
// loop below). The four 12-byte results are joined into three whole stores: overlapping stores
// would stall the next step's loads. Returns the first pixel it left for the caller.
template <class Opaque, unsigned kB, unsigned kG, unsigned kR>
__attribute__((target("ssse3"))) std::size_t MergeThreeBytesSsse3(std::uint8_t* row,
                                                                  const std::uint8_t* surface,
                                                                  std::size_t x0, std::size_t x1,
                                                                  KeyColour key,
                                                                  std::uint32_t weight) {
    const auto b = static_cast<char>(key.blue), g = static_cast<char>(key.green),
               r = static_cast<char>(key.red);
    char order[16] = {};
    for (char p = 0; p < 4; ++p) {
        order[3 * p + kB] = static_cast<char>(3 * p);
        order[3 * p + kG] = static_cast<char>(3 * p + 1);
        order[3 * p + kR] = static_cast<char>(3 * p + 2);
    }
    const ThreeByteMerge m{_mm_setr_epi8(b, g, r, b, g, r, b, g, r, b, g, r, 0, 0, 0, 0),
                           {_mm_setr_epi8(0, 0, 0, 3, 3, 3, 6, 6, 6, 9, 9, 9, 0, 0, 0, 0),
                            _mm_setr_epi8(1, 1, 1, 4, 4, 4, 7, 7, 7, 10, 10, 10, 0, 0, 0, 0),
                            _mm_setr_epi8(2, 2, 2, 5, 5, 5, 8, 8, 8, 11, 11, 11, 0, 0, 0, 0)},
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(order)),
                           _mm_set1_epi16(static_cast<short>(weight)),
                           _mm_set1_epi16(static_cast<short>(256 - weight))};
    const __m128i low4 = _mm_setr_epi32(-1, 0, 0, 0);
    const __m128i low8 = _mm_setr_epi32(-1, -1, 0, 0);
    const __m128i low12 = _mm_setr_epi32(-1, -1, -1, 0);
    const auto load = [](const std::uint8_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    std::size_t x = x0;
    // The last group's 16-byte load stays inside the row while two more pixels follow.
    for (; x + 18 <= x1; x += 16) {
        const std::size_t at = 3 * x;
        __m128i out[4];
        for (int q = 0; q < 4; ++q)
            out[q] = MergeFour<Opaque>(m, load(surface + at + 12 * q), load(row + at + 12 * q));
        auto* to = reinterpret_cast<__m128i*>(row + at);
        _mm_storeu_si128(to,
                         _mm_or_si128(_mm_and_si128(out[0], low12), _mm_slli_si128(out[1], 12)));
        _mm_storeu_si128(to + 1, _mm_or_si128(_mm_and_si128(_mm_srli_si128(out[1], 4), low8),
                                              _mm_slli_si128(out[2], 8)));
        _mm_storeu_si128(to + 2, _mm_or_si128(_mm_and_si128(_mm_srli_si128(out[2], 8), low4),
                                              _mm_slli_si128(out[3], 4)));
    }
    return x;
}

// One byte a sample, kStride bytes a pixel, the blue, green and red samples at kB, kG, kR (a
// fourth byte of 4-byte pixels is left as it is).
template <class Opaque, unsigned kStride, unsigned kB, unsigned kG, unsigned kR>
PIXMORPH_INLINE void MergeColourBytes(Opaque opaque, std::uint8_t* __restrict row,
                                      const std::uint8_t* __restrict surface, std::size_t x0,
                                      std::size_t x1, KeyColour key, std::uint32_t weight) {
    if constexpr (kStride == 3) {
        static const bool ssse3 = __builtin_cpu_supports("ssse3");
        if (ssse3) x0 = MergeThreeBytesSsse3<Opaque, kB, kG, kR>(row, surface, x0, x1, key, weight);
    }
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
