/*
 * Merges a bottom-up 24-bit surface into an image, row by row, for many pixel layouts. A public
 * method checks its image pointers and bit counts, directly or through a helper template, and
 * gives Merge the distance between image rows together with a lambda for one row. Merge clamps the
 * rectangle and opacity, then calls the lambda with a byte offset into the image, the matching
 * surface row and the shared MergeArea. The lambda adds the offset to its image pointer and calls
 * the row function of the layout. No state is kept between calls, and the image is changed in
 * place.
 */
#include "pixmorph/IppImageOverlay.h"

#include <algorithm>
#include <cstddef>

#include "pixmorph/detail/MonoSources.h"
#include "pixmorph/detail/OverlayMerge.h"
#include "pixmorph/detail/YuvSources.h"

using namespace pixmorph::detail;

namespace {

// The rows and columns of a merge and what applies to all of them.
struct MergeArea {
    // Columns run from x0 up to but not including x1. Merge builds this only after its early
    // returns, so row functions can rely on x0 < x1 <= width and on a weight from 1 to 256.
    std::size_t x0, x1;
    KeyColour key;
    std::uint32_t weight;
};

// Runs `mergeRow(imageRow, surfaceRow, area)` for every image row of the clamped rectangle,
// `rowBytes` apart in the image (rows of every plane, for the planar layout), each with its
// surface row (bottom-up, padded to 4 bytes). False for a null surface or a zero size.
template <class MergeRow>
bool Merge(const std::uint8_t* surface, std::uint32_t width, std::uint32_t height,
           const platform::RECT& rect, platform::COLORREF key, int opacity, std::size_t rowBytes,
           const MergeRow& mergeRow) {
    // The image pointer is not tested here because Merge never sees it; each caller tests it
    // before calling.
    if (surface == nullptr || width == 0 || height == 0) return false;
    // The edges are clamped in signed 64 bits because they can be negative while width and height
    // are unsigned 32-bit values that may not fit in an int. For a width of 640, edges of -5 and
    // 700 become 0 and 640.
    const std::int64_t left = std::clamp<std::int64_t>(rect.left, 0, width);
    const std::int64_t right = std::clamp<std::int64_t>(rect.right, 0, width);
    const std::int64_t top = std::clamp<std::int64_t>(rect.top, 0, height);
    const std::int64_t bottom = std::clamp<std::int64_t>(rect.bottom, 0, height);
    const int percent = std::clamp(opacity, 0, 100);
    // Adding 50 before dividing by 100 rounds to the nearest step of 1/256. Opacity 50 gives 12850
    // / 100 = 128, opacity 1 gives 306 / 100 = 3, and opacity 100 gives exactly 256, which is full
    // replacement.
    const std::uint32_t weight = static_cast<std::uint32_t>((percent * 256 + 50) / 100);
    // Having nothing to draw counts as success. This covers zero opacity, a rectangle wholly
    // outside the image and one whose edges are reversed.
    if (weight == 0 || left >= right || top >= bottom) return true;
    // The key is split into blue, green, red, the byte order of a surface pixel.
    const MergeArea area{
        static_cast<std::size_t>(left), static_cast<std::size_t>(right),
        KeyColour{platform::BlueOf(key), platform::GreenOf(key), platform::RedOf(key)}, weight};
    // Rounds the surface row up to a multiple of 4 bytes: 5 pixels take 15 bytes, and (15 + 3) / 4
    // * 4 = 16. The width is widened first so that the product is formed in size_t.
    const std::size_t stride = (std::size_t{width} * 3 + 3) / 4 * 4;
    for (std::int64_t y = top; y < bottom; ++y) {
        const std::size_t row = static_cast<std::size_t>(y);
        // Image rows run top-down and surface rows bottom-up, so with a height of 480 image row 0
        // takes surface row 479. The subtraction cannot wrap, as row is always below height.
        mergeRow(row * rowBytes, surface + stride * (height - 1 - row), area);
    }
    return true;
}

}  // namespace

// The tests stand before Merge in the && chain, so a null image or a bad bit count returns false
// before any row is touched. The offset `at` counts bytes, which is why the row distance is two
// bytes times the width.
bool CIppImageOverlay::WriteOnMono16(Image image, Surface surface, u32 width, u32 height,
                                     u32 realBits, RECT rect, COLORREF key, int opacity) {
    return image != nullptr && ValidBits(realBits) &&
           Merge(surface, width, height, rect, key, opacity, std::size_t{2} * width,
                 [=](std::size_t at, Surface s, const MergeArea& a) {
                     MergeWideSamples<1, false>(image + at, s, a.x0, a.x1, realBits, a.key,
                                                a.weight);
                 });
}

