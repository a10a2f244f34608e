// The writer that hands images to the imaging library's still-image export (the formats whose
// row names a parameter record; BMP only while the IPPBMP setting is on), the FreeImage BMP
// writer used while it is off, and the conversion into the layout that the imaging library
// suggested.
#include <algorithm>
#include <cstring>
#include <optional>

#include "export/detail/ExportFormats.h"
#include "export/detail/SourceImage.h"
#include "pixmorph/FreeImageBitmap.h"
#include "platform/DebugOutput.h"
#include "platform/Text.h"
#include "seqlib/Codes.h"

namespace {

using exporter::detail::HasPixels;
using exporter::detail::HoldsGeometry;
using exporter::detail::LtcTimeCode;

// The formats that the FreeImage BMP writer keeps in one 8-bit grey channel.
constexpr std::uint32_t kFreeImageMonoFormats[] = {
    kFormatMono,
    kFormatMonoBayer,
    kFormatMonoLE,
    kFormatMonoBayerLE,
    kFormatMonoBE,
    kFormatMonoBayerBE,
    kFormatMonoPixelPacked,
    kFormatMonoBayerPixelPacked,
    kFormatMonoPixelPacked8448,
    kFormatMonoBayerPixelPacked8448,
    kFormatMonoPixelPackedMsb,
    kFormatMonoBayerPixelPackedMsb,
    kFormatMonoPcoPacked,
    kFormatMonoBayerPcoPacked,
    kFormatPhotonFocusDoubleRateMono,
    kFormatMono10Bit8Tap,
    kFormatMonoGvsp10Packed,
    kFormatPhotonFocusDoubleRateBayer,
    kFormatMonoBayerGvsp10Packed,
    kFormatPhotonFocusQuadRateMono,
    kFormatPhotonFocusQuadRateBayer,
    kFormatMonoBitflow10Packed,
    kFormatMonoBayerBitflow10Packed,
};

bool IsFreeImageMonoFormat(std::uint32_t format) {
    return std::find(std::begin(kFreeImageMonoFormats), std::end(kFreeImageMonoFormats), format) !=
           std::end(kFreeImageMonoFormats);
}

}  // namespace

bool CQuorinImageExporter::WriteBmp(const FormatRow& row, const CQuorinImage& image,
                                    const wchar_t* path) {
    return settings_.ippBmp ? WriteThroughLibrary(row, image, path)
                            : WriteBmpFreeImage(image, path);
}

void CQuorinImageExporter::ReleaseLibraryExport() {
    imageExport_.reset();
    record_.reset();
    suggestedFormat_ = 0;
    suggestedBitDepth_ = 0;
    suggestedRealBitDepth_ = 0;
}

// First image of an export: the record, the export object and the suggested layout. Formats
// whose row needs the suggestion refuse a source that the imaging library refuses (73); the
// others go on with what they got.
bool CQuorinImageExporter::PrepareLibraryExport(const FormatRow& row, const CQuorinImage& image) {
    ReleaseLibraryExport();
    record_ = row.record(recordSettings_);
    imageExport_ = std::make_unique<CIppImageExport>();
    const ImageInfo& info = *image.GetImageInfo();
    const bool suggested = imageExport_->SuggestFormat(
        record_.get(), info.imageFormat, info.bitDepth, info.realBitDepth, suggestedFormat_,
        suggestedBitDepth_, suggestedRealBitDepth_);
    if (!suggested && row.needsSuggestion) {
        ReleaseLibraryExport();
        return SetError(kErrFeatureUnsupported);
    }
    return true;
}

