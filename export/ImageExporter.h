// The image exporter: one export at a time writes every image handed to it as a still-image
// file. A Begin operation picks the format and the naming (a numbered export names each file
// from a base name, a separator and a zero-padded counter; a path export writes each image to
// the path given with it), ExportImage / ExportImageToPath write one image each, and an End
// operation closes what is open and returns the exporter to idle.
//
// Each mode's format (extension, writer, parameter record) is one row of a table
// (ExportFormats.cpp). A mode whose writer is not part of this build refuses its Begin with 73
// "This feature is unsupported".
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "export/ExporterSettings.h"
#include "export/GpsUtils.h"
#include "imaging/ImageConverter.h"
#include "pixmorph/ImageExport.h"
#include "seqlib/ErrorDetect.h"
#include "seqlib/Image.h"
#include "seqlib/YImage.h"

struct FIBITMAP;
class CDpxExporter;
class CFitsExporter;
class CJpegExporter;
class YImageColorProcessing;
namespace exporter::detail {
class TiffFile;
}

// Capacity, terminator included, of the name buffer that ExportImage fills.
inline constexpr std::size_t kExportNameCapacity = 260;

class CQuorinImageExporter : public YErrorDetect {
  public:
    // Reads the settings of the current user's registry (ExporterSettings.h).
    CQuorinImageExporter();
    ~CQuorinImageExporter() override;
    CQuorinImageExporter(const CQuorinImageExporter&) = delete;
    CQuorinImageExporter& operator=(const CQuorinImageExporter&) = delete;

    // Numbered Begins take the target path (at most 248 characters, so that the probe name
    // fits), a digit count 0-12 (0: no number in the names) and the first number. The base name
    // is the path without the first occurrence of the mode's extension in its file-name part.
    // Codes: 3 while an export runs, 7 for a bad digit count, 61 when the target folder can't
    // be created or written, 73 for a mode without a writer. Path Begins: 3 and 73 only.
    bool BeginBmpExport(const wchar_t* path, int digits, std::int32_t firstNumber);
    bool BeginBmpExportToPaths();
    bool BeginDngExport(const wchar_t* path, std::int32_t option, std::uint64_t value,
                        const wchar_t* text, int digits, std::int32_t firstNumber);
    bool BeginDngExportToPaths(std::int32_t option, std::uint64_t value, const wchar_t* text);
    bool BeginDpxExport(const wchar_t* path, bool forceColor, int digits, std::int32_t firstNumber);
    bool BeginDpxExportToPaths(bool forceColor);
    bool BeginFitsExport(const wchar_t* path, int option, int digits, std::int32_t firstNumber);
    bool BeginFitsExportToPaths(int option);
    bool BeginFitsCubeExport(const wchar_t* path, int option, int digits, std::int32_t firstNumber);
    bool BeginJpeg2000Export(const wchar_t* path, int digits, std::int32_t firstNumber);
    bool BeginJpeg2000ExportToPaths();
    bool BeginJpegExport(const wchar_t* path, int digits, std::int32_t firstNumber);
    bool BeginJpegExportToPaths();
    bool BeginJpegXrExport(const wchar_t* path, std::int32_t quality, int digits,
                           std::int32_t firstNumber);
    bool BeginJpegXrExportToPaths(std::int32_t quality);
    bool BeginMultiPageTiffExport(const wchar_t* path, int digits, std::int32_t firstNumber,
                                  std::int32_t lzw);
    bool BeginPngExport(const wchar_t* path, int digits, std::int32_t firstNumber);
    bool BeginPngExportToPaths();
    bool BeginTiffExport(const wchar_t* path, int digits, std::int32_t firstNumber,
                         std::int32_t lzw);
    bool BeginTiffExportToPaths();

    // Writes the next file of a numbered export; `fileName` (kExportNameCapacity characters,
    // may be null) receives its name. 5 without a numbered export, 170 when the write fails
    // (the counter then stays, so the next image takes the same number).
    bool ExportImage(const CQuorinImage* image, wchar_t* fileName);
    // Writes to `path` in a path export; 5 without one, 170 when the write fails.
    bool ExportImageToPath(const CQuorinImage* image, const wchar_t* path);
    bool EndExport();
    bool EndPathExport();

