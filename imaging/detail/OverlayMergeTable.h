// Which of the imaging library's merges lays an overlay's surface over an image, by the
// image's format and depths, and whether the image's buffer holds a whole frame of that
// layout (so that a merge never writes past it, whatever the ImageInfo claims).
#pragma once

#include <cstdint>

#include "pixmorph/IppImageOverlay.h"
#include "seqlib/Image.h"

namespace imaging::detail {

enum class MergeKind {
    kNone,  // the format has no merge: nothing is merged
    kMono8,
    kMono16,
    kMonoPixelPacked,
    kMonoPixelPacked8448,
    kMonoPixelPacked8844,
    kBgr24,
    kBgr48,
    kPlanar24,
    kRgb24,
    kRgb48,
    kBgrx,
    kYuv422,
    kUvy422,
    kUvy411,
    kUvy444,
    kBgr555,
    kBgr565,
};

struct MergeLayout {
    MergeKind kind;
    std::uint32_t bitsPerPixel;  // of all planes together
};

MergeLayout MergeLayoutOf(const ImageInfo& info);

// Whether the image's buffer (and planes, for the planar layout) holds every pixel of the
// layout. For formats without a merge, a frame of the ImageInfo's bit depth.
bool HoldsFrame(const CQuorinImage& image, const MergeLayout& layout);

// Merges the rectangle of `surface` onto the image with the layout's operation; nothing for
// MergeKind::kNone.
void MergeRect(CIppImageOverlay& merger, const MergeLayout& layout, CQuorinImage& image,
               const std::uint8_t* surface, const platform::RECT& rect, platform::COLORREF key,
               int opacity);

}  // namespace imaging::detail
