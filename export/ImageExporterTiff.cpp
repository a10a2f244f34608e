// The image exporter's TIFF writers: one file per image, or the pages of a multi-page file. Each
// page is one row per strip, with the page tags, the samples the strip writers arrange, and
// (with the TIFF EXIF setting) an EXIF directory and GeoTIFF keys (ImageExporterTiffExif.cpp).
#include <algorithm>

#include "export/ImageExporter.h"
#include "export/detail/ExportFormats.h"
#include "export/detail/ImageContents.h"
#include "export/detail/TiffFile.h"
#include "export/detail/TiffStrips.h"
#include "export/detail/TimeText.h"
#include "platform/Text.h"
#include "seqlib/Codes.h"

using exporter::detail::BeginPage;
using exporter::detail::TiffFile;

namespace {

// Both resolutions of every page (TIFF's default unit, the inch): the customary value for an
// image without a physical size.
constexpr double kResolution = 72.0;
// Copyright and artist: at most this many bytes of their UTF-8 text.
constexpr std::size_t kMaxTagTextBytes = 259;

// What an image goes through before its strips: a conversion into the work image, or none.
enum class Preparation {
    kNone,
    kMono8,
    kMono16,
    kBgr24,
    kBgr48,
    kBgr48When64Bit,     // colour of 64 bits a pixel; other depths as they are
    kBgr48WhenKept10Bit  // 10-bit YUV: 16-bit colour while kept at 10 bits, else 8-bit
};
enum class Strips { kMono, kColor, kPlanar };

// The formats the TIFF writers take, as ranges of codes.
struct PixelRow {
    std::uint32_t first, last;
    Preparation preparation;
    Strips strips;
};
constexpr PixelRow kPixelRows[] = {
    {kFormatMono, kFormatMonoBayer, Preparation::kNone, Strips::kMono},
    {kFormatMonoLE, kFormatMonoBayerBE, Preparation::kMono16, Strips::kMono},
    {kFormatBgr10Packed, kFormatBgr10Packed120, Preparation::kBgr48, Strips::kColor},
    {kFormatMonoPixelPacked, kFormatMonoBayerPixelPacked8448, Preparation::kMono16, Strips::kMono},
    {kFormatMonoPixelPackedMsb, kFormatMonoBayerPixelPackedMsb, Preparation::kMono16,
     Strips::kMono},
    {kFormatBgr, kFormatBgr, Preparation::kBgr48When64Bit, Strips::kColor},
    {kFormatBgrPlanar, kFormatBgrPlanar, Preparation::kNone, Strips::kPlanar},
    {kFormatRgb, kFormatRgb, Preparation::kBgr48When64Bit, Strips::kColor},
    {kFormatBgrx, kFormatBgrx, Preparation::kBgr48When64Bit, Strips::kColor},
    {kFormatYuv422, kFormatYuv422, Preparation::kBgr48When64Bit, Strips::kColor},
    {kFormatYuv422_20Bit, kFormatYuv422_10BitPacked, Preparation::kBgr48WhenKept10Bit,
     Strips::kColor},
    {kFormatYuv420Planar, kFormatYuv420Planar, Preparation::kBgr24, Strips::kColor},
    {kFormatUvy422, kFormatUvy422, Preparation::kBgr48When64Bit, Strips::kColor},
    {kFormatUvy411, kFormatUvy411, Preparation::kBgr48When64Bit, Strips::kColor},
    {kFormatUvy444, kFormatUvy444, Preparation::kBgr48When64Bit, Strips::kColor},
    {kFormatBgr555, kFormatBgr565, Preparation::kBgr24, Strips::kColor},
    {kFormatMonoPcoPacked, kFormatMonoPcoPacked, Preparation::kMono16, Strips::kMono},
    {kFormatMonoBayerPcoPacked, kFormatMonoBayerPcoPacked, Preparation::kMono16, Strips::kMono},
    {kFormatPhotonFocusDoubleRateMono, kFormatPhotonFocusDoubleRateMono, Preparation::kMono8,
     Strips::kMono},
    {kFormatMono10Bit8Tap, kFormatMonoGvsp10Packed, Preparation::kMono16, Strips::kMono},
    {kFormatPhotonFocusDoubleRateBayer, kFormatPhotonFocusDoubleRateBayer, Preparation::kMono8,
     Strips::kMono},
    {kFormatGrtDualImage, kFormatGrtDualImage, Preparation::kBgr24, Strips::kColor},
    {kFormatMonoBayerGvsp10Packed, kFormatMonoBayerGvsp10Packed, Preparation::kMono16,
     Strips::kMono},
    {kFormatPhotonFocusQuadRateMono, kFormatPhotonFocusQuadRateBayer, Preparation::kMono8,
     Strips::kMono},
    {kFormatMonoBitflow10Packed, kFormatMonoBayerBitflow10Packed, Preparation::kMono16,
     Strips::kMono},
};

const PixelRow* PixelRowOf(std::uint32_t format) {
    const auto row =
        std::find_if(std::begin(kPixelRows), std::end(kPixelRows),
                     [&](const PixelRow& r) { return r.first <= format && format <= r.last; });
    return row == std::end(kPixelRows) ? nullptr : row;
}

using Conversion = bool (CQuorinImageConverter::*)(const CQuorinImage&, CQuorinImage&, bool);

// The conversion an image of this description goes through; null for none.
Conversion ConversionOf(Preparation preparation, const ImageInfo& info, bool keepYuv10Bit) {
    switch (preparation) {
        case Preparation::kNone:
            return nullptr;
        case Preparation::kMono8:
            return &CQuorinImageConverter::ConvertToMono8;
        case Preparation::kMono16:
            return &CQuorinImageConverter::ConvertToMono16;
        case Preparation::kBgr24:
            return &CQuorinImageConverter::ConvertToBGR24;
        case Preparation::kBgr48:
            return &CQuorinImageConverter::ConvertToBGR48;
        case Preparation::kBgr48When64Bit:
            return info.bitDepth == 64 ? &CQuorinImageConverter::ConvertToBGR48 : nullptr;
        case Preparation::kBgr48WhenKept10Bit:
            return keepYuv10Bit ? &CQuorinImageConverter::ConvertToBGR48
                                : &CQuorinImageConverter::ConvertToBGR24;
    }
    return nullptr;
}

// The UTF-8 form of a page tag's text, cut to its byte limit at a character boundary.
std::string TagText(const std::wstring& text) {
    std::string bytes = platform::WideToUtf8(text);
    if (bytes.size() > kMaxTagTextBytes) {
        std::size_t end = kMaxTagTextBytes;
        while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
            --end;
        bytes.resize(end);
    }
    return bytes;
}

}  // namespace

