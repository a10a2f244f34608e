// Row unpackers of the YUV layouts. Colours follow ITU-R BT.601 with studio range (Y 16..235,
// U and V 16..240 around 128 at 8 bits; the same scaled by 4 at 10 bits), in fixed point.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "pixmorph/detail/Convert.h"
#include "pixmorph/detail/PackedBits.h"
#include "pixmorph/detail/Targets.h"

namespace pixmorph::detail {

// The chroma terms of one U, V pair, shared by the pixels that carry it. Coefficients in 1/64:
// R = 1.164 (Y - 16) + 1.596 V', G = 1.164 (Y - 16) - 0.391 U' - 0.813 V', B = 1.164 (Y - 16) +
// 2.018 U' (U' = U - 128, V' = V - 128). The SSE2 path below computes exactly the same values.
template <unsigned kBits>
struct Chroma {
    static constexpr int kMid = 128 << (kBits - 8);
    Chroma(int u, int v)
        : red(102 * (v - kMid)),
          green(-25 * (u - kMid) - 52 * (v - kMid)),
          blue(129 * (u - kMid)) {}
    int red, green, blue;
};

template <unsigned kBits, unsigned kStride, class T>
inline void PutYuv(T* out, std::size_t i, int y, const Chroma<kBits>& c) {
    constexpr int kBlack = 16 << (kBits - 8);
    static constexpr int kMax = (1 << kBits) - 1;
    const int luma = 74 * (y - kBlack) + 32;
    const auto clamp = [](int v) { return static_cast<T>(std::clamp(v >> 6, 0, kMax)); };
    PutBgr<kStride>(out, i, clamp(luma + c.blue), clamp(luma + c.green), clamp(luma + c.red));
}

// Eight pixels of 8-bit YUV 4:2:2 (16 bytes; luma in the low or the high byte of each 16-bit
// word) to 32 bytes of BGRx, with the arithmetic of PutYuv in 16-bit lanes.
template <bool kLumaLow>
inline void Yuv422ToBgrx8(const std::uint8_t* in, std::uint8_t* out) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i low = _mm_set1_epi16(0x00FF);
    const __m128i luma = kLumaLow ? _mm_and_si128(bytes, low) : _mm_srli_epi16(bytes, 8);
    const __m128i uv = kLumaLow ? _mm_srli_epi16(bytes, 8) : _mm_and_si128(bytes, low);
    const __m128i u32 = _mm_and_si128(uv, _mm_set1_epi32(0xFFFF));
    const __m128i v32 = _mm_srli_epi32(uv, 16);
    const __m128i mid = _mm_set1_epi16(128);
    const __m128i u = _mm_sub_epi16(_mm_or_si128(u32, _mm_slli_epi32(u32, 16)), mid);
    const __m128i v = _mm_sub_epi16(_mm_or_si128(v32, _mm_slli_epi32(v32, 16)), mid);
    const __m128i y =
        _mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(luma, _mm_set1_epi16(16)), _mm_set1_epi16(74)),
                      _mm_set1_epi16(32));
    const __m128i r = _mm_srai_epi16(_mm_adds_epi16(y, _mm_mullo_epi16(v, _mm_set1_epi16(102))), 6);
    const __m128i g =
        _mm_srai_epi16(_mm_adds_epi16(y, _mm_add_epi16(_mm_mullo_epi16(u, _mm_set1_epi16(-25)),
                                                       _mm_mullo_epi16(v, _mm_set1_epi16(-52)))),
                       6);
    const __m128i b = _mm_srai_epi16(_mm_adds_epi16(y, _mm_mullo_epi16(u, _mm_set1_epi16(129))), 6);
    const __m128i b8 = _mm_packus_epi16(b, b);
    const __m128i g8 = _mm_packus_epi16(g, g);
    const __m128i r8 = _mm_packus_epi16(r, r);
    const __m128i bg = _mm_unpacklo_epi8(b8, g8);
    const __m128i rx = _mm_unpacklo_epi8(r8, _mm_set1_epi8(-1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(bg, rx));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(bg, rx));
}

