/*
 * Tests an image's pixels against its size field and buffer, and reads its first LTC time code,
 * without changing it.
 */
#include "export/detail/SourceImage.h"

#include <cstring>

namespace exporter::detail {
namespace {

constexpr std::int32_t kLtcTimeCodeType = 34;

}  // namespace

bool HasPixels(const CQuorinImage& image) {
    const ImageInfo& info = *image.GetImageInfo();
    return image.GetImageData()->plane0 != nullptr && info.width > 0 && info.height > 0;
}

bool HoldsGeometry(const CQuorinImage& image) {
    const ImageInfo& info = *image.GetImageInfo();
    // Rounded up to whole bytes: 5 pixels of 12 bits are 60 bits, so 8 bytes.
    const std::uint64_t needed = (std::uint64_t{info.width} * info.height * info.bitDepth + 7) / 8;
    return info.imageSize >= needed && image.BufferCapacity() >= needed;
}

std::optional<std::uint32_t> LtcTimeCode(const CQuorinImage& image) {
    const YMetadata* item = image.FindMetadata(kLtcTimeCodeType, 0);
    if (item == nullptr || item->Length() < 4) return std::nullopt;
    std::uint32_t code = 0;
    // memcpy because the item's bytes need not be aligned for a 32-bit read.
    std::memcpy(&code, item->Data(), sizeof code);
    return code;
}

}  // namespace exporter::detail