    // Settings, meant for use between exports.
    bool SetDigitCount(int digits);
    bool SetNameSeparator(wchar_t separator);
    void SetTimestampFormat(std::int32_t format) { timestampFormat_ = format; }
    std::int32_t GetTimestampFormat() const { return timestampFormat_; }
    void SetTiffExif(bool enable) { tiffExif_ = enable; }
    void SetJpegMethod(std::int32_t method) { jpegMethod_ = method; }
    void SetJpegBayerCode(std::int32_t code) { jpegBayerCode_ = code; }
    void SetJpegColorFlag(bool enable) { jpegColor_ = enable; }
    void SetJpegGpuColorProcessing(bool enable) { jpegGpuColor_ = enable; }
    bool SetJpegDevice(std::int32_t kind, std::int32_t index);
    bool SetJpegQualityPreset(std::int32_t preset);
    std::int32_t GetJpegQualityPreset() const { return jpegQualityPreset_; }
    // Forwarded to the JPEG writer of a running JPEG export (else 5); the EXIF tag also needs
    // JPEG method 0 or 1 (else 4).
    bool SetJpegColorProcessing(YImageColorProcessing* processing);
    bool SetJpegExifTag(std::uint16_t tagId, std::uint16_t tagType, std::uint32_t count,
                        const void* value);
    bool IsExportRunning() const;

    // The image itself when it already has the layout that the imaging library suggested for
    // the running export, else the work image holding a converted copy; null when the
    // conversion fails.
    const CQuorinImage* ConvertForExport(const CQuorinImage& image);

    // Creates the folders along `path`, then creates and deletes the file named by the path
    // with "TESSALDUMMY" appended. False when that file cannot be created.
    static bool ProbeWritable(std::wstring_view path);

  private:
    enum class Mode {
        Bmp,
        Jpeg,
        Tiff,
        MultiPageTiff,
        Png,
        Jpeg2000,
        Fits,
        Dpx,
        FitsCube,
        Dng,
        JpegXr,
        Count
    };
    // Each mode's format: one row of the table in ExportFormats.cpp.
    struct FormatRow;
    static const FormatRow& RowOf(Mode mode);
    // What the imaging library's parameter records are filled with; stored by the Begins.
    struct RecordSettings {
        std::int32_t jpegXrQuality = 75;
        std::int32_t dngOption = 0;
        std::uint64_t dngValue = 0;
        std::wstring dngText;
    };
    // Stores a Begin's own arguments once the export has begun.
    using StoreArguments = std::function<void()>;

    bool BeginNumbered(Mode mode, const wchar_t* path, int digits, std::int32_t firstNumber,
                       const StoreArguments& store = nullptr);
    bool BeginToPaths(Mode mode, const StoreArguments& store = nullptr);
    void StartMode(Mode mode, const StoreArguments& store);
    void StoreDngArguments(std::int32_t option, std::uint64_t value, const wchar_t* text);
    bool RunningMode(Mode& mode) const;
    // The mode's writer, under the lock.
    bool Write(Mode mode, const CQuorinImage& image, const wchar_t* path);
    void EndCommon();

    // Naming of a numbered export; false when the name would exceed 259 characters.
    bool BuildStem(std::wstring& stem);
    // The file name of this image: `path` in a path export, else the stem with the running
    // mode's extension. It becomes the last file name. False when it would exceed 259
    // characters.
    bool TargetName(const wchar_t* path);

