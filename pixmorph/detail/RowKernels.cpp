/*
 * Widens rows of 3-byte pixels to 4 bytes, using byte shuffles where SSSE3 is present and a scalar
 * loop otherwise and for leftover pixels. Streamed stores are weakly ordered, so
 * StreamedStoresDone must run after the last streamed row, before another thread is told the
 * pixels are ready.
 */
#include "pixmorph/detail/RowKernels.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "pixmorph/detail/StreamedStores.h"

namespace pixmorph::detail {

namespace {

void Bgr24ToBgrxTail(const std::uint8_t* in, std::size_t width, std::uint8_t* out) {
    for (std::size_t i = 0; i < width; ++i) {
        std::memcpy(out + 4 * i, in + 3 * i, 3);
        out[4 * i + 3] = 0xFF;
    }
}

// Sixteen pixels (48 bytes) a step: four byte shuffles of four pixels each.
template <bool kStream>
__attribute__((target("ssse3"))) void Bgr24ToBgrxSsse3(const std::uint8_t* in, std::size_t width,
                                                       std::uint8_t* out) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    std::size_t i = 0;
    for (; i + 16 <= width; i += 16) {
        const auto* from = reinterpret_cast<const __m128i*>(in + 3 * i);
        const __m128i a = _mm_loadu_si128(from);
        const __m128i b = _mm_loadu_si128(from + 1);
        const __m128i c = _mm_loadu_si128(from + 2);
        // Four pixels take 12 bytes, so the quarters start at bytes 0, 12, 24 and 36; the second
        // joins the last 4 bytes of a to the start of b.
        const __m128i quarters[4] = {a, _mm_alignr_epi8(b, a, 12), _mm_alignr_epi8(c, b, 8),
                                     _mm_srli_si128(c, 4)};
        auto* to = reinterpret_cast<__m128i*>(out + 4 * i);
        for (int q = 0; q < 4; ++q) {
            const __m128i pixels = _mm_or_si128(_mm_shuffle_epi8(quarters[q], spread), opaque);
            if constexpr (kStream) {
                _mm_stream_si128(to + q, pixels);
            } else {
                _mm_storeu_si128(to + q, pixels);
            }
        }
    }
    Bgr24ToBgrxTail(in + 3 * i, width - i, out + 4 * i);
}

}  // namespace

void Bgr24RowToBgrx(const std::uint8_t* in, std::size_t width, std::uint8_t* out, bool stream) {
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    // The streaming store faults on an unaligned address. Steps of 64 bytes keep an aligned start
    // aligned; other rows get ordinary stores with the same result.
    if (ssse3 && stream && reinterpret_cast<std::uintptr_t>(out) % 16 == 0) {
        Bgr24ToBgrxSsse3<true>(in, width, out);
    } else if (ssse3) {
        Bgr24ToBgrxSsse3<false>(in, width, out);
    } else {
        Bgr24ToBgrxTail(in, width, out);
    }
}

void StreamedStoresDone() {
    _mm_sfence();
}

}  // namespace pixmorph::detail
