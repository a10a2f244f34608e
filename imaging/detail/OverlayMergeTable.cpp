#include "imaging/detail/OverlayMergeTable.h"

#include <algorithm>
#include <array>

#include "seqlib/Codes.h"

namespace imaging::detail {

namespace {

// The three planes of a planar image: its own plane pointers, or the places inside the buffer
// where the image model puts them.
std::array<std::uint8_t*, 3> PlanesOf(const CQuorinImage& image) {
    const ImageData& data = *image.GetImageData();
    std::array<std::uint8_t*, 3> planes{data.plane0, data.plane1, data.plane2};
    if (data.plane0 == nullptr || (data.plane1 != nullptr && data.plane2 != nullptr)) {
        return planes;
    }
    const ImageInfo& info = *image.GetImageInfo();
    if (const auto offsets = seqlib::PlanarPlaneOffsets(info.imageFormat, info.imageSize)) {
        planes[1] = data.plane0 + offsets->plane1;
        planes[2] = data.plane0 + offsets->plane2;
    }
    return planes;
}

// A plane of `bytes` lies inside the buffer, or is a plane the image holds apart from it
// (then of imageSize / 3 bytes, as the image model keeps them).
bool PlaneHolds(const CQuorinImage& image, const std::uint8_t* plane, std::uint64_t bytes) {
    const std::uint8_t* base = image.GetImageData()->plane0;
    if (plane == nullptr) return false;
    const std::uint64_t capacity = image.BufferCapacity();
    if (plane >= base && plane < base + capacity) {
        return static_cast<std::uint64_t>(plane - base) + bytes <= capacity;
    }
    return image.GetImageInfo()->imageSize / 3 >= bytes;
}

}  // namespace

MergeLayout MergeLayoutOf(const ImageInfo& info) {
    const std::uint32_t depth = info.bitDepth;
    switch (info.imageFormat) {
        case kFormatMono:
        case kFormatMonoBayer:
            if (depth == 8) return {MergeKind::kMono8, 8};
            if (depth == 16) return {MergeKind::kMono16, 16};
            break;
        case kFormatMonoPixelPacked:
        case kFormatMonoBayerPixelPacked:
            return {MergeKind::kMonoPixelPacked, std::max<std::uint32_t>(depth, 1)};
        case kFormatMonoPixelPacked8448:
        case kFormatMonoBayerPixelPacked8448:
            return {MergeKind::kMonoPixelPacked8448, 12};
        case kFormatMonoPixelPackedMsb:
        case kFormatMonoBayerPixelPackedMsb:
            return {MergeKind::kMonoPixelPacked8844, 12};
        case kFormatBgr:
            if (depth == 24 && info.realBitDepth == 8) return {MergeKind::kBgr24, 24};
            if (depth == 48) return {MergeKind::kBgr48, 48};
            break;
        case kFormatBgrPlanar:
            if (depth == 24) return {MergeKind::kPlanar24, 24};
            break;
        case kFormatRgb:
            if (depth == 24) return {MergeKind::kRgb24, 24};
            if (depth == 48) return {MergeKind::kRgb48, 48};
            break;
        case kFormatBgrx:
            if (depth == 32) return {MergeKind::kBgrx, 32};
            break;
        case kFormatYuv422:
            return {MergeKind::kYuv422, 16};
        case kFormatUvy422:
            return {MergeKind::kUvy422, 16};
        case kFormatUvy411:
            return {MergeKind::kUvy411, 12};
        case kFormatUvy444:
            return {MergeKind::kUvy444, 24};
        case kFormatBgr555:
            return {MergeKind::kBgr555, 16};
        case kFormatBgr565:
            return {MergeKind::kBgr565, 16};
        default:
            break;
    }
    return {MergeKind::kNone, std::max<std::uint32_t>(depth, 1)};
}

bool HoldsFrame(const CQuorinImage& image, const MergeLayout& layout) {
    const ImageInfo& info = *image.GetImageInfo();
    if (image.GetImageData()->plane0 == nullptr) return false;
    const std::uint64_t w = info.width, h = info.height;
    if (layout.kind == MergeKind::kPlanar24) {
        const auto planes = PlanesOf(image);
        return std::all_of(planes.begin(), planes.end(), [&](const std::uint8_t* plane) {
            return PlaneHolds(image, plane, w * h);
        });
    }
    // Rows of packed layouts start on a byte.
    return image.BufferCapacity() >= (w * layout.bitsPerPixel + 7) / 8 * h;
}

void MergeRect(CIppImageOverlay& merger, const MergeLayout& layout, CQuorinImage& image,
               const std::uint8_t* surface, const platform::RECT& rect, platform::COLORREF key,
               int opacity) {
    const ImageInfo& info = *image.GetImageInfo();
    std::uint8_t* pixels = image.GetImageData()->plane0;
    const std::uint32_t w = info.width, h = info.height;
    switch (layout.kind) {
        case MergeKind::kNone:
            return;
        case MergeKind::kMono8:
            merger.WriteOnMono8(pixels, surface, w, h, rect, key, opacity);
            return;
        case MergeKind::kMono16:
            merger.WriteOnMono16(pixels, surface, w, h, info.realBitDepth, rect, key, opacity);
            return;
        case MergeKind::kMonoPixelPacked:
            merger.WriteOnMonoPixelPacked(pixels, surface, w, h, info.bitDepth, info.realBitDepth,
                                          rect, key, opacity);
            return;
        case MergeKind::kMonoPixelPacked8448:
            merger.WriteOnMonoPixelPacked8448(pixels, surface, w, h, rect, key, opacity);
            return;
        case MergeKind::kMonoPixelPacked8844:
            merger.WriteOnMonoPixelPacked8844(pixels, surface, w, h, rect, key, opacity);
            return;
        case MergeKind::kBgr24:
            merger.WriteOnBGR24(pixels, surface, w, h, rect, key, opacity);
            return;
        case MergeKind::kBgr48:
            merger.WriteOnBGR48(pixels, surface, w, h, info.realBitDepth, rect, key, opacity);
            return;
        case MergeKind::kPlanar24: {
            const auto planes = PlanesOf(image);
            merger.WriteOnPlanar24(planes[0], planes[1], planes[2], surface, w, h, rect, key,
                                   opacity);
            return;
        }
        case MergeKind::kRgb24:
            merger.WriteOnRGB24(pixels, surface, w, h, rect, key, opacity);
            return;
        case MergeKind::kRgb48:
            merger.WriteOnRGB48(pixels, surface, w, h, info.realBitDepth, rect, key, opacity);
            return;
        case MergeKind::kBgrx:
            merger.WriteOnBGRx(pixels, surface, w, h, rect, key, opacity);
            return;
        case MergeKind::kYuv422:
            merger.WriteOnYUV422(pixels, surface, w, h, rect, key, opacity);
            return;
        case MergeKind::kUvy422:
            merger.WriteOnUVY422(pixels, surface, w, h, rect, key, opacity);
            return;
        case MergeKind::kUvy411:
            merger.WriteOnUVY411(pixels, surface, w, h, rect, key, opacity);
            return;
        case MergeKind::kUvy444:
            merger.WriteOnUVY444(pixels, surface, w, h, rect, key, opacity);
            return;
        case MergeKind::kBgr555:
            merger.WriteOnBGR555(pixels, surface, w, h, rect, key, opacity);
            return;
        case MergeKind::kBgr565:
            merger.WriteOnBGR565(pixels, surface, w, h, rect, key, opacity);
            return;
    }
}

}  // namespace imaging::detail
