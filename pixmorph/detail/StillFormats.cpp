/*
 * Matches an export record to its encoder through a constant table that is searched by the
 * record's kind. The kind alone picks the row; the row's `accepts` then checks the record's real
 * class and settings. Only after that may `encode` run, because it casts the record without a
 * check. The `encode` lambdas unpack class-specific settings into plain arguments, so the encoders
 * need not know the record classes.
 */
#include "pixmorph/detail/StillFormats.h"

#include <algorithm>
#include <cwchar>

#include "pixmorph/JpegEncoder.h"
#include "platform/Text.h"

namespace pixmorph::detail {
namespace {

constexpr int kMinQuality = 1;
constexpr int kMaxQuality = 100;

template <class Record>
const Record* As(const CIppImageInitParam& record) {
    return dynamic_cast<const Record*>(&record);
}

template <class Record>
bool IsA(const CIppImageInitParam& record) {
    return As<Record>(record) != nullptr;
}

template <class Record>
bool QualityInRange(const CIppImageInitParam& record) {
    // A record of another class fails here before its quality is read. Both limits are valid: 1
    // and 100 pass, 0 and 101 do not.
    const Record* typed = As<Record>(record);
    return typed != nullptr && typed->quality >= kMinQuality && typed->quality <= kMaxQuality;
}

// Only rows whose `accepts` took the record run their encoder: the record has the row's class.
template <class Record>
const Record& RecordOf(const StillImage& image) {
    return static_cast<const Record&>(image.record);
}

DngSettings DngSettingsOf(const StillImage& image) {
    const auto& record = RecordOf<CDNGRIppImageInitParam>(image);
    DngSettings settings;
    settings.cfaPattern = record.option;
    // A text that fills its whole field needs no terminator: the length search stops at the
    // capacity.
    const std::size_t textLength = wcsnlen(record.text, CDNGRIppImageInitParam::kTextCapacity);
    settings.cameraModel = platform::WideToUtf8({record.text, textLength});
    if (image.param != nullptr) {
        settings.seconds = image.param->seconds;
        // With the flag at zero the optional stays empty, which keeps a time code of 0 distinct
        // from none.
        if (image.param->ltcPresent != 0) settings.ltcCode = image.param->ltcTimeCode;
    }
    return settings;
}

constexpr bool kEightBit = false;
constexpr bool kDeep = true;

constexpr StillFormat kStillFormats[] = {
    {kIppImageBmp, kEightBit, &IsA<CBMPIppImageInitParam>,
     [](const StillImage& image) { return EncodeBmp(image.raster, image.path); }},
    {kIppImageJpeg, kEightBit,
     [](const CIppImageInitParam& record) {
         // A lossless record finds this row by its kind but is refused, whatever its quality.
         return QualityInRange<CJPEGIppImageInitParam>(record) &&
                !As<CJPEGIppImageInitParam>(record)->lossless;
     },
     [](const StillImage& image) {
         // The parameters are optional: without them the encoder gets a null Exif pointer and
         // length 0.
         const CIppImageParam* param = image.param;
         return EncodeJpeg(
             image.raster, image.path, RecordOf<CJPEGIppImageInitParam>(image).quality,
             param != nullptr ? param->exif : nullptr, param != nullptr ? param->exifLength : 0);
     }},
    {kIppImageJpegXr, kDeep, &QualityInRange<CJPEGXRIppImageInitParam>,
     [](const StillImage& image) {
         return EncodeJpegXr(image.raster, image.path,
                             RecordOf<CJPEGXRIppImageInitParam>(image).quality);
     }},
    {kIppImageJpeg2000, kDeep, &QualityInRange<CJPEG2000IppImageInitParam>,
     [](const StillImage& image) {
         const auto& record = RecordOf<CJPEG2000IppImageInitParam>(image);
         return EncodeJpeg2000(image.raster, image.path, record.quality,
                               record.codestreamOnly != 0);
     }},
    {kIppImagePng, kDeep, &IsA<CPNGIppImageInitParam>,
     [](const StillImage& image) { return EncodePng(image.raster, image.path); }},
    {kIppImageDng, kDeep, &IsA<CDNGRIppImageInitParam>,
     [](const StillImage& image) {
         return EncodeDng(image.raster, image.path, DngSettingsOf(image));
     }},
};

}  // namespace

// Finding a row does not yet mean that the record is accepted. The table is static, so the pointer
// stays valid.
const StillFormat* FindStillFormat(const CIppImageInitParam* record) {
    if (record == nullptr) return nullptr;
    const int kind = record->GetFormatType();
    const auto row = std::ranges::find(kStillFormats, kind, &StillFormat::kind);
    return row == std::end(kStillFormats) ? nullptr : row;
}

}  // namespace pixmorph::detail
