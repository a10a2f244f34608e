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

// Row kernels, compiled for the processor at hand (PlanarYuvRows.cpp). Coefficients in 1/256:
// Y = 16 + (66 R + 129 G + 25 B) / 256, U = 128 + (-38 R - 74 G + 112 B) / 256, V = 128 + (112 R
// - 94 G - 18 B) / 256, the chroma taken from the sums of two neighbouring pixels.
void Bgr24RowToYuv(const std::uint8_t* px, std::size_t w, std::uint8_t* luma, std::uint8_t* u,
                   std::uint8_t* v);
void Rgb24RowToYuv(const std::uint8_t* px, std::size_t w, std::uint8_t* luma, std::uint8_t* u,
                   std::uint8_t* v);
void BgrxRowToYuv(const std::uint8_t* px, std::size_t w, std::uint8_t* luma, std::uint8_t* u,
                  std::uint8_t* v);
// Packed 4:2:2 (Y0 U Y1 V, or U Y0 V Y1 with `chromaFirst`) split into its planes.
void Yuv422RowToPlanes(const std::uint8_t* row, std::size_t w, bool chromaFirst, std::uint8_t* luma,
                       std::uint8_t* u, std::uint8_t* v);
// out[i] = the rounded mean of a[i] and b[i].
void AverageRows(const std::uint8_t* a, const std::uint8_t* b, std::size_t n, std::uint8_t* out);

template <unsigned kStride, bool kRgb>
inline void RgbRowToYuv(const std::uint8_t* px, std::size_t w, std::uint8_t* luma, std::uint8_t* u,
                        std::uint8_t* v) {
    if constexpr (kStride == 4) {
        BgrxRowToYuv(px, w, luma, u, v);
    } else if constexpr (kRgb) {
        Rgb24RowToYuv(px, w, luma, u, v);
    } else {
        Bgr24RowToYuv(px, w, luma, u, v);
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
        if constexpr (Layout::kPixels == 2) {
            Yuv422RowToPlanes(row, w, Layout::kU == 0, luma, u, v);
            return;
        }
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