bool CQuorinImageExporter::WriteThroughLibrary(const FormatRow& row, const CQuorinImage& image,
                                               const wchar_t* path) {
    if (!TargetName(path)) return false;
    if (suggestedFormat_ == 0 && !PrepareLibraryExport(row, image)) return false;
    // An image without (enough) pixels never reaches the conversion or the library.
    if (!HasPixels(image)) return SetError(kErrNoImageData);
    const CQuorinImage* converted = ConvertForExport(image);
    if (converted == nullptr) return false;
    if (converted == &image && !HoldsGeometry(image)) return SetError(kErrNoImageData);
    if (!imageExport_->InitializeU(record_.get(), false, nullptr))
        return SetError(kErrFeatureUnsupported);

    CIppImageParam time;
    if (row.passesTime) {
        time.seconds = static_cast<std::uint32_t>(image.GetImageData()->timestamp.seconds);
        time.milliseconds = image.GetImageData()->timestamp.milliseconds;
        time.microseconds = image.GetImageData()->timestamp.microseconds;
        const std::optional<std::uint32_t> code = LtcTimeCode(image);
        time.ltcTimeCode = code.value_or(0);
        time.ltcPresent = code ? 1 : 0;
    }
    const ImageInfo& info = *converted->GetImageInfo();
    const ImageData& planes = *converted->GetImageData();
    if (!imageExport_->ExportToFileU(info.width, info.height, info.bitDepth, info.realBitDepth,
                                     info.imageFormat, planes.plane2, planes.plane1, planes.plane0,
                                     lastFileName_.c_str(), row.passesTime ? &time : nullptr))
        return false;
    return SetError(kErrSuccess);
}

const CQuorinImage* CQuorinImageExporter::ConvertForExport(const CQuorinImage& image) {
    const ImageInfo& info = *image.GetImageInfo();
    if (info.imageFormat == suggestedFormat_ && info.bitDepth == suggestedBitDepth_ &&
        info.realBitDepth == suggestedRealBitDepth_)
        return &image;
    bool converted = false;
    switch (suggestedFormat_) {
        case kFormatMono:
        case kFormatMonoBayer:
            converted = suggestedRealBitDepth_ == 8
                            ? converter_.ConvertToMono8(image, workImage_, false)
                            : converter_.ConvertToMono16(image, workImage_, false);
            break;
        case kFormatMonoLE:
        case kFormatMonoBayerLE:
            converted = converter_.ConvertToMono16MSB(image, workImage_, false);
            break;
        case kFormatBgr:
            converted = suggestedRealBitDepth_ == 8
                            ? converter_.ConvertToBGR24(image, workImage_, false)
                            : converter_.ConvertToBGR48(image, workImage_, false);
            break;
        default:
            converted = info.realBitDepth == 8
                            ? converter_.ConvertToBGR24(image, workImage_, false)
                            : converter_.ConvertToBGR48(image, workImage_, false);
            break;
    }
    // A failed conversion leaves stale or no pixels in the work image: nothing is written.
    return converted ? &workImage_ : nullptr;
}

bool CQuorinImageExporter::WriteBmpFreeImage(const CQuorinImage& image, const wchar_t* path) {
    const ImageInfo& info = *image.GetImageInfo();
    const bool mono = IsFreeImageMonoFormat(info.imageFormat);
    if (!HasPixels(image)) return SetError(kErrNoImageData);
    if (ImageInfo::Differs(info, cachedInfo_) || bitmap_ == nullptr) {
        pixmorph::UnloadBitmap(bitmap_);
        cachedInfo_ = info;
        bitmap_ = pixmorph::AllocateBitmap(info.width, info.height, mono ? 8 : 24);
    }
    if (bitmap_ == nullptr) return SetError(kErrOutOfMemory);
    // Every other format goes through the BGR conversion; one it can't do fails here.
    const bool converted = mono ? converter_.ConvertToMono8(image, workImage_, false)
                                : converter_.ConvertToBGR24(image, workImage_, false);
    if (!converted) return false;
    pixmorph::CopyTopDownRows(bitmap_, workImage_.GetImageData()->plane0,
                              std::size_t{info.width} * (mono ? 1 : 3));

    if (!TargetName(path)) return false;
    if (path == nullptr) platform::DebugOutput(L"Quorin: " + numberText_ + L"\n");
    return pixmorph::SaveBmp(bitmap_, platform::WideToUtf8(lastFileName_)) && SetError(kErrSuccess);
}
