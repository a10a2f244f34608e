// Conversions to planar YUV (ITU-R BT.601, studio range: the inverse of YuvSources.h). Every
// source layout turns one of its rows into a Y row and a row of 4:2:2 chroma (one U and one V
// for each pair of pixels); the one loop below writes those rows into the Y, U and V planes, and
// for 4:2:0 averages the chroma of each pair of rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixmorph/detail/ColourSources.h"
#include "pixmorph/detail/Convert.h"
#include "pixmorph/detail/YuvSources.h"

namespace pixmorph::detail {

// Coefficients in 1/256: Y = 16 + (66 R + 129 G + 25 B) / 256, U = 128 + (-38 R - 74 G + 112 B)
// / 256, V = 128 + (112 R - 94 G - 18 B) / 256; the chroma is taken from the sums of two pixels.
inline std::uint8_t LumaOf(int b, int g, int r) {
    return static_cast<std::uint8_t>(16 + ((66 * r + 129 * g + 25 * b + 128) >> 8));
}
inline std::uint8_t PairUOf(int b, int g, int r) {
    return static_cast<std::uint8_t>(128 + ((-38 * r - 74 * g + 112 * b + 256) >> 9));
}
inline std::uint8_t PairVOf(int b, int g, int r) {
    return static_cast<std::uint8_t>(128 + ((112 * r - 94 * g - 18 * b + 256) >> 9));
}

// A row of 8-bit pixels of kStride bytes, blue first (red first with kRgb).
template <unsigned kStride, bool kRgb>
inline void RgbRowToYuv(const std::uint8_t* px, std::size_t w, std::uint8_t* luma, std::uint8_t* u,
                        std::uint8_t* v) {
    constexpr unsigned kB = kRgb ? 2 : 0, kR = kRgb ? 0 : 2;
    for (std::size_t i = 0; i < w; ++i) {
        const std::uint8_t* p = px + kStride * i;
        luma[i] = LumaOf(p[kB], p[1], p[kR]);
    }
    for (std::size_t i = 0; i < w / 2; ++i) {
        const std::uint8_t* p = px + 2 * kStride * i;
        const int b = p[kB] + p[kStride + kB];
        const int g = p[1] + p[kStride + 1];
        const int r = p[kR] + p[kStride + kR];
        u[i] = PairUOf(b, g, r);
        v[i] = PairVOf(b, g, r);
    }
}

// Packed 8-bit BGR24, RGB24 and BGRx rows, read in place.
template <unsigned kStride, bool kRgb>
struct RgbRows {
    static constexpr unsigned kGroup = 1;
    static constexpr std::size_t kScratchPerPixel = 0;
    const std::uint8_t* src;
    bool Valid() const { return src != nullptr; }
    void Row(std::uint32_t y, std::size_t w, std::uint8_t*, std::uint8_t* luma, std::uint8_t* u,
             std::uint8_t* v) const {
        RgbRowToYuv<kStride, kRgb>(src + kStride * w * y, w, luma, u, v);
    }
};

// Any colour source of ColourSources.h with 8-bit samples, unpacked to BGR24 first.
template <class Source>
struct UnpackedRows {
    static constexpr unsigned kGroup = 1;
    static constexpr std::size_t kScratchPerPixel = 3;
    Source source;
    bool Valid() const { return source.Valid(); }
    void Row(std::uint32_t y, std::size_t w, std::uint8_t* bgr, std::uint8_t* luma, std::uint8_t* u,
             std::uint8_t* v) const {
        source.template Write<3>(y, w, bgr);
        RgbRowToYuv<3, false>(bgr, w, luma, u, v);
    }
};

// Packed YUV of a YuvSources.h layout: luma copied, the chroma of each pixel pair taken from
// (or, for 4:4:4, averaged over) the groups that hold the pair.
template <class Layout>
struct PackedYuvRows {
    static constexpr unsigned kGroup = Layout::kPixels;
    static constexpr std::size_t kScratchPerPixel = 0;
    const std::uint8_t* src;
    bool Valid() const { return src != nullptr; }
    void Row(std::uint32_t y, std::size_t w, std::uint8_t*, std::uint8_t* luma, std::uint8_t* u,
             std::uint8_t* v) const {
        const std::size_t groups = w / Layout::kPixels;
        const std::uint8_t* row = src + groups * Layout::kBytes * y;
        for (std::size_t g = 0; g < groups; ++g) {
            const std::uint8_t* p = row + Layout::kBytes * g;
            for (unsigned k = 0; k < Layout::kPixels; ++k)
                luma[Layout::kPixels * g + k] = p[Layout::kY[k]];
        }
        const auto chromaOf = [row](std::size_t x, unsigned at) {
            return row[Layout::kBytes * (x / Layout::kPixels) + at];
        };
        for (std::size_t i = 0; i < w / 2; ++i) {
            u[i] = static_cast<std::uint8_t>(
                (chromaOf(2 * i, Layout::kU) + chromaOf(2 * i + 1, Layout::kU) + 1) >> 1);
            v[i] = static_cast<std::uint8_t>(
                (chromaOf(2 * i, Layout::kV) + chromaOf(2 * i + 1, Layout::kV) + 1) >> 1);
        }
    }
};

enum class ChromaRows { k420, k422 };

// Writes the planes: Y of w x h, U and V of w/2 x h (4:2:2) or w/2 x h/2 (4:2:0). False,
// writing nothing, for a null plane, an odd width (or height for 4:2:0) or a width that is not a
// whole number of the source's pixel groups.
template <ChromaRows kChroma, class Rows>
bool ToPlanarYuv(std::uint32_t width, std::uint32_t height, const Rows& rows, std::uint8_t* y,
                 std::uint8_t* u, std::uint8_t* v, bool flip) {
    constexpr bool k420 = kChroma == ChromaRows::k420;
    if (!rows.Valid() || y == nullptr || u == nullptr || v == nullptr || width % 2 != 0 ||
        width % Rows::kGroup != 0 || (k420 && height % 2 != 0))
        return false;
    const std::size_t w = width;
    const std::size_t cw = w / 2;
    ScratchRow scratch;
    std::uint8_t* const buffer = scratch.Get<std::uint8_t>(Rows::kScratchPerPixel * w + 4 * cw);
    if (buffer == nullptr) return false;
    std::uint8_t* const unpacked = buffer + 4 * cw;
    for (std::uint32_t row = 0; row < height; ++row) {
        const std::size_t out = flip ? height - 1 - row : row;
        if constexpr (!k420) {
            rows.Row(row, w, unpacked, y + w * out, u + cw * out, v + cw * out);
        } else {
            // Even rows keep their chroma in the first two scratch rows, odd rows in the next.
            std::uint8_t* const pair = buffer + (row % 2) * 2 * cw;
            rows.Row(row, w, unpacked, y + w * out, pair, pair + cw);
            if (row % 2 == 1) {
                const std::size_t chromaRow = out / 2;
                for (std::size_t i = 0; i < cw; ++i) {
                    u[cw * chromaRow + i] =
                        static_cast<std::uint8_t>((buffer[i] + buffer[2 * cw + i] + 1) >> 1);
                    v[cw * chromaRow + i] =
                        static_cast<std::uint8_t>((buffer[cw + i] + buffer[3 * cw + i] + 1) >> 1);
                }
            }
        }
    }
    return true;
}

using Bgr24Rows = RgbRows<3, false>;
using Rgb24Rows = RgbRows<3, true>;
using Bgrx32Rows = RgbRows<4, false>;
using Bgr555Rows = UnpackedRows<Bgr555>;
using Bgr565Rows = UnpackedRows<Bgr565>;
using PlanarBgrRows = UnpackedRows<Planar<std::uint8_t>>;
using Yuv422Rows = PackedYuvRows<Yuyv>;
using Uvy422Rows = PackedYuvRows<Uyvy>;
using Uvy411Rows = PackedYuvRows<Uyyvyy>;
using Uvy444Rows = PackedYuvRows<Uyv>;

}  // namespace pixmorph::detail
