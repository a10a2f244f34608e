// The row kernels of the overlay merge. Each takes one image row, the matching surface row (B,
// G, R a pixel) and the columns x0 .. x1 - 1, and applies every surface pixel that is not the
// key colour to the image pixel: out = (s w + d (256 - w) + 128) / 256 for a weight w of
// 1..256 (256 replaces). Surface colours are first brought to the image's layout (grey, YUV,
// the significant bits of deeper samples). Pixels that share bytes (YUV groups, packed mono)
// are read from and written back to the row in whole groups, never past its end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pixmorph/detail/ColourSources.h"
#include "pixmorph/detail/OverlayColour.h"
#include "pixmorph/detail/PackedBits.h"

namespace pixmorph::detail {

struct KeyColour {
    std::uint8_t blue, green, red;
};

inline std::uint32_t Blend(std::uint32_t surface, std::uint32_t image, std::uint32_t weight) {
    return (surface * weight + image * (256 - weight) + 128) >> 8;
}

// All three compared without branches, which keeps the loops below vectorisable.
inline bool IsKey(const std::uint8_t* s, const KeyColour& key) {
    return (s[0] == key.blue) & (s[1] == key.green) & (s[2] == key.red);
}

// The layouts of one byte a sample, whose loops are compiled for the processor at hand
// (OverlayMerge.cpp): B, G, R; R, G, B; B, G, R, x (x left as it is); grey; three planes.
void MergeBgr24Row(std::uint8_t* row, const std::uint8_t* surface, std::size_t x0, std::size_t x1,
                   KeyColour key, std::uint32_t weight);
void MergeRgb24Row(std::uint8_t* row, const std::uint8_t* surface, std::size_t x0, std::size_t x1,
                   KeyColour key, std::uint32_t weight);
void MergeBgrxRow(std::uint8_t* row, const std::uint8_t* surface, std::size_t x0, std::size_t x1,
                  KeyColour key, std::uint32_t weight);
void MergeGreyRow(std::uint8_t* row, const std::uint8_t* surface, std::size_t x0, std::size_t x1,
                  KeyColour key, std::uint32_t weight);
void MergePlanarRow(std::uint8_t* blue, std::uint8_t* green, std::uint8_t* red,
                    const std::uint8_t* surface, std::size_t x0, std::size_t x1, KeyColour key,
                    std::uint32_t weight);

inline std::uint16_t LoadSample16(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void StoreSample16(std::uint8_t* p, std::uint32_t v) {
    const auto sample = static_cast<std::uint16_t>(v);
    std::memcpy(p, &sample, 2);
}

// Little-endian 16-bit samples with `bits` significant bits at the bottom: kSamples a pixel
// (1 grey, 3 colour) in B, G, R order or, with kRgb, R, G, B.
template <unsigned kSamples, bool kRgb>
void MergeWideSamples(std::uint8_t* row, const std::uint8_t* surface, std::size_t x0,
                      std::size_t x1, unsigned bits, KeyColour key, std::uint32_t weight) {
    for (std::size_t x = x0; x < x1; ++x) {
        const std::uint8_t* s = surface + 3 * x;
        if (IsKey(s, key)) continue;
        std::uint8_t* d = row + 2 * kSamples * x;
        if constexpr (kSamples == 1) {
            const std::uint32_t grey = ScaleToBits(GreyOf(s[0], s[1], s[2]), bits);
            StoreSample16(d, Blend(grey, LoadSample16(d), weight));
        } else {
            for (unsigned c = 0; c < 3; ++c) {
                std::uint8_t* sample = d + 2 * (kRgb ? 2 - c : c);
                StoreSample16(sample, Blend(ScaleToBits(s[c], bits), LoadSample16(sample), weight));
            }
        }
    }
}

// Grey values of `depth` bits a pixel in an LSB-first bit stream, `bits` significant.
inline void MergeBitPacked(std::uint8_t* row, const std::uint8_t* surface, std::size_t x0,
                           std::size_t x1, unsigned depth, unsigned bits, KeyColour key,
                           std::uint32_t weight) {
    for (std::size_t x = x0; x < x1; ++x) {
        const std::uint8_t* s = surface + 3 * x;
        if (IsKey(s, key)) continue;
        const std::uint32_t grey = ScaleToBits(GreyOf(s[0], s[1], s[2]), bits);
        WriteBits(row, x * depth, depth, Blend(grey, ReadBits(row, x * depth, depth), weight));
    }
}

// Calls merge(group, first, end) for every group of kPixels pixels in kBytes bytes that the
// columns x0 .. x1 - 1 touch, with the group's pixels first .. end - 1 (of 0 .. kPixels - 1)
// to merge. A group that the row holds only in part is handed over as a zero-filled copy of
// which only the row's bytes are stored back.
template <unsigned kPixels, unsigned kBytes, class Merge>
void ForEachGroup(std::uint8_t* row, std::size_t rowBytes, std::size_t x0, std::size_t x1,
                  const Merge& merge) {
    for (std::size_t g = x0 / kPixels; g * kPixels < x1; ++g) {
        const std::size_t offset = g * kBytes;
        if (offset >= rowBytes) return;
        const unsigned first = static_cast<unsigned>(std::max(x0, g * kPixels) - g * kPixels);
        const unsigned end = static_cast<unsigned>(std::min(x1, (g + 1) * kPixels) - g * kPixels);
        const std::size_t held = std::min<std::size_t>(kBytes, rowBytes - offset);
        if (held == kBytes) {
            merge(row + offset, g, first, end);
            continue;
        }
        std::uint8_t group[kBytes] = {};
        std::memcpy(group, row + offset, held);
        merge(group, g, first, end);
        std::memcpy(row + offset, group, held);
    }
}

// Packed YUV groups (the layouts of YuvSources.h): each merged pixel's Y, and the group's U
// and V moved toward the mean chroma of its merged pixels by the weight times their share of
// the group.
template <class Layout>
void MergeYuvGroups(std::uint8_t* row, std::size_t rowBytes, const std::uint8_t* surface,
                    std::size_t x0, std::size_t x1, KeyColour key, std::uint32_t weight) {
    ForEachGroup<Layout::kPixels, Layout::kBytes>(
        row, rowBytes, x0, x1,
        [&](std::uint8_t* g, std::size_t index, unsigned first, unsigned end) {
            std::uint32_t u = 0, v = 0, merged = 0;
            for (unsigned k = first; k < end; ++k) {
                const std::uint8_t* s = surface + 3 * (index * Layout::kPixels + k);
                if (IsKey(s, key)) continue;
                const Yuv yuv = YuvOf(s[0], s[1], s[2]);
                std::uint8_t& luma = g[Layout::kY[k]];
                luma = static_cast<std::uint8_t>(Blend(yuv.y, luma, weight));
                u += yuv.u;
                v += yuv.v;
                ++merged;
            }
            if (merged == 0) return;
            const std::uint32_t share = weight * merged / Layout::kPixels;
            g[Layout::kU] =
                static_cast<std::uint8_t>(Blend((u + merged / 2) / merged, g[Layout::kU], share));
            g[Layout::kV] =
                static_cast<std::uint8_t>(Blend((v + merged / 2) / merged, g[Layout::kV], share));
        });
}

// Two 12-bit grey pixels in three bytes (Pixel12Packed8448 or Pixel12Packed8844).
template <class Layout>
void MergeTwelveBitPairs(std::uint8_t* row, std::size_t rowBytes, const std::uint8_t* surface,
                         std::size_t x0, std::size_t x1, KeyColour key, std::uint32_t weight) {
    ForEachGroup<2, 3>(row, rowBytes, x0, x1,
                       [&](std::uint8_t* g, std::size_t index, unsigned first, unsigned end) {
                           for (unsigned k = first; k < end; ++k) {
                               const std::uint8_t* s = surface + 3 * (2 * index + k);
                               if (IsKey(s, key)) continue;
                               const std::uint32_t grey = ScaleToBits(GreyOf(s[0], s[1], s[2]), 12);
                               if (k == 0) {
                                   Layout::SetFirst(g, Blend(grey, Layout::First(g), weight));
                               } else {
                                   Layout::SetSecond(g, Blend(grey, Layout::Second(g), weight));
                               }
                           }
                       });
}

// 16-bit little-endian BGR pixels, blue in the low bits: 5-5-5 (top bit kept) or 5-6-5.
template <unsigned kGreenBits>
void MergeBgr16Bit(std::uint8_t* row, const std::uint8_t* surface, std::size_t x0, std::size_t x1,
                   KeyColour key, std::uint32_t weight) {
    using Source = Bgr16Bit<kGreenBits>;
    constexpr unsigned kGreenMask = (1u << kGreenBits) - 1;
    constexpr unsigned kRedShift = 5 + kGreenBits;
    for (std::size_t x = x0; x < x1; ++x) {
        const std::uint8_t* s = surface + 3 * x;
        if (IsKey(s, key)) continue;
        const unsigned word = LoadSample16(row + 2 * x);
        const unsigned b = Blend(s[0], Source::Expand5(word & 0x1F), weight) >> 3;
        const unsigned g =
            Blend(s[1], Source::ExpandGreen(word >> 5 & kGreenMask), weight) >> (8 - kGreenBits);
        const unsigned r = Blend(s[2], Source::Expand5(word >> kRedShift & 0x1F), weight) >> 3;
        const unsigned top = kGreenBits == 5 ? word & 0x8000 : 0;
        StoreSample16(row + 2 * x, top | r << kRedShift | g << 5 | b);
    }
}

}  // namespace pixmorph::detail
