/*
 * Turns rows of 16-bit channel values, held apart for even and odd pixels, into packed BGR or BGRx
 * bytes, 32 pixels at a time. PackSitesAvx2 chooses between ordinary and cache-bypassing stores
 * and hands over to Pack, which loads through Channel and places the bytes with masks built at
 * compile time. CanPackSitesAvx2 has to return true before PackSitesAvx2 is called, since the
 * packing itself does not check the processor again. On other targets the same two functions
 * report no support and zero pixels written.
 */
#include "pixmorph/detail/DemosaicPack.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#include <immintrin.h>

#include <array>
#include <cstdint>

namespace pixmorph::detail {

namespace {

using Mask = std::array<std::int8_t, 32>;

// Byte shuffles that take 16 pixels of one channel (a 16-byte lane) to their places in one
// third (16 bytes) of the 48 bytes of 16 BGR pixels: masks[third][channel]. A negative
// entry gives a zero byte. Both lanes use the same pattern.
constexpr std::array<std::array<Mask, 3>, 3> MakeBgrThirds() {
    std::array<std::array<Mask, 3>, 3> masks{};
    for (int third = 0; third < 3; ++third) {
        for (int channel = 0; channel < 3; ++channel) {
            for (int j = 0; j < 16; ++j) {
                // Output byte 16 belongs to third 1, j = 0: 16 % 3 = 1 and 16 / 3 = 5, so it takes
                // green of pixel 5. The other two channels hold -128 there and give zero, which
                // lets Pack join the three shuffles with OR.
                const int byte = 16 * third + j;
                const auto value = static_cast<std::int8_t>(byte % 3 == channel ? byte / 3 : -128);
                masks[third][channel][j] = value;
                masks[third][channel][j + 16] = value;
            }
        }
    }
    return masks;
}

// After packing 8 even and 8 odd values into a lane: even 0..7 then odd 0..7 to pixel order.
constexpr Mask MakePixelOrder() {
    Mask mask{};
    for (int j = 0; j < 8; ++j) {
        // For j = 2, byte 4 takes source 2 (even value 2, pixel 4) and byte 5 takes source 10 (odd
        // value 2, pixel 5). Indices stay below 16 in the upper half too, because the shuffle
        // counts from the start of its own lane.
        mask[2 * j] = mask[2 * j + 16] = static_cast<std::int8_t>(j);
        mask[2 * j + 1] = mask[2 * j + 17] = static_cast<std::int8_t>(8 + j);
    }
    return mask;
}
constexpr Mask kPixelOrder = MakePixelOrder();

// MakeBgrThirds' masks taking their channel in the order the packing leaves it (kPixelOrder not
// applied), which saves one shuffle per channel.
constexpr std::array<std::array<Mask, 3>, 3> MakePackedBgrThirds() {
    auto masks = MakeBgrThirds();
    for (auto& third : masks) {
        for (auto& mask : third) {
            for (int j = 0; j < 32; ++j) {
                // An entry that names pixel 5 becomes kPixelOrder[5] = 10, the place where packing
                // left pixel 5. Negative entries mean zero and must not be used as an index.
                if (mask[j] >= 0) mask[j] = kPixelOrder[mask[j]];
            }
        }
    }
    return masks;
}
constexpr auto kPackedBgrThirds = MakePackedBgrThirds();

// The load is unaligned because a Mask is only guaranteed byte alignment.
__attribute__((target("avx2"))) inline __m256i LoadMask(const Mask& mask) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask.data()));
}

// 32 pixels of one channel, saturated to bytes: even 0-7, odd 0-7, even 16-23, odd 16-23 in
// lane 0 and the rest in lane 1, which `order` (when wanted) takes to pixels 0-15 and 16-31.
template <bool kOrder>
__attribute__((target("avx2"))) inline __m256i Channel(const std::int16_t* even,
                                                       const std::int16_t* odd, __m256i order) {
    const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(even));
    const __m256i o = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(odd));
    // Signed values saturate, so -5 gives 0 and 300 gives 255. Packing works within each 128-bit
    // lane, which is why the even and odd values end up in alternating groups of eight.
    const __m256i packed = _mm256_packus_epi16(e, o);
    return kOrder ? _mm256_shuffle_epi8(packed, order) : packed;
}

// With kStream, `out` must lie on a 16-byte boundary; two 16-byte stores are used because a
// 32-byte streaming store would need 32-byte alignment.
template <bool kStream>
__attribute__((target("avx2"))) inline void Store(std::uint8_t* out, __m256i value) {
    if constexpr (kStream) {
        auto* to = reinterpret_cast<__m128i*>(out);
        _mm_stream_si128(to, _mm256_castsi256_si128(value));
        _mm_stream_si128(to + 1, _mm256_extracti128_si256(value, 1));
    } else {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), value);
    }
}