    // Writers of the format rows (ExportWriters.cpp).
    bool WriteBmp(const FormatRow& row, const CQuorinImage& image, const wchar_t* path);
    bool WriteThroughLibrary(const FormatRow& row, const CQuorinImage& image, const wchar_t* path);
    bool PrepareLibraryExport(const FormatRow& row, const CQuorinImage& image);
    void ReleaseLibraryExport();
    bool WriteBmpFreeImage(const CQuorinImage& image, const wchar_t* path);
    // The JPEG writer object (ImageExporterJpeg.cpp).
    bool WriteJpeg(const FormatRow& row, const CQuorinImage& image, const wchar_t* path);
    void StartJpegWriter();
    void CloseJpegWriter();
    // The TIFF writers (ImageExporterTiff.cpp, ImageExporterTiffExif.cpp). A single-file export
    // opens and closes its file for each image; a multi-page file stays open until the image
    // description changes or the export ends. Every page is complete in the file (directory,
    // EXIF directory and GeoTIFF keys written) before its writer returns true.
    bool WriteTiff(const FormatRow& row, const CQuorinImage& image, const wchar_t* path);
    bool WriteMultiPageTiff(const FormatRow& row, const CQuorinImage& image, const wchar_t* path);
    bool StartTiffImage(const CQuorinImage& image);
    bool WriteTiffPage(const CQuorinImage& image, bool keepYuv10Bit);
    void SetTiffPageTags(const CQuorinImage& image);
    bool WriteTiffExif(const CQuorinImage& image);
    void SetTiffCameraEntries(const CQuorinImage& image);
    bool WriteGeoTiffKeys(const CQuorinImage& image);
    // The FITS writer object (ImageExporterFits.cpp).
    bool WriteFits(const FormatRow& row, const CQuorinImage& image, const wchar_t* path);
    void StartFitsWriter();
    void StartFitsCubeWriter();
    void CloseFitsWriter();
    // The DPX writer object (ImageExporterDpx.cpp).
    bool WriteDpx(const FormatRow& row, const CQuorinImage& image, const wchar_t* path);
    void StartDpxWriter();
    void FinishDpxWriter();

    CQuorinImageConverter converter_;
    ImageInfo cachedInfo_;
    std::wstring numberPattern_ = L"%01d";
    std::wstring baseName_;
    std::wstring numberText_;
    std::wstring lastFileName_;
    wchar_t separator_ = L'-';
    ExporterSettings settings_;
    std::int32_t counter_ = 0;
    FIBITMAP* bitmap_ = nullptr;
    std::int32_t timestampFormat_ = 0;
    std::array<bool, static_cast<std::size_t>(Mode::Count)> modes_{};
    bool tiffExif_ = false;
    bool numbered_ = false;
    CGPSUtils gps_;
    RecordSettings recordSettings_;
    std::int32_t jpegQualityPreset_ = 0;
    bool jpegGpuColor_ = false;
    bool jpegColor_ = false;
    std::int32_t jpegBayerCode_ = 0;
    std::int32_t jpegDeviceKind_ = 1;
    std::int32_t jpegDeviceIndex_ = -1;
    std::int32_t jpegMethod_ = 0;
    mutable std::recursive_mutex lock_;
    std::unique_ptr<CJpegExporter> jpegWriter_;
    std::unique_ptr<CFitsExporter> fitsWriter_;
    std::unique_ptr<CDpxExporter> dpxWriter_;
    bool dpxForceColor_ = false;
    std::unique_ptr<CIppImageExport> imageExport_;
    std::uint32_t suggestedFormat_ = 0;
    std::uint32_t suggestedBitDepth_ = 0;
    std::uint32_t suggestedRealBitDepth_ = 0;
    std::unique_ptr<CIppImageInitParam> record_;
    CQuorinImage workImage_;
    std::int32_t lzw_ = 0;
    std::unique_ptr<exporter::detail::TiffFile> tiff_;
};

// The public facade: one implementation object, created and deleted with the facade; every
// call forwards to it.
class YImageExporter {
  public:
    YImageExporter() : impl_(std::make_unique<CQuorinImageExporter>()) {}
    virtual ~YImageExporter() = default;
    YImageExporter(const YImageExporter&) = delete;
    YImageExporter& operator=(const YImageExporter&) = delete;