// The container depth is validated first because it then serves as the upper limit for realBits:
// with a depth of 12, 10 significant bits pass and 14 do not. Row distance depends on bitDepth
// alone, and rows start on whole bytes, so 5 pixels of 12 bits occupy 60 bits, or 8 bytes.
bool CIppImageOverlay::WriteOnMonoPixelPacked(Image image, Surface surface, u32 width, u32 height,
                                              u32 bitDepth, u32 realBits, RECT rect, COLORREF key,
                                              int opacity) {
    return image != nullptr && ValidBits(bitDepth) && ValidBits(realBits, bitDepth) &&
           Merge(surface, width, height, rect, key, opacity, PackedRowBytes(width, bitDepth),
                 [=](std::size_t at, Surface s, const MergeArea& a) {
                     MergeBitPacked(image + at, s, a.x0, a.x1, bitDepth, realBits, a.key, a.weight);
                 });
}

namespace {

// The row size is handed to the row function as well as to Merge, because an odd width cuts the
// last pair short. Five pixels occupy 8 bytes, not the 9 that three whole pairs would take.
template <class Layout>
bool MergeTwelveBit(std::uint8_t* image, const std::uint8_t* surface, std::uint32_t width,
                    std::uint32_t height, const platform::RECT& rect, platform::COLORREF key,
                    int opacity) {
    const std::size_t rowBytes = PackedRowBytes(width, 12);
    return image != nullptr &&
           Merge(surface, width, height, rect, key, opacity, rowBytes,
                 [=](std::size_t at, const std::uint8_t* s, const MergeArea& a) {
                     MergeTwelveBitPairs<Layout>(image + at, rowBytes, s, a.x0, a.x1, a.key,
                                                 a.weight);
                 });
}

using ByteRowMerge = void (*)(std::uint8_t*, const std::uint8_t*, std::size_t, std::size_t,
                              KeyColour, std::uint32_t);

// The row function is a template argument, so it must match ByteRowMerge exactly. kBytesPerPixel
// only sets the distance between rows and has to agree with the pixel size that function writes;
// otherwise each further row would land at a wrong offset.
template <ByteRowMerge kMergeRow, std::size_t kBytesPerPixel>
bool MergeColour(std::uint8_t* image, const std::uint8_t* surface, std::uint32_t width,
                 std::uint32_t height, const platform::RECT& rect, platform::COLORREF key,
                 int opacity) {
    return image != nullptr &&
           Merge(surface, width, height, rect, key, opacity, kBytesPerPixel * width,
                 [=](std::size_t at, const std::uint8_t* s, const MergeArea& a) {
                     kMergeRow(image + at, s, a.x0, a.x1, a.key, a.weight);
                 });
}

// Six bytes a pixel are three 16-bit samples. kRgb is passed on as the sample order, the only
// difference between the BGR48 and RGB48 methods.
template <bool kRgb>
bool MergeColour48(std::uint8_t* image, const std::uint8_t* surface, std::uint32_t width,
                   std::uint32_t height, std::uint32_t realBits, const platform::RECT& rect,
                   platform::COLORREF key, int opacity) {
    return image != nullptr && ValidBits(realBits) &&
           Merge(surface, width, height, rect, key, opacity, std::size_t{6} * width,
                 [=](std::size_t at, const std::uint8_t* s, const MergeArea& a) {
                     MergeWideSamples<3, kRgb>(image + at, s, a.x0, a.x1, realBits, a.key,
                                               a.weight);
                 });
}

// Bits per pixel come from the layout's group: 6 bytes for 4 pixels give 48 / 4 = 12. Multiplying
// by 8 before dividing matters, as 6 / 4 alone would truncate to 1. A width need not fill whole
// groups: 6 pixels of that layout take 9 bytes, one and a half groups, so the row size also goes
// to the row function.
template <class Layout>
bool MergeYuv(std::uint8_t* image, const std::uint8_t* surface, std::uint32_t width,
              std::uint32_t height, const platform::RECT& rect, platform::COLORREF key,
              int opacity) {
    const std::size_t rowBytes = PackedRowBytes(width, Layout::kBytes * 8 / Layout::kPixels);
    return image != nullptr &&
           Merge(surface, width, height, rect, key, opacity, rowBytes,
                 [=](std::size_t at, const std::uint8_t* s, const MergeArea& a) {
                     MergeYuvGroups<Layout>(image + at, rowBytes, s, a.x0, a.x1, a.key, a.weight);
                 });
}

// Both 16-bit layouts share a row distance of two bytes a pixel; only the green width differs, 5
// bits for 555 and 6 for 565.
template <unsigned kGreenBits>
bool MergeBgr16(std::uint8_t* image, const std::uint8_t* surface, std::uint32_t width,
                std::uint32_t height, const platform::RECT& rect, platform::COLORREF key,
                int opacity) {
    return image != nullptr &&
           Merge(surface, width, height, rect, key, opacity, std::size_t{2} * width,
                 [=](std::size_t at, const std::uint8_t* s, const MergeArea& a) {
                     MergeBgr16Bit<kGreenBits>(image + at, s, a.x0, a.x1, a.key, a.weight);
                 });
}

}  // namespace