template <bool kStream>
__attribute__((target("avx2"))) std::size_t Pack(const SiteChannels<std::int16_t>& even,
                                                 const SiteChannels<std::int16_t>& odd,
                                                 std::size_t width, unsigned stride,
                                                 std::uint8_t* out) {
    // Local copies, which the stores cannot be taken to change.
    const SiteChannels<std::int16_t> e = even, o = odd;
    const __m256i order = LoadMask(kPixelOrder);
    std::size_t x = 0;
    if (stride == 3) {
        __m256i thirds[3][3];
        for (int t = 0; t < 3; ++t) {
            for (int c = 0; c < 3; ++c)
                thirds[t][c] = LoadMask(kPackedBgrThirds[t][c]);
        }
        // Each group reads entries k to k + 15 of the arrays, so x + 32 <= width keeps loads and
        // stores inside the row. The step of 96 bytes is a multiple of 16, so a streamed row stays
        // aligned.
        for (; x + 32 <= width; x += 32, out += 96) {
            const std::size_t k = x / 2;
            const __m256i b = Channel<false>(e.blue + k, o.blue + k, order);
            const __m256i g = Channel<false>(e.green + k, o.green + k, order);
            const __m256i r = Channel<false>(e.red + k, o.red + k, order);
            __m256i part[3];
            for (int t = 0; t < 3; ++t) {
                part[t] = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(b, thirds[t][0]),
                                                          _mm256_shuffle_epi8(g, thirds[t][1])),
                                          _mm256_shuffle_epi8(r, thirds[t][2]));
            }
            // Lane 0 of each part belongs to pixels 0-15, lane 1 to pixels 16-31.
            if constexpr (kStream) {
                auto* to = reinterpret_cast<__m128i*>(out);
                for (int t = 0; t < 3; ++t) {
                    _mm_stream_si128(to + t, _mm256_castsi256_si128(part[t]));
                    _mm_stream_si128(to + 3 + t, _mm256_extracti128_si256(part[t], 1));
                }
            } else {
                // The output needs lane 0 of parts 0, 1, 2 and then lane 1 of parts 0, 1, 2.
                // Selector 0x30 joins lane 0 of its first operand with lane 1 of its second, here
                // bytes 32-47 and 48-63.
                Store<false>(out, _mm256_permute2x128_si256(part[0], part[1], 0x20));
                Store<false>(out + 32, _mm256_permute2x128_si256(part[2], part[0], 0x30));
                Store<false>(out + 64, _mm256_permute2x128_si256(part[1], part[2], 0x31));
            }
        }
        return x;
    }
    const __m256i opaque = _mm256_set1_epi8(-1);
    for (; x + 32 <= width; x += 32, out += 128) {
        const std::size_t k = x / 2;
        // Unpacking interleaves by position, so the channels must be in pixel order first, unlike
        // in the BGR branch.
        const __m256i b = Channel<true>(e.blue + k, o.blue + k, order);
        const __m256i g = Channel<true>(e.green + k, o.green + k, order);
        const __m256i r = Channel<true>(e.red + k, o.red + k, order);
        const __m256i bgLow = _mm256_unpacklo_epi8(b, g), bgHigh = _mm256_unpackhi_epi8(b, g);
        const __m256i rxLow = _mm256_unpacklo_epi8(r, opaque);
        const __m256i rxHigh = _mm256_unpackhi_epi8(r, opaque);
        // Pixels 0-3, 4-7, 8-11 and 12-15 of each lane.
        const __m256i p0 = _mm256_unpacklo_epi16(bgLow, rxLow);
        const __m256i p1 = _mm256_unpackhi_epi16(bgLow, rxLow);
        const __m256i p2 = _mm256_unpacklo_epi16(bgHigh, rxHigh);
        const __m256i p3 = _mm256_unpackhi_epi16(bgHigh, rxHigh);
        // p0 holds pixels 0-3 and 16-19, p1 holds 4-7 and 20-23; joining their low lanes gives
        // 0-7, and their high lanes 16-23.
        Store<kStream>(out, _mm256_permute2x128_si256(p0, p1, 0x20));
        Store<kStream>(out + 32, _mm256_permute2x128_si256(p2, p3, 0x20));
        Store<kStream>(out + 64, _mm256_permute2x128_si256(p0, p1, 0x31));
        Store<kStream>(out + 96, _mm256_permute2x128_si256(p2, p3, 0x31));
    }
    // A width of 100 returns 96 and leaves 4 pixels to the caller; a width below 32 returns 0.
    return x;
}

}  // namespace

bool CanPackSitesAvx2() {
    return __builtin_cpu_supports("avx2");
}

std::size_t PackSitesAvx2(const SiteChannels<std::int16_t>& even,
                          const SiteChannels<std::int16_t>& odd, std::size_t width, unsigned stride,
                          bool stream, std::uint8_t* out) {
    // A streaming store faults on a misaligned address, so such rows take the ordinary stores even
    // when `stream` is set.
    if (stream && reinterpret_cast<std::uintptr_t>(out) % 16 == 0) {
        return Pack<true>(even, odd, width, stride, out);
    }
    return Pack<false>(even, odd, width, stride, out);
}

}  // namespace pixmorph::detail

#else

namespace pixmorph::detail {

bool CanPackSitesAvx2() {
    return false;
}

// Zero leaves the whole row to the caller's own loop.
std::size_t PackSitesAvx2(const SiteChannels<std::int16_t>&, const SiteChannels<std::int16_t>&,
                          std::size_t, unsigned, bool, std::uint8_t*) {
    return 0;
}

}  // namespace pixmorph::detail

#endif