    bool BeginBmpExport(const wchar_t* path, int digits, std::int32_t first) {
        return impl_->BeginBmpExport(path, digits, first);
    }
    bool BeginBmpExportToPaths() { return impl_->BeginBmpExportToPaths(); }
    bool BeginDngExport(const wchar_t* path, std::int32_t option, std::uint64_t value,
                        const wchar_t* text, int digits, std::int32_t first) {
        return impl_->BeginDngExport(path, option, value, text, digits, first);
    }
    bool BeginDngExportToPaths(std::int32_t option, std::uint64_t value, const wchar_t* text) {
        return impl_->BeginDngExportToPaths(option, value, text);
    }
    bool BeginDpxExport(const wchar_t* path, bool forceColor, int digits, std::int32_t first) {
        return impl_->BeginDpxExport(path, forceColor, digits, first);
    }
    bool BeginDpxExportToPaths(bool forceColor) { return impl_->BeginDpxExportToPaths(forceColor); }
    // A cube export writes every image into one file.
    bool BeginFitsExport(const wchar_t* path, bool cube, int option, int digits,
                         std::int32_t first) {
        return cube ? impl_->BeginFitsCubeExport(path, option, digits, first)
                    : impl_->BeginFitsExport(path, option, digits, first);
    }
    bool BeginFitsExportToPaths(int option) { return impl_->BeginFitsExportToPaths(option); }
    bool BeginJpeg2000Export(const wchar_t* path, int digits, std::int32_t first) {
        return impl_->BeginJpeg2000Export(path, digits, first);
    }
    bool BeginJpeg2000ExportToPaths() { return impl_->BeginJpeg2000ExportToPaths(); }
    bool BeginJpegExport(const wchar_t* path, int digits, std::int32_t first) {
        return impl_->BeginJpegExport(path, digits, first);
    }
    bool BeginJpegExportToPaths() { return impl_->BeginJpegExportToPaths(); }
    bool BeginJpegXrExport(const wchar_t* path, std::int32_t quality, int digits,
                           std::int32_t first) {
        return impl_->BeginJpegXrExport(path, quality, digits, first);
    }
    bool BeginJpegXrExportToPaths(std::int32_t quality) {
        return impl_->BeginJpegXrExportToPaths(quality);
    }
    bool BeginPngExport(const wchar_t* path, int digits, std::int32_t first) {
        return impl_->BeginPngExport(path, digits, first);
    }
    bool BeginPngExportToPaths() { return impl_->BeginPngExportToPaths(); }
    // A multi-page export writes the images as the pages of one file.
    bool BeginTiffExport(const wchar_t* path, bool multiPage, int digits, std::int32_t first,
                         std::int32_t lzw) {
        return multiPage ? impl_->BeginMultiPageTiffExport(path, digits, first, lzw)
                         : impl_->BeginTiffExport(path, digits, first, lzw);
    }
    bool BeginTiffExportToPaths() { return impl_->BeginTiffExportToPaths(); }

    bool ExportImage(const YImage& image, wchar_t* fileName) {
        return impl_->ExportImage(image.GetImageObject(), fileName);
    }
    bool ExportImageToPath(const YImage& image, const wchar_t* path) {
        return impl_->ExportImageToPath(image.GetImageObject(), path);
    }
    bool EndExport() { return impl_->EndExport(); }
    bool EndPathExport() { return impl_->EndPathExport(); }

    bool SetNameSeparator(wchar_t separator) { return impl_->SetNameSeparator(separator); }
    void SetTimestampFormat(std::int32_t format) { impl_->SetTimestampFormat(format); }
    std::int32_t GetTimestampFormat() const { return impl_->GetTimestampFormat(); }
    void SetTiffExif(bool enable) { impl_->SetTiffExif(enable); }
    void SetJpegMethod(std::int32_t method) { impl_->SetJpegMethod(method); }
    void SetJpegBayerCode(std::int32_t code) { impl_->SetJpegBayerCode(code); }
    void SetJpegColorFlag(bool enable) { impl_->SetJpegColorFlag(enable); }
    void SetJpegGpuColorProcessing(bool enable) { impl_->SetJpegGpuColorProcessing(enable); }
    bool SetJpegDevice(std::int32_t kind, std::int32_t index) {
        return impl_->SetJpegDevice(kind, index);
    }
    bool SetJpegQualityPreset(std::int32_t preset) { return impl_->SetJpegQualityPreset(preset); }
    bool SetJpegColorProcessing(YImageColorProcessing* processing) {
        return impl_->SetJpegColorProcessing(processing);
    }
    bool SetJpegExifTag(std::uint16_t tagId, std::uint16_t tagType, std::uint32_t count,
                        const void* value) {
        return impl_->SetJpegExifTag(tagId, tagType, count, value);
    }
    std::int32_t GetJpegQualityPreset() const { return impl_->GetJpegQualityPreset(); }

    std::int32_t GetLastErrorCode() const { return impl_->GetLastErrorCode(); }
    void SetErrorReporting(bool log, bool messageBox, bool verbose) {
        impl_->SetErrorReporting(log, messageBox, verbose);
    }

  private:
    std::unique_ptr<CQuorinImageExporter> impl_;
};
