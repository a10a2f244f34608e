/*
 * Splits one row of interleaved pixels into separate Y, U and V rows, with one U and one V for
 * each pixel pair. The RGB entry points fix stride and channel order as template arguments and
 * share one path: a vector kernel takes blocks of 16 pixels, and the scalar loop continues where
 * it stopped. Both must compute the same integers, or a seam would show inside a row. Pointers are
 * not checked, and chroma is counted as w / 2, so callers pass even widths.
 */
#include "pixmorph/detail/PlanarYuvRows.h"

#include <immintrin.h>

#include "pixmorph/detail/VectorClones.h"

namespace pixmorph::detail {

namespace {

template <unsigned kStride, bool kRgb>
void RgbRow(const std::uint8_t* px, std::size_t w, std::uint8_t* luma, std::uint8_t* u,
            std::uint8_t* v) {
    // Green is the middle byte in both orders, so only blue and red trade places.
    constexpr unsigned kB = kRgb ? 2 : 0, kR = kRgb ? 0 : 2;
    for (std::size_t i = 0; i < w; ++i) {
        const std::uint8_t* p = px + kStride * i;
        // No clamp is needed: black gives 16, and white gives 16 + ((220 * 255 + 128) >> 8) = 235.
        luma[i] =
            static_cast<std::uint8_t>(16 + ((66 * p[kR] + 129 * p[1] + 25 * p[kB] + 128) >> 8));
    }
    for (std::size_t i = 0; i < w / 2; ++i) {
        const std::uint8_t* p = px + 2 * kStride * i;
        const int b = p[kB] + p[kStride + kB];
        const int g = p[1] + p[kStride + 1];
        const int r = p[kR] + p[kStride + kR];
        // The channels are sums of two pixels, hence a shift of 9 with 256 for rounding. The
        // weights add up to 0, so any grey gives exactly 128, and the extremes stay within
        // 16..240. Negative sums rely on the shift rounding down, as the vector shift does.
        u[i] = static_cast<std::uint8_t>(128 + ((-38 * r - 74 * g + 112 * b + 256) >> 9));
        v[i] = static_cast<std::uint8_t>(128 + ((112 * r - 94 * g - 18 * b + 256) >> 9));
    }
}

// The weights of one pixel's channels in source order (the fourth byte weighs nothing), twice:
// a register holds two pixels of 16-bit channels.
template <bool kRgb>
__attribute__((target("ssse3"))) __m128i Weights(short blue, short green, short red) {
    return kRgb ? _mm_setr_epi16(red, green, blue, 0, red, green, blue, 0)
                : _mm_setr_epi16(blue, green, red, 0, blue, green, red, 0);
}

// Sixteen pixels a step: four pixels' channels spread to 16 bits by byte shuffles (two pixels a
// register), Y from a multiply-add of each pixel's channels, U and V from the same on the sums of
// each pixel pair; the same integer arithmetic as RgbRow, so the results are identical. Returns
// the pixels written, a multiple of 16; RgbRow writes the rest. Loads stay inside the row.
template <unsigned kStride, bool kRgb>
__attribute__((target("ssse3"))) std::size_t RgbRowSsse3(const std::uint8_t* px, std::size_t w,
                                                         std::uint8_t* luma, std::uint8_t* u,
                                                         std::uint8_t* v) {
    constexpr char k = static_cast<char>(kStride);
    // An index of -1 yields a zero byte, which widens each channel to 16 bits. The fourth lane of
    // each pixel stays zero, so the spare byte of a 4-byte pixel never enters the sums.
    const __m128i first =
        _mm_setr_epi8(0, -1, 1, -1, 2, -1, -1, -1, k, -1, k + 1, -1, k + 2, -1, -1, -1);
    const __m128i second = _mm_setr_epi8(2 * k, -1, 2 * k + 1, -1, 2 * k + 2, -1, -1, -1, 3 * k, -1,
                                         3 * k + 1, -1, 3 * k + 2, -1, -1, -1);
    const __m128i yWeights = Weights<kRgb>(25, 129, 66);
    const __m128i uWeights = Weights<kRgb>(112, -74, -38);
    const __m128i vWeights = Weights<kRgb>(-18, -94, 112);
    // The work is done in 32 bits because a weighted sum can reach 220 * 255 = 56100, beyond a
    // signed 16-bit lane.
    const auto scale = [](__m128i sums, int round, int shift, int offset) {
        return _mm_add_epi32(_mm_srai_epi32(_mm_add_epi32(sums, _mm_set1_epi32(round)), shift),
                             _mm_set1_epi32(offset));
    };
    // A 16-byte load of the last group of four stride-3 pixels reads 4 bytes past them.
    constexpr std::size_t kReach = kStride == 3 ? 2 : 0;
    std::size_t i = 0;
    // With stride 3 the last load covers bytes 36 to 51 of a 48-byte block, so two more pixels
    // must follow it: a row of 16 or 17 pixels is left to the scalar loop, and one of 18 takes a
    // step here.
    for (; i + 16 + kReach <= w; i += 16) {
        __m128i lumaSums[4], uSums[2], vSums[2], pairs[4];
        for (int g = 0; g < 4; ++g) {
            const __m128i pixels =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + kStride * (i + 4 * g)));
            const __m128i p01 = _mm_shuffle_epi8(pixels, first);
            const __m128i p23 = _mm_shuffle_epi8(pixels, second);
            // The multiply-add leaves two partial sums for each pixel, and the horizontal add
            // joins them into one sum per pixel, still in pixel order.
            lumaSums[g] =
                _mm_hadd_epi32(_mm_madd_epi16(p01, yWeights), _mm_madd_epi16(p23, yWeights));
            // Shifting by 8 bytes lays the odd pixel over the even one, so the low half holds the
            // sum of the pair, at most 510 a channel.
            pairs[g] = _mm_unpacklo_epi64(_mm_add_epi16(p01, _mm_srli_si128(p01, 8)),
                                          _mm_add_epi16(p23, _mm_srli_si128(p23, 8)));
        }
        for (int h = 0; h < 2; ++h) {
            uSums[h] = _mm_hadd_epi32(_mm_madd_epi16(pairs[2 * h], uWeights),
                                      _mm_madd_epi16(pairs[2 * h + 1], uWeights));
            vSums[h] = _mm_hadd_epi32(_mm_madd_epi16(pairs[2 * h], vWeights),
                                      _mm_madd_epi16(pairs[2 * h + 1], vWeights));
        }
        const __m128i y01 =
            _mm_packs_epi32(scale(lumaSums[0], 128, 8, 16), scale(lumaSums[1], 128, 8, 16));
        const __m128i y23 =
            _mm_packs_epi32(scale(lumaSums[2], 128, 8, 16), scale(lumaSums[3], 128, 8, 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(luma + i), _mm_packus_epi16(y01, y23));
        // Sixteen pixels give eight U in the low half and eight V in the high half. The values fit
        // a byte already, so the saturating packs change nothing.
        const __m128i uv = _mm_packus_epi16(
            _mm_packs_epi32(scale(uSums[0], 256, 9, 128), scale(uSums[1], 256, 9, 128)),
            _mm_packs_epi32(scale(vSums[0], 256, 9, 128), scale(vSums[1], 256, 9, 128)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(u + i / 2), uv);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(v + i / 2), _mm_srli_si128(uv, 8));
    }
    return i;
}

template <unsigned kStride, bool kRgb>
void RgbRowAnyProcessor(const std::uint8_t* px, std::size_t w, std::uint8_t* luma, std::uint8_t* u,
                        std::uint8_t* v) {
    // The processor is asked once, on the first call of each instantiation.
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    const std::size_t done = ssse3 ? RgbRowSsse3<kStride, kRgb>(px, w, luma, u, v) : 0;
    // done is a multiple of 16, so done / 2 is exact and the pixel pairs stay aligned with the
    // chroma; with nothing left, both loops run zero times.
    RgbRow<kStride, kRgb>(px + kStride * done, w - done, luma + done, u + done / 2, v + done / 2);
}

template <unsigned kLuma, unsigned kU, unsigned kV>
PIXMORPH_INLINE void Yuv422Row(const std::uint8_t* row, std::size_t w, std::uint8_t* luma,
                               std::uint8_t* u, std::uint8_t* v) {
    for (std::size_t i = 0; i < w / 2; ++i) {
        const std::uint8_t* p = row + 4 * i;
        luma[2 * i] = p[kLuma];
        // In both byte orders the second luma lies two bytes after the first.
        luma[2 * i + 1] = p[kLuma + 2];
        u[i] = p[kU];
        v[i] = p[kV];
    }
}

}  // namespace

