/*
 * Checks that an image's buffer covers the pixels its description claims, and reads single values
 * out of its metadata. HoldsGeometry works out the byte count of the rows and leaves the buffer
 * test to HoldsBytes. LtcTimeCode looks up the first item of its type, while the camera and GPS
 * readers share LastOfType, which searches from the end of the list. A record too short to parse
 * gives nullopt.
 */
#include "export/detail/ImageContents.h"

#include <type_traits>

#include "platform/ByteReader.h"

namespace exporter::detail {
namespace {

constexpr std::int32_t kLtcTimeCodeType = 34;

// The last item of `type` for which `parse` gives a value.
template <class Parse>
std::invoke_result_t<Parse, const YMetadata&> LastOfType(const CQuorinImage& image,
                                                         std::int32_t type, Parse parse) {
    // An item that does not parse does not hide an earlier one: with a whole record at index 0 and
    // a cut one at index 1, the result comes from index 0.
    for (int index = image.GetMetadataCount() - 1; index >= 0; --index) {
        const YMetadata* item = image.GetMetadata(index);
        if (item == nullptr || item->Type() != type) continue;
        if (auto value = parse(*item)) return value;
    }
    return std::nullopt;
}

}  // namespace

bool HasPixels(const CQuorinImage& image) {
    const ImageInfo& info = *image.GetImageInfo();
    return image.GetImageData()->plane0 != nullptr && info.width > 0 && info.height > 0;
}

bool HoldsBytes(const CQuorinImage& image, const std::uint8_t* plane, std::uint64_t bytes) {
    const std::uint8_t* base = image.GetImageData()->plane0;
    // A plane below the base must go before the subtraction: 4 bytes below it with `bytes` at 8,
    // the unsigned sum would wrap to 4 and pass.
    if (base == nullptr || plane == nullptr || plane < base) return false;
    return static_cast<std::uint64_t>(plane - base) + bytes <= image.BufferCapacity();
}

bool HoldsGeometry(const CQuorinImage& image) {
    const ImageInfo& info = *image.GetImageInfo();
    // The first factor is widened so that the product is formed in 64 bits, and + 7 rounds up to a
    // whole byte: 3 x 1 pixels of 12 bits are 36 bits, so 5 bytes.
    const std::uint64_t needed = (std::uint64_t{info.width} * info.height * info.bitDepth + 7) / 8;
    return info.imageSize >= needed && HoldsBytes(image, image.GetImageData()->plane0, needed);
}

std::optional<std::uint32_t> LtcTimeCode(const CQuorinImage& image) {
    const YMetadata* item = image.FindMetadata(kLtcTimeCodeType, 0);
    if (item == nullptr) return std::nullopt;
    platform::ByteReader stored(item->Bytes());
    const std::uint32_t code = stored.U32();
    if (!stored.Ok()) return std::nullopt;
    return code;
}

std::optional<CameraInfo> LastCameraInfo(const CQuorinImage& image) {
    return LastOfType(image, YMetadataTessalCameraInfo::kType,
                      [](const YMetadata& item) -> std::optional<CameraInfo> {
                          // f64 aperture, i16 focal length, f64 exposure (then gain and gamma,
                          // which no writer reads).
                          platform::ByteReader stored(item.Bytes());
                          CameraInfo info;
                          info.aperture = stored.F64();
                          info.focalLength = stored.I16();
                          info.exposure = stored.F64();
                          // One check after the three reads covers them all; they take 8 + 2 + 8 =
                          // 18 bytes, unpadded and in stored order.
                          if (!stored.Ok()) return std::nullopt;
                          return info;
                      });
}

std::optional<seqlib::GpsExtendedRecord> LastGpsRecord(const CQuorinImage& image) {
    return LastOfType(image, YMetadataTessalGPSExtended::kType, [](const YMetadata& item) {
        return seqlib::ParseGpsExtendedRecord(item.Bytes());
    });
}

}  // namespace exporter::detail