bool CQuorinImageExporter::StartTiffImage(const CQuorinImage& image) {
    const ImageInfo& info = *image.GetImageInfo();
    if (ImageInfo::Differs(info, cachedInfo_)) {
        tiff_.reset();
        cachedInfo_ = info;
    }
    if (!exporter::detail::HasPixels(image)) return SetError(kErrNoImageData);
    SetError(kErrSuccess);
    return true;
}

bool CQuorinImageExporter::WriteTiff(const FormatRow&, const CQuorinImage& image,
                                     const wchar_t* path) {
    if (!StartTiffImage(image)) return false;
    if (PixelRowOf(image.GetImageInfo()->imageFormat) == nullptr) {
        lastFileName_.clear();  // skipped: no file written
        return true;
    }
    if (!TargetName(path)) return false;
    const bool written = WriteTiffPage(image, settings_.keepYuv10Bit);
    tiff_.reset();
    return written;
}

bool CQuorinImageExporter::WriteMultiPageTiff(const FormatRow&, const CQuorinImage& image,
                                              const wchar_t*) {
    if (!StartTiffImage(image)) return false;
    if (PixelRowOf(image.GetImageInfo()->imageFormat) == nullptr) {
        lastFileName_.clear();  // skipped: no page written
        return true;
    }
    // A new file takes the name of the image that starts it; later pages report that name.
    if (tiff_)
        lastFileName_ = tiff_->Name();
    else if (!TargetName(nullptr))
        return false;
    return WriteTiffPage(image, false);
}

bool CQuorinImageExporter::WriteTiffPage(const CQuorinImage& image, bool keepYuv10Bit) {
    const ImageInfo& info = *image.GetImageInfo();
    const PixelRow& pixels = *PixelRowOf(info.imageFormat);
    const CQuorinImage* source = &image;
    if (const Conversion convert = ConversionOf(pixels.preparation, info, keepYuv10Bit)) {
        if (!(converter_.*convert)(image, workImage_, false)) return false;
        source = &workImage_;
    }
    bool begun = false;
    const BeginPage begin = [&]() -> TIFF* {
        if (!tiff_) tiff_ = TiffFile::Create(lastFileName_);
        if (!tiff_) return nullptr;
        begun = true;
        SetTiffPageTags(image);
        return tiff_->Handle();
    };
    bool written = false;
    switch (pixels.strips) {
        case Strips::kMono:
            written = exporter::detail::WriteMonoStrips(begin, *source, settings_.msb);
            break;
        case Strips::kColor:
            written = exporter::detail::WriteColorStrips(begin, *source, info.realBitDepth,
                                                         converter_.GetIppConverter());
            break;
        case Strips::kPlanar:
            written = exporter::detail::WritePlanarStrips(begin, *source, info.realBitDepth);
            break;
    }
    written = written && TIFFWriteDirectory(tiff_->Handle()) != 0;
    if (written) {
        tiff_->PageCompleted();
        if (tiffExif_) written = WriteTiffExif(image);
    }
    // A failed page ends its file, keeping the pages completed before it: the failure may have
    // left a directory link that no later page could be reached behind. The next image starts
    // a new file, named with the counter at that moment.
    if (begun && !written) {
        tiff_->Abandon();
        tiff_.reset();
    }
    return written;
}

void CQuorinImageExporter::SetTiffPageTags(const CQuorinImage& image) {
    TIFF* tiff = tiff_->Handle();
    const ImageInfo& info = *image.GetImageInfo();
    TIFFSetField(tiff, TIFFTAG_COPYRIGHT, TagText(settings_.exifCopyright).c_str());
    TIFFSetField(tiff, TIFFTAG_ARTIST, TagText(settings_.exifArtist).c_str());
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t{1});
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, info.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, info.height);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, lzw_ != 0 ? COMPRESSION_LZW : COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, kResolution);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, kResolution);
    exporter::detail::TimeText text;
    if (exporter::detail::FormatTimeText(text, image, timestampFormat_))
        TIFFSetField(tiff, TIFFTAG_DATETIME, text.data());
}
