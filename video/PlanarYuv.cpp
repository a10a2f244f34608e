/*
 * Turns an image into Y, U and V planes by looking its format number up. Both public functions run
 * the same template, which tries the mono list first, then planar format 300, then the packed
 * table. Mono images go through the caller's converter into Y alone, the others through a
 * conversion function picked at compile time. Before a colour conversion the pixel buffer is
 * measured against the geometry, and a format found nowhere gives false.
 */
#include "video/PlanarYuv.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <span>
#include <utility>

#include "pixmorph/IppImageConverter.h"

namespace {

using Packed = bool (*)(std::uint32_t, std::uint32_t, const std::uint8_t*, std::uint8_t*,
                        std::uint8_t*, std::uint8_t*, bool);
using PlanarBgr = bool (*)(std::uint32_t, std::uint32_t, const std::uint8_t*, const std::uint8_t*,
                           const std::uint8_t*, std::uint8_t*, std::uint8_t*, std::uint8_t*, bool);

// One packed colour format: its conversions to 4:2:0 and 4:2:2, its bytes for every 2 pixels
// and whether it must hold exactly 8 significant bits.
struct PackedRow {
    std::uint32_t format;
    Packed to420;
    Packed to422;
    std::uint32_t bytesPerTwoPixels;
    bool eightBitsOnly;
};

using C = CIppImageConverter;
// Sizes are given for two pixels so that format 800, at 1.5 bytes a pixel, stays a whole number:
// 640 x 480 pixels need 307200 * 3 / 2 = 460800 bytes.
constexpr PackedRow kPacked[] = {
    {200, &C::BGR24PackedToYUV420P, &C::BGR24PackedToYUV422P, 6, true},
    {400, &C::RGB24PackedToYUV420P, &C::RGB24PackedToYUV422P, 6, true},
    {500, &C::BGR32PackedToYUV420P, &C::BGR32PackedToYUV422P, 8, true},
    {600, &C::YUV422ToYUV420P, &C::YUV422ToYUV422P, 4, false},
    {700, &C::UVY422ToYUV420P, &C::UVY422ToYUV422P, 4, false},
    {800, &C::YUV411ToYUV420P, &C::YUV411ToYUV422P, 3, false},
    {900, &C::YUV444ToYUV420P, &C::YUV444ToYUV422P, 6, false},
    {905, &C::BGR555PackedToYUV420P, &C::BGR555PackedToYUV422P, 4, false},
    {906, &C::BGR565PackedToYUV420P, &C::BGR565PackedToYUV422P, 4, false},
};
constexpr std::uint32_t kPlanarBgr = 300;

constexpr std::uint32_t kMono420[] = {100,  101,  112,  113,  114,  115,  131,  132,
                                      133,  134,  137,  138,  1003, 1005, 1006, 1007,
                                      1009, 1010, 1011, 1012, 1013, 1014, 1015, 1016};
constexpr std::uint32_t kMono422[] = {100, 101, 112, 113, 114, 115, 131, 132};

// The mono path: the converter writes 8-bit samples straight into the caller's Y plane, held
// by a temporary image that never owns it.
bool MonoToLuma(CQuorinImageConverter& converter, const CQuorinImage& image, std::uint8_t* y) {
    if (y == nullptr) return false;
    const ImageInfo& info = *image.GetImageInfo();
    const std::size_t lumaBytes = std::size_t{info.width} * info.height;
    CQuorinImage luma;
    ImageData plane;
    plane.plane0 = y;
    luma.SetImageData(std::move(plane), lumaBytes);
    const bool converted = converter.ConvertToMono8(image, luma, false);
    // Success also requires that the samples landed in the caller's plane. If `luma` holds another
    // buffer by now, Y was not filled, so that buffer is released and the result is false.
    const bool inPlace = luma.GetImageData()->plane0 == y;
    if (!inPlace) luma.Release(false);
    // Cleared before `luma` is destroyed, so that its destructor finds no pointer to the caller's
    // memory.
    luma.GetImageData()->plane0 = nullptr;
    return converted && inPlace;
}

// `kPick` names the table column (4:2:0 or 4:2:2) and `kPlanarPick` the matching function for
// planar BGR, so the checks are written once for both layouts.
template <auto kPick, auto kPlanarPick>
bool ConvertImage(CQuorinImageConverter& converter, const CQuorinImage& image, std::uint8_t* y,
                  std::uint8_t* u, std::uint8_t* v, std::span<const std::uint32_t> mono) {
    const ImageInfo& info = *image.GetImageInfo();
    const ImageData& data = *image.GetImageData();
    // Widened before multiplying, since a 32-bit product could wrap and let a short buffer pass
    // the size checks.
    const std::uint64_t pixels = std::uint64_t{info.width} * info.height;
    const auto holds = [&](std::uint64_t bytes) {
        return data.plane0 != nullptr && image.BufferCapacity() >= bytes;
    };
    if (std::find(mono.begin(), mono.end(), info.imageFormat) != mono.end())
        return MonoToLuma(converter, image, y);
    if (info.imageFormat == kPlanarBgr) {
        // Dividing the image size instead of tripling the pixel count keeps the test free of
        // overflow: 640 x 480 needs an `imageSize` of at least 921600, and the buffer must hold
        // all of it.
        if (info.realBitDepth != 8 || data.plane1 == nullptr || data.plane2 == nullptr ||
            info.imageSize / 3 < pixels || !holds(info.imageSize))
            return false;
        return kPlanarPick(info.width, info.height, data.plane0, data.plane2, data.plane1, y, u, v,
                           false);
    }
    const auto row = std::find_if(std::begin(kPacked), std::end(kPacked),
                                  [&](const PackedRow& r) { return r.format == info.imageFormat; });
    // The end test has to come first, because the other two read through `row`.
    if (row == std::end(kPacked) || (row->eightBitsOnly && info.realBitDepth != 8) ||
        !holds(pixels * row->bytesPerTwoPixels / 2))
        return false;
    return (row->*kPick)(info.width, info.height, data.plane0, y, u, v, false);
}

}  // namespace

bool ConvertImageToYUV420P(CQuorinImageConverter& converter, const CQuorinImage& image,
                           std::uint8_t* y, std::uint8_t* u, std::uint8_t* v) {
    // Planar BGR has its own 4:2:0 path, so that a 4:2:0 encoder gets 4:2:0 chroma.
    return ConvertImage<&PackedRow::to420, &C::BGRPlannarToYUV420P>(converter, image, y, u, v,
                                                                    kMono420);
}

// The mono list is shorter here: format 1003, for example, converts to 4:2:0 but returns false for
// 4:2:2, as it has no packed row either.
bool ConvertImageToYUV422P(CQuorinImageConverter& converter, const CQuorinImage& image,
                           std::uint8_t* y, std::uint8_t* u, std::uint8_t* v) {
    return ConvertImage<&PackedRow::to422, &C::BGRPlannarToYUV422P>(converter, image, y, u, v,
                                                                    kMono422);
}
