// The imaging library's still-image export: a parameter record chooses the file format, the
// exporter asks which pixel layout the format takes for a given source, converts into it, and
// hands the converted planes over with the target path. The record classes are declared here
// (the JPEG record with the JPEG encoder); each format is one row of detail/StillFormats.cpp.
// The libraries' messages go to the debug output.
//
// Pixel layouts that ExportToFileU takes (rows packed without gaps, top row first):
//   format 100, 8 bits:  one byte a pixel, real bit depth 8
//   format 100, 16 bits: one little-endian u16 a pixel, real bit depth 9-16 (bits at the bottom)
//   format 200, 24 bits: B, G, R bytes, real bit depth 8
//   format 200, 48 bits: B, G, R little-endian u16 samples, real bit depth 9-16
#pragma once

#include <cstdint>

// Format kinds of the records.
enum IppImageFormatType : int {
    kIppImageBmp = 0,
    kIppImageJpeg = 1,
    kIppImageJpegXr = 2,
    kIppImageJpeg2000 = 3,
    kIppImagePng = 4,
    kIppImageDng = 9,
};

class CIppImageInitParam {
  public:
    virtual ~CIppImageInitParam() = default;
    virtual int GetFormatType() const = 0;
};

class CBMPIppImageInitParam : public CIppImageInitParam {
  public:
    int GetFormatType() const override { return kIppImageBmp; }
};

class CPNGIppImageInitParam : public CIppImageInitParam {
  public:
    int GetFormatType() const override { return kIppImagePng; }
};

// Quality 1-100; 100 is lossless.
class CJPEGXRIppImageInitParam : public CIppImageInitParam {
  public:
    int GetFormatType() const override { return kIppImageJpegXr; }
    std::int32_t quality = 75;
};

// Quality 1-99 sets the compression ratio 100 / quality (lossy wavelet); 100 is lossless.
// A nonzero codestream flag writes a bare JPEG 2000 codestream instead of a JP2 file.
class CJPEG2000IppImageInitParam : public CIppImageInitParam {
  public:
    int GetFormatType() const override { return kIppImageJpeg2000; }
    std::int32_t quality = 75;
    std::int32_t codestreamOnly = 0;
};

// The option is the colour-filter pattern of a mono raw frame (0 GB-RG, 1 GR-BG, 2 BG-GR,
// 3 RG-GB); any other value writes the samples as linear (demosaiced or grey) data. The text
// names the camera model (empty: "Tessal"). The value travels with the record unread.
class CDNGRIppImageInitParam : public CIppImageInitParam {
  public:
    static constexpr int kTextCapacity = 260;
    int GetFormatType() const override { return kIppImageDng; }
    std::int32_t option = 0;
    wchar_t text[kTextCapacity] = {};
    std::uint8_t value[8] = {};
};

// Time and time code of the frame written (DNG), and EXIF bytes that the file may carry.
struct CIppImageParam {
    std::uint32_t seconds = 0;  // since 1970-01-01 UTC
    std::uint16_t milliseconds = 0;
    std::uint16_t microseconds = 0;
    const std::uint8_t* exif = nullptr;
    std::uint16_t exifLength = 0;
    std::uint32_t ltcTimeCode = 0;  // SMPTE, packed decimal digits, hours in the high byte
    std::uint8_t ltcPresent = 0;
    std::uint32_t reserved = 0;
};

class CIppImageExport {
  public:
    CIppImageExport() = default;
    virtual ~CIppImageExport() = default;
    CIppImageExport(const CIppImageExport&) = delete;
    CIppImageExport& operator=(const CIppImageExport&) = delete;

    // The layout (format, bit depth, real bit depth) in which the record's format takes a
    // source of the given layout. False for a record of no known kind or a source format that
    // no layout fits.
    bool SuggestFormat(const CIppImageInitParam* record, std::uint32_t format,
                       std::uint32_t bitDepth, std::uint32_t realBitDepth,
                       std::uint32_t& suggestedFormat, std::uint32_t& suggestedBitDepth,
                       std::uint32_t& suggestedRealBitDepth);
    // Takes the record for the following exports (it stays the caller's). False for a record
    // of no known kind or with settings out of range. The flag and the name are not used.
    bool InitializeU(const CIppImageInitParam* record, bool reserved, const wchar_t* name);
    // Writes one image in one of the layouts above to `path` (replacing a file there). The
    // planes come last first; the formats here use the first plane only. False when not
    // initialised, for a layout not listed, or when the file cannot be written.
    bool ExportToFileU(std::uint32_t width, std::uint32_t height, std::uint32_t bitDepth,
                       std::uint32_t realBitDepth, std::uint32_t format, const std::uint8_t* plane2,
                       const std::uint8_t* plane1, const std::uint8_t* plane0, const wchar_t* path,
                       const CIppImageParam* param);
    void UnInitialize() { record_ = nullptr; }

  private:
    const CIppImageInitParam* record_ = nullptr;
};