// Packed 8-bit YUV rows made of groups: Layout::kPixels pixels in Layout::kBytes bytes, one U and
// one V per group at Layout::kU and Layout::kV, the luma samples at Layout::kY[].
template <class Layout>
struct PackedYuv {
    using Value = std::uint8_t;
    static constexpr bool kColour = true;
    const std::uint8_t* src;
    bool Valid() const { return src != nullptr; }
    unsigned Bits() const { return 8; }
    template <unsigned kStride>
    void Write(std::uint32_t y, std::size_t w, Value* out) const {
        const std::size_t rowBytes = PackedRowBytes(w, Layout::kBytes * 8 / Layout::kPixels);
        const std::uint8_t* row = src + rowBytes * y;
        std::size_t done = 0;
        if constexpr (kStride == 4 && Layout::kPixels == 2) {
            for (; done + 8 <= w; done += 8) {
                Yuv422ToBgrx8<Layout::kY[0] == 0>(row + 2 * done, out + 4 * done);
            }
        }
        DecodeGroups<Layout::kPixels, Layout::kBytes>(
            row + done * Layout::kBytes / Layout::kPixels,
            rowBytes - done * Layout::kBytes / Layout::kPixels, w - done,
            [out = out + kStride * done](const std::uint8_t* g, std::size_t x, unsigned n) {
                const Chroma<8> chroma(g[Layout::kU], g[Layout::kV]);
                for (unsigned k = 0; k < n; ++k)
                    PutYuv<8, kStride>(out, x + k, g[Layout::kY[k]], chroma);
            });
    }
};

// YUV 4:2:2 as Y0 U Y1 V.
struct Yuyv {
    static constexpr unsigned kPixels = 2, kBytes = 4, kU = 1, kV = 3;
    static constexpr unsigned kY[] = {0, 2};
};
// YUV 4:2:2 as U Y0 V Y1.
struct Uyvy {
    static constexpr unsigned kPixels = 2, kBytes = 4, kU = 0, kV = 2;
    static constexpr unsigned kY[] = {1, 3};
};
// YUV 4:1:1 as U Y0 Y1 V Y2 Y3 (the IIDC camera layout).
struct Uyyvyy {
    static constexpr unsigned kPixels = 4, kBytes = 6, kU = 0, kV = 3;
    static constexpr unsigned kY[] = {1, 2, 4, 5};
};
// YUV 4:4:4 as U Y V (the IIDC camera layout).
struct Uyv {
    static constexpr unsigned kPixels = 1, kBytes = 3, kU = 0, kV = 2;
    static constexpr unsigned kY[] = {1};
};

using Yuv422 = PackedYuv<Yuyv>;
using Uvy422 = PackedYuv<Uyvy>;
using Uvy411 = PackedYuv<Uyyvyy>;
using Uvy444 = PackedYuv<Uyv>;

// YUV 4:2:0 in three planes: Y of w x h, U and V of w/2 x h/2 (even sizes).
struct Yuv420Planar {
    using Value = std::uint8_t;
    static constexpr bool kColour = true;
    const std::uint8_t* luma;
    const std::uint8_t* u;
    const std::uint8_t* v;
    bool Valid() const { return luma && u && v; }
    unsigned Bits() const { return 8; }
    template <unsigned kStride>
    void Write(std::uint32_t y, std::size_t w, Value* out) const {
        const std::size_t chromaWidth = w / 2;
        const std::uint8_t* yRow = luma + w * y;
        const std::uint8_t* uRow = u + chromaWidth * (y / 2);
        const std::uint8_t* vRow = v + chromaWidth * (y / 2);
        for (std::size_t i = 0; i < w; ++i) {
            PutYuv<8, kStride>(out, i, yRow[i], Chroma<8>(uRow[i / 2], vRow[i / 2]));
        }
    }
};

// GenICam YCbCr422_10p: 10-bit samples Y0 U Y1 V in an LSB-first bit stream, two pixels in five
// bytes; gives 10-bit BGR.
struct Yuv422Packed10 {
    using Value = std::uint16_t;
    static constexpr bool kColour = true;
    const std::uint8_t* src;
    bool Valid() const { return src != nullptr; }
    unsigned Bits() const { return 10; }
    template <unsigned kStride>
    void Write(std::uint32_t y, std::size_t w, Value* out) const {
        const std::size_t rowBytes = PackedRowBytes(w, 20);
        DecodeGroups<2, 5>(
            src + rowBytes * y, rowBytes, w,
            [out](const std::uint8_t* g, std::size_t x, unsigned n) {
                const Chroma<10> chroma(static_cast<int>(ReadBits(g, 10, 10)),
                                        static_cast<int>(ReadBits(g, 30, 10)));
                PutYuv<10, kStride>(out, x, static_cast<int>(ReadBits(g, 0, 10)), chroma);
                if (n == 2) {
                    PutYuv<10, kStride>(out, x + 1, static_cast<int>(ReadBits(g, 20, 10)), chroma);
                }
            });
    }
};

}  // namespace pixmorph::detail
