// The imaging library's still-image export over the file-format libraries: the layout each
// format takes, and the hand-over of one image to its encoder.
#include <algorithm>
#include <cwchar>

#include "export/detail/JpegFile.h"
#include "export/detail/Raster.h"
#include "pixmorph/ImageExport.h"
#include "pixmorph/JpegEncoder.h"
#include "platform/Text.h"
#include "seqlib/Codes.h"

namespace {

using exporter::detail::Raster;

// SuggestFormat answers with one of these two codes and RasterOf refuses every other, so an image
// converted to the suggested layout is one ExportToFileU can take.
constexpr std::uint32_t kGrey = kFormatMono;
constexpr std::uint32_t kColour = kFormatBgr;
constexpr int kMinQuality = 1;
constexpr int kMaxQuality = 100;

// The kinds listed here must match the cases in ExportToFileU: one missing here is refused by
// InitializeU and never reaches its encoder. A null record counts as unknown.
bool KnownKind(const CIppImageInitParam* record) {
    if (record == nullptr) return false;
    switch (record->GetFormatType()) {
        case kIppImageBmp:
        case kIppImageJpeg:
        case kIppImageJpegXr:
        case kIppImageJpeg2000:
        case kIppImagePng:
        case kIppImageDng:
            return true;
        default:
            return false;
    }
}

// Both ends are allowed: 1 and 100 pass, 0 and 101 do not.
bool QualityInRange(std::int32_t quality) {
    return quality >= kMinQuality && quality <= kMaxQuality;
}

// The raster of a listed layout; empty pixels for any other.
Raster RasterOf(std::uint32_t width, std::uint32_t height, std::uint32_t bitDepth,
                std::uint32_t realBitDepth, std::uint32_t format, const std::uint8_t* pixels) {
    // Pixels stay null until every check has passed; ExportToFileU recognises a refused layout by
    // that alone.
    Raster raster{.width = width, .height = height, .pixels = nullptr};
    const bool grey = format == kGrey;
    if (!grey && format != kColour) return raster;
    raster.channels = grey ? 1 : 3;
    // bitDepth counts a whole pixel, realBitDepth one sample. Colour at 24 and 8 takes one byte a
    // sample; colour at 48 and 12 takes two, with 12 significant bits; 48 with 8 matches neither
    // branch and is refused.
    if (bitDepth == 8 * raster.channels && realBitDepth == 8) {
        raster.bytesPerSample = 1;
    } else if (bitDepth == 16 * raster.channels && realBitDepth > 8 && realBitDepth <= 16) {
        raster.bytesPerSample = 2;
    } else {
        return raster;
    }
    raster.significantBits = realBitDepth;
    // The raster borrows the caller's buffer without copying it. An empty image keeps the null
    // pointer and is refused like an unlisted layout.
    if (width > 0 && height > 0) raster.pixels = pixels;
    return raster;
}

exporter::detail::DngSettings DngSettingsOf(const CDNGRIppImageInitParam& record,
                                            const CIppImageParam* param) {
    exporter::detail::DngSettings settings;
    settings.cfaPattern = record.option;
    // The bounded length lets a text fill the whole array without a terminator.
    const std::size_t textLength = wcsnlen(record.text, CDNGRIppImageInitParam::kTextCapacity);
    settings.cameraModel = platform::WideToUtf8({record.text, textLength});
    if (param != nullptr) {
        settings.seconds = param->seconds;
        // The flag decides, not the value: a time code of 0 is still handed over when it is marked
        // present.
        if (param->ltcPresent != 0) settings.ltcCode = param->ltcTimeCode;
    }
    return settings;
}

}  // namespace