void Bgr24RowToYuv(const std::uint8_t* px, std::size_t w, std::uint8_t* luma, std::uint8_t* u,
                   std::uint8_t* v) {
    RgbRowAnyProcessor<3, false>(px, w, luma, u, v);
}

void Rgb24RowToYuv(const std::uint8_t* px, std::size_t w, std::uint8_t* luma, std::uint8_t* u,
                   std::uint8_t* v) {
    RgbRowAnyProcessor<3, true>(px, w, luma, u, v);
}

void BgrxRowToYuv(const std::uint8_t* px, std::size_t w, std::uint8_t* luma, std::uint8_t* u,
                  std::uint8_t* v) {
    RgbRowAnyProcessor<4, false>(px, w, luma, u, v);
}

PIXMORPH_VECTOR_CLONES void Yuv422RowToPlanes(const std::uint8_t* row, std::size_t w,
                                              bool chromaFirst, std::uint8_t* luma, std::uint8_t* u,
                                              std::uint8_t* v) {
    // The order is chosen once per row, so each loop runs with constant offsets.
    if (chromaFirst) {
        Yuv422Row<1, 0, 2>(row, w, luma, u, v);
    } else {
        Yuv422Row<0, 1, 3>(row, w, luma, u, v);
    }
}

PIXMORPH_VECTOR_CLONES void AverageRows(const std::uint8_t* a, const std::uint8_t* b, std::size_t n,
                                        std::uint8_t* out) {
    // The sum is formed as int, so 255 + 255 + 1 does not wrap; halves round up, 10 and 11 giving
    // 11.
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::uint8_t>((a[i] + b[i] + 1) >> 1);
}

}  // namespace pixmorph::detail
