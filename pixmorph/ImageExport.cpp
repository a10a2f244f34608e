// The still-image export over the file-format libraries: the layout each format takes, and the
// hand-over of one image to its encoder. The formats themselves are rows of one table
// (detail/StillFormats.cpp).
#include "pixmorph/ImageExport.h"

#include <algorithm>

#include "pixmorph/ImageFormat.h"
#include "pixmorph/detail/StillFormats.h"
#include "platform/Text.h"

namespace {

using pixmorph::detail::FindStillFormat;
using pixmorph::detail::Raster;
using pixmorph::detail::StillFormat;

// The raster of a listed layout; empty pixels for any other.
Raster RasterOf(std::uint32_t width, std::uint32_t height, std::uint32_t bitDepth,
                std::uint32_t realBitDepth, std::uint32_t format, const std::uint8_t* pixels) {
    // Null pixels are the sign of refusal: both early returns leave them so, and ExportToFileU
    // tests no other field.
    Raster raster{.width = width, .height = height, .pixels = nullptr};
    const bool grey = format == FORMAT_MONO;
    if (!grey && format != FORMAT_BGR) return raster;
    raster.channels = grey ? 1 : 3;
    // Container size and real depth must agree. Colour at 48 bits with real depth 12 gives 48 ==
    // 16 * 3 and so two bytes a sample, while 16-bit mono with real depth 8 fits neither branch.
    if (bitDepth == 8 * raster.channels && realBitDepth == 8) {
        raster.bytesPerSample = 1;
    } else if (bitDepth == 16 * raster.channels && realBitDepth > 8 && realBitDepth <= 16) {
        raster.bytesPerSample = 2;
    } else {
        return raster;
    }
    raster.significantBits = realBitDepth;
    // An image without area is refused in the same way as an unlisted layout.
    if (width > 0 && height > 0) raster.pixels = pixels;
    return raster;
}

}  // namespace

// Works from the record passed in, so InitializeU need not come first. The three outputs are left
// untouched on false.
bool CIppImageExport::SuggestFormat(const CIppImageInitParam* record, std::uint32_t format,
                                    std::uint32_t bitDepth, std::uint32_t realBitDepth,
                                    std::uint32_t& suggestedFormat,
                                    std::uint32_t& suggestedBitDepth,
                                    std::uint32_t& suggestedRealBitDepth) {
    const StillFormat* still = FindStillFormat(record);
    if (still == nullptr || format == FORMAT_UNKNOWN || bitDepth == 0) return false;
    const bool grey = IsSingleChannelFormat(format);
    const bool deep = still->keepsDeepSamples && realBitDepth > 8;
    const std::uint32_t channels = grey ? 1 : 3;
    suggestedFormat = grey ? FORMAT_MONO : FORMAT_BGR;
    // A 48-bit colour source of real depth 12 gets 48 and 12 from a format that keeps deep
    // samples, 24 and 8 from one that does not. RasterOf accepts both answers.
    suggestedBitDepth = channels * (deep ? 16 : 8);
    suggestedRealBitDepth = deep ? std::min<std::uint32_t>(realBitDepth, 16) : 8;
    return true;
}

bool CIppImageExport::InitializeU(const CIppImageInitParam* record, bool, const wchar_t*) {
    const StillFormat* still = FindStillFormat(record);
    // Only the pointer is kept, so the record must live until the last export. A refused record
    // also drops the one taken before.
    record_ = still != nullptr && still->accepts(*record) ? record : nullptr;
    return record_ != nullptr;
}

bool CIppImageExport::ExportToFileU(std::uint32_t width, std::uint32_t height,
                                    std::uint32_t bitDepth, std::uint32_t realBitDepth,
                                    std::uint32_t format, const std::uint8_t*, const std::uint8_t*,
                                    const std::uint8_t* plane0, const wchar_t* path,
                                    const CIppImageParam* param) {
    const Raster raster = RasterOf(width, height, bitDepth, realBitDepth, format, plane0);
    const StillFormat* still = FindStillFormat(record_);
    if (still == nullptr || raster.pixels == nullptr || path == nullptr) return false;
    const std::string file = platform::WideToUtf8(path);
    // The encoder gets the record's settings as they stand now, not as they were at InitializeU.
    return still->encode({raster, file, *record_, param});
}