bool CIppImageOverlay::WriteOnMono8(Image image, Surface surface, u32 width, u32 height, RECT rect,
                                    COLORREF key, int opacity) {
    return MergeColour<MergeGreyRow, 1>(image, surface, width, height, rect, key, opacity);
}

bool CIppImageOverlay::WriteOnMonoPixelPacked8448(Image image, Surface surface, u32 width,
                                                  u32 height, RECT rect, COLORREF key,
                                                  int opacity) {
    return MergeTwelveBit<Pixel12Packed8448>(image, surface, width, height, rect, key, opacity);
}

bool CIppImageOverlay::WriteOnMonoPixelPacked8844(Image image, Surface surface, u32 width,
                                                  u32 height, RECT rect, COLORREF key,
                                                  int opacity) {
    return MergeTwelveBit<Pixel12Packed8844>(image, surface, width, height, rect, key, opacity);
}

bool CIppImageOverlay::WriteOnBGR24(Image image, Surface surface, u32 width, u32 height, RECT rect,
                                    COLORREF key, int opacity) {
    return MergeColour<MergeBgr24Row, 3>(image, surface, width, height, rect, key, opacity);
}

bool CIppImageOverlay::WriteOnBGR48(Image image, Surface surface, u32 width, u32 height,
                                    u32 realBits, RECT rect, COLORREF key, int opacity) {
    return MergeColour48<false>(image, surface, width, height, realBits, rect, key, opacity);
}

// One offset serves all three planes because each stores one byte a pixel, which also makes the
// row distance equal to the width. All three pointers must be non-null before any plane is
// written.
bool CIppImageOverlay::WriteOnPlanar24(Image blue, Image green, Image red, Surface surface,
                                       u32 width, u32 height, RECT rect, COLORREF key,
                                       int opacity) {
    return blue != nullptr && green != nullptr && red != nullptr &&
           Merge(surface, width, height, rect, key, opacity, width,
                 [=](std::size_t at, Surface s, const MergeArea& a) {
                     MergePlanarRow(blue + at, green + at, red + at, s, a.x0, a.x1, a.key,
                                    a.weight);
                 });
}

bool CIppImageOverlay::WriteOnRGB24(Image image, Surface surface, u32 width, u32 height, RECT rect,
                                    COLORREF key, int opacity) {
    return MergeColour<MergeRgb24Row, 3>(image, surface, width, height, rect, key, opacity);
}

bool CIppImageOverlay::WriteOnRGB48(Image image, Surface surface, u32 width, u32 height,
                                    u32 realBits, RECT rect, COLORREF key, int opacity) {
    return MergeColour48<true>(image, surface, width, height, realBits, rect, key, opacity);
}

// The pixel is 4 bytes wide in the image but still 3 in the surface, so image and surface columns
// advance at different rates.
bool CIppImageOverlay::WriteOnBGRx(Image image, Surface surface, u32 width, u32 height, RECT rect,
                                   COLORREF key, int opacity) {
    return MergeColour<MergeBgrxRow, 4>(image, surface, width, height, rect, key, opacity);
}

bool CIppImageOverlay::WriteOnYUV422(Image image, Surface surface, u32 width, u32 height, RECT rect,
                                     COLORREF key, int opacity) {
    return MergeYuv<Yuyv>(image, surface, width, height, rect, key, opacity);
}

bool CIppImageOverlay::WriteOnUVY422(Image image, Surface surface, u32 width, u32 height, RECT rect,
                                     COLORREF key, int opacity) {
    return MergeYuv<Uyvy>(image, surface, width, height, rect, key, opacity);
}

bool CIppImageOverlay::WriteOnUVY411(Image image, Surface surface, u32 width, u32 height, RECT rect,
                                     COLORREF key, int opacity) {
    return MergeYuv<Uyyvyy>(image, surface, width, height, rect, key, opacity);
}

bool CIppImageOverlay::WriteOnUVY444(Image image, Surface surface, u32 width, u32 height, RECT rect,
                                     COLORREF key, int opacity) {
    return MergeYuv<Uyv>(image, surface, width, height, rect, key, opacity);
}

bool CIppImageOverlay::WriteOnBGR555(Image image, Surface surface, u32 width, u32 height, RECT rect,
                                     COLORREF key, int opacity) {
    return MergeBgr16<5>(image, surface, width, height, rect, key, opacity);
}

bool CIppImageOverlay::WriteOnBGR565(Image image, Surface surface, u32 width, u32 height, RECT rect,
                                     COLORREF key, int opacity) {
    return MergeBgr16<6>(image, surface, width, height, rect, key, opacity);
}