// Works from its arguments alone, so it can be called before InitializeU. On false the three
// outputs are left untouched.
bool CIppImageExport::SuggestFormat(const CIppImageInitParam* record, std::uint32_t format,
                                    std::uint32_t bitDepth, std::uint32_t realBitDepth,
                                    std::uint32_t& suggestedFormat,
                                    std::uint32_t& suggestedBitDepth,
                                    std::uint32_t& suggestedRealBitDepth) {
    if (!KnownKind(record) || format == kFormatUnknown || bitDepth == 0) return false;
    const bool grey = IsMonoFormat(format);
    // BMP and JPEG hold 8 bits a sample; the others keep up to 16 significant bits.
    const int kind = record->GetFormatType();
    // A 12-bit mono image gives 16 and 12 bits for PNG, but 8 and 8 for BMP; 10-bit colour for PNG
    // gives 48 and 10.
    const bool deep = kind != kIppImageBmp && kind != kIppImageJpeg && realBitDepth > 8;
    const std::uint32_t channels = grey ? 1 : 3;
    suggestedFormat = grey ? kGrey : kColour;
    suggestedBitDepth = channels * (deep ? 16 : 8);
    suggestedRealBitDepth = deep ? std::min<std::uint32_t>(realBitDepth, 16) : 8;
    return true;
}

bool CIppImageExport::InitializeU(const CIppImageInitParam* record, bool, const wchar_t*) {
    // Cleared first, so that after a failed call ExportToFileU refuses to write instead of using
    // the previous record.
    record_ = nullptr;
    if (!KnownKind(record)) return false;
    if (const auto* jxr = dynamic_cast<const CJPEGXRIppImageInitParam*>(record);
        jxr != nullptr && !QualityInRange(jxr->quality))
        return false;
    // A JPEG record asking for lossless coding is refused whatever its quality.
    if (const auto* jpeg = dynamic_cast<const CJPEGIppImageInitParam*>(record);
        jpeg != nullptr && (!QualityInRange(jpeg->quality) || jpeg->lossless))
        return false;
    if (const auto* j2k = dynamic_cast<const CJPEG2000IppImageInitParam*>(record);
        j2k != nullptr && !QualityInRange(j2k->quality))
        return false;
    // Only the pointer is kept: the caller's record must outlive the exports, and changes made to
    // it later take effect without another check.
    record_ = record;
    return true;
}

// Needs a successful InitializeU first. Only the last of the three pixel pointers is read, since
// both accepted layouts are handed over as a single plane.
bool CIppImageExport::ExportToFileU(std::uint32_t width, std::uint32_t height,
                                    std::uint32_t bitDepth, std::uint32_t realBitDepth,
                                    std::uint32_t format, const std::uint8_t*, const std::uint8_t*,
                                    const std::uint8_t* plane0, const wchar_t* path,
                                    const CIppImageParam* param) {
    const Raster raster = RasterOf(width, height, bitDepth, realBitDepth, format, plane0);
    if (record_ == nullptr || raster.pixels == nullptr || path == nullptr) return false;
    const std::string file = platform::WideToUtf8(path);
    using namespace exporter::detail;
    // The casts below are unchecked and rely on each record's class agreeing with the kind it
    // reports.
    switch (record_->GetFormatType()) {
        case kIppImageBmp:
            return EncodeBmp(raster, file);
        case kIppImagePng:
            return EncodePng(raster, file);
        case kIppImageJpeg:
            return EncodeJpeg(
                raster, file, static_cast<const CJPEGIppImageInitParam&>(*record_).quality,
                param != nullptr ? param->exif : nullptr, param != nullptr ? param->exifLength : 0);
        case kIppImageJpeg2000: {
            const auto& j2k = static_cast<const CJPEG2000IppImageInitParam&>(*record_);
            return EncodeJpeg2000(raster, file, j2k.quality, j2k.codestreamOnly != 0);
        }
        case kIppImageJpegXr:
            return EncodeJpegXr(raster, file,
                                static_cast<const CJPEGXRIppImageInitParam&>(*record_).quality);
        case kIppImageDng:
            return EncodeDng(
                raster, file,
                DngSettingsOf(static_cast<const CDNGRIppImageInitParam&>(*record_), param));
        default:
            return false;
    }
}
