/*
 * Writes images as JPEG files, with ExportImage choosing the path. Pixels are brought to a layout
 * the imaging library suggests, with workImage_ as the shared conversion target, while frames that
 * arrive already encoded can be copied straight to disk. Setup is lazy: imagesWritten_ at -1 means
 * that the encoder still has to be set up by the next image. With a running manager
 * ExportThroughEncoder only queues the image, and PrepareFrame and WriteFrame finish the work as
 * callbacks. The write lock guards the counter and the sticky error shared with the worker, which
 * Close must stop before freeing what it uses.
 */
#include "export/JpegExporter.h"

#include <FreeImage.h>

#include <cwchar>

#include "export/detail/DebugText.h"
#include "imaging/GpuColorTables.h"
#include "pixmorph/FreeImageBitmap.h"
#include "pixmorph/JpegRecord.h"
#include "platform/Text.h"
#include "seqlib/Codes.h"
#include "video/GPUManager.h"

namespace {

using pixmorph::RecordWrite;

enum Method : std::int32_t { kImageExport = 0, kGpuEncoder = 1, kCpuEncoder = 2, kFreeImage = 3 };

constexpr std::int32_t kJpegRecordKind = 1;  // user-data kind of an encoded JPEG frame
constexpr std::int32_t kCloseQuality = 75;

struct Preset {
    std::int32_t quality;
    int freeImageFlags;
};

// Presets 1 and 2 save through FreeImage at their own quality: FreeImage reads the low bits of
// its save flags as the quality, and the "fast" and "accurate" flags would mean quality 1 and 2.
constexpr Preset kPresets[] = {
    {75, 0},
    {50, 50},
    {85, 85},
    {100, JPEG_QUALITYSUPERB},
    {90, JPEG_QUALITYGOOD},
    {80, JPEG_QUALITYNORMAL},
    {70, JPEG_QUALITYAVERAGE},
    {25, JPEG_QUALITYBAD},
};

// Row 0 doubles as the fallback: presets 1 to 7 pick their own row, while 0, -1 or 8 all end at
// quality 75 with flags 0.
const Preset& PresetOf(std::int32_t preset) {
    const bool listed = preset >= 1 && preset < static_cast<std::int32_t>(std::size(kPresets));
    return kPresets[listed ? preset : 0];
}

bool IsEncoderFormat(std::uint32_t format) {
    switch (format) {
        case kFormatMono:
        case kFormatMonoBayer:
        case kFormatBgr:
        case kFormatBgrx:
        case kFormatRgb:
        case kFormatBgr555:
        case kFormatBgr565:
        case kFormatUvy422:
        case kFormatYuv422:
        case kFormatUvy411:
        case kFormatUvy444:
            return true;
        default:
            return false;
    }
}

// What a GPU encoder takes as it is.
bool IsGpuDirectLayout(const ImageInfo& info) {
    switch (info.imageFormat) {
        case kFormatMono:
        case kFormatMonoBayer:
            // Deeper mono does not pass: a 16-bit frame gets false, and ExportThroughEncoder then
            // makes an 8-bit copy for the device.
            return info.bitDepth == 8;
        case kFormatBgr:
        case kFormatRgb:
        case kFormatUvy444:
            return info.bitDepth == 24;
        case kFormatUvy422:
        case kFormatYuv422:
            return info.bitDepth == 16;
        default:
            return false;
    }
}

RecordWrite WriteRecordFile(const std::uint8_t* record, std::size_t recordBytes,
                            const wchar_t* path) {
    return pixmorph::WriteJpegRecord(record, recordBytes, platform::WideToUtf8(path));
}

bool HoldsEncodedJpeg(const CQuorinImage& image) {
    const ImageData& data = *image.GetImageData();
    return data.userDataKind == kJpegRecordKind && data.userData != nullptr;
}

bool HasPixels(const CQuorinImage& image) {
    return image.GetImageData()->plane0 != nullptr;
}

}  // namespace

std::int32_t CJpegExporter::PresetQuality(std::int32_t preset) {
    return PresetOf(preset).quality;
}

int CJpegExporter::PresetFreeImageFlags(std::int32_t preset) {
    return PresetOf(preset).freeImageFlags;
}

CJpegExporter::CJpegExporter() = default;

// Close runs first so that no worker is left to call back into an object being destroyed. It
// leaves workImage_ alone, so the image is released here.
CJpegExporter::~CJpegExporter() {
    Close();
    workImage_.Release(true);
}

bool CJpegExporter::SetCompressionMethod(std::int32_t method, std::int32_t kind,
                                         std::int32_t index) {
    if (kind == 1 && method != kImageExport && method != kCpuEncoder) method = kImageExport;
    deviceKind_ = kind;
    if (method == kGpuEncoder) {
        if (kind >= 2 && kind <= 5 && !theGPUManager.LoadDeviceOfType(kind, index, &device_)) {
            deviceKind_ = 1;
            return false;
        }
    } else {
        deviceKind_ = 1;
    }
    // ReleaseDevice hands kind and index back to the GPU manager together with the pointer, so
    // they must stay those the device was loaded with.
    deviceIndex_ = index;
    method_ = method;
    encoderKind_ = method == kImageExport  ? JPEG_ENCODER_CPU
                   : method == kCpuEncoder ? JPEG_ENCODER_CPU_ASYNC
                                           : JPEG_ENCODER_GPU;
    return SetError(kErrSuccess);
}

// The value is stored unchecked and PresetOf sorts out unknown ones. FreeImage saves read it for
// each image; the other paths read it only when they set up, so a change in mid-run waits for the
// next setup.
bool CJpegExporter::SetQualityPreset(std::int32_t preset) {
    preset_ = preset;
    return SetError(kErrSuccess);
}

bool CJpegExporter::SetConverter(CQuorinImageConverter* converter) {
    std::lock_guard lock(writeLock_);
    converter_ = converter;
    imagesWritten_ = -1;
    asyncWriteError_ = 0;
    return true;
}

bool CJpegExporter::SetColorProcessing(YImageColorProcessing* processing) {
    // Without the flag the pointer is dropped and the result is still true, so
    // SetGpuColorProcessing has to be called first.
    if (gpuColorFlag_) colorProcessing_ = processing;
    return true;
}

bool CJpegExporter::SetExifTag(std::uint16_t tagId, std::uint16_t tagType, std::uint32_t count,
                               const void* value) {
    if (method_ != kImageExport && method_ != kGpuEncoder) return SetError(kErrInvalidJpegMethod);
    // Tags gather in one builder. The still-image export drops it after a written file; the
    // encoder paths keep it, so their files carry the same tags until Close.
    if (!exif_) exif_ = std::make_unique<CExif>();
    return SetError(exif_->SetTag(tagId, tagType, count, value) ? kErrSuccess : kErrAddTagFailed);
}

std::vector<std::uint8_t> CJpegExporter::ExifBytes() const {
    if (!exif_) return {};
    // The payload comes back as an array this method owns and frees with delete[] once copied. Its
    // length has 16 bits, so the narrowing to param.exifLength in ExportThroughLibrary loses
    // nothing.
    std::uint8_t* payload = nullptr;
    std::uint16_t length = 0;
    if (!exif_->BuildApp1(payload, length)) {
        exporter::detail::DebugText("Failed to get EXIF raw data.\n");
        return {};
    }
    std::vector<std::uint8_t> bytes(payload, payload + length);
    delete[] payload;
    return bytes;
}

bool CJpegExporter::ExportImage(const CQuorinImage* image, std::uint8_t freeImageFlag,
                                const wchar_t* path) {
    if (image == nullptr || path == nullptr) return SetError(kErrNoImageData);
    if (freeImageFlag != 0 || method_ == kFreeImage) return ExportThroughFreeImage(*image, path);
    if (method_ == kImageExport) return ExportThroughLibrary(*image, path);
    return ExportThroughEncoder(*image, path);
}

const CQuorinImage* CJpegExporter::PrepareForSuggested(const CQuorinImage& image) {
    const ImageInfo& info = *image.GetImageInfo();
    if (info.imageFormat == suggestedFormat_ && info.bitDepth == suggestedBitDepth_ &&
        info.realBitDepth == suggestedRealBitDepth_) {
        return &image;
    }
    if (converter_ == nullptr) return nullptr;
    const bool mono = suggestedFormat_ == kFormatMono || suggestedFormat_ == kFormatMonoBayer;
    // Mono and BGR targets take the suggested depth; for other colour formats the source's own
    // depth decides. So a suggested mono depth of 12 leads to ConvertToMono16, and an 8-bit source
    // with an RGB suggestion to ConvertToBGR24.
    const std::uint32_t realBitDepth =
        mono || suggestedFormat_ == kFormatBgr ? suggestedRealBitDepth_ : info.realBitDepth;
    bool converted;
    if (mono) {
        converted = realBitDepth == 8 ? converter_->ConvertToMono8(image, workImage_, false)
                                      : converter_->ConvertToMono16(image, workImage_, false);
    } else {
        converted = realBitDepth == 8 ? converter_->ConvertToBGR24(image, workImage_, false)
                                      : converter_->ConvertToBGR48(image, workImage_, false);
    }
    return converted ? &workImage_ : nullptr;
}

bool CJpegExporter::ExportThroughLibrary(const CQuorinImage& image, const wchar_t* path) {
    // A finished record can be written as it is, but waiting tags cannot be put into it this way;
    // then the pixels are encoded anew, and an image without pixels is refused.
    if (HoldsEncodedJpeg(image) && !exif_) {
        switch (WriteRecordFile(image.GetImageData()->userData, image.UserDataCapacity(), path)) {
            case RecordWrite::Written:
                return SetError(kErrSuccess);
            case RecordWrite::BadLength:
                return SetError(kErrNoImageData);
            case RecordWrite::Failed:
                return false;
        }
    }
    if (!HasPixels(image)) return SetError(kErrNoImageData);
    const ImageInfo& info = *image.GetImageInfo();
    // Zero means that no layout is agreed yet. The first image settles it, and later ones are
    // converted to it rather than renegotiated.
    if (suggestedFormat_ == 0) {
        exportParams_ = std::make_unique<CJPEGIppImageInitParam>();
        exportParams_->quality = PresetQuality(preset_);
        imageExport_ = std::make_unique<CIppImageExport>();
        if (!imageExport_->SuggestFormat(exportParams_.get(), info.imageFormat, info.bitDepth,
                                         info.realBitDepth, suggestedFormat_, suggestedBitDepth_,
                                         suggestedRealBitDepth_)) {
            // SuggestFormat writes through this reference, so it is set back to zero to make the
            // next image try again.
            suggestedFormat_ = 0;
            return SetError(kErrUnsupportedConversion);
        }
    }
    const CQuorinImage* prepared = PrepareForSuggested(image);
    if (prepared == nullptr) return SetError(kErrUnsupportedConversion);
    if (!imageExport_->InitializeU(exportParams_.get(), false, nullptr))
        return SetError(kErrFeatureUnsupported);

    const std::vector<std::uint8_t> exif = ExifBytes();
    const ImageInfo& out = *prepared->GetImageInfo();
    const ImageData& data = *prepared->GetImageData();
    CIppImageParam param;
    param.seconds = static_cast<std::uint32_t>(data.timestamp.seconds);
    param.milliseconds = data.timestamp.milliseconds;
    param.microseconds = data.timestamp.microseconds;
    param.exif = exif.empty() ? nullptr : exif.data();
    param.exifLength = static_cast<std::uint16_t>(exif.size());
    if (!imageExport_->ExportToFileU(out.width, out.height, out.bitDepth, out.realBitDepth,
                                     out.imageFormat, data.plane2, data.plane1, data.plane0, path,
                                     &param)) {
        return false;
    }
    exif_.reset();  // the tags belonged to this one image
    return SetError(kErrSuccess);
}

bool CJpegExporter::ExportThroughEncoder(const CQuorinImage& source, const wchar_t* path) {
    if (!IsEncoderFormat(source.GetImageInfo()->imageFormat))
        return SetError(kErrFormatNotSupportedBySequence);
    std::unique_lock writeLock(writeLock_);
    // A failed queued file can only be reported by a later call. The GPU path then refuses every
    // image until SetConverter clears the error.
    if (encoderKind_ == JPEG_ENCODER_GPU && asyncWriteError_ != 0)
        return SetError(asyncWriteError_);

    if (HoldsEncodedJpeg(source)) {
        // The copy needs no encoder, but the setup moves imagesWritten_ from -1 to 0, so the
        // increment below makes it 1; without it the first file would count as 0.
        if (imagesWritten_ == -1) SetUpEncoder(*source.GetImageInfo());
        switch (WriteRecordFile(source.GetImageData()->userData, source.UserDataCapacity(), path)) {
            case RecordWrite::Written:
                ++imagesWritten_;
                return SetError(kErrSuccess);
            case RecordWrite::BadLength:
                return SetError(kErrNoImageData);
            case RecordWrite::Failed:
                return SetError(kErrImageNotWritten);
        }
    }
    if (!HasPixels(source)) return SetError(kErrNoImageData);

    const CQuorinImage* image = &source;
    if (encoderKind_ == JPEG_ENCODER_GPU && !IsGpuDirectLayout(*source.GetImageInfo())) {
        const bool converted =
            converter_ != nullptr && (IsMonoFormat(source.GetImageInfo()->imageFormat)
                                          ? converter_->ConvertToMono8(source, workImage_, false)
                                          : converter_->ConvertToBGR24(source, workImage_, false));
        if (!converted) return SetError(kErrUnsupportedConversion);
        // From here on the converted copy counts: lastInfo_ is compared with its layout, so a run
        // of 16-bit mono frames, each converted to 8 bits, does not set up the encoder every time.
        image = &workImage_;
    }
    // The encoder is set up with the first image, and again whenever the geometry changes, so
    // that its buffer always fits the image it encodes.
    if (imagesWritten_ == -1 || ImageInfo::Differs(*image->GetImageInfo(), lastInfo_)) {
        SetUpEncoder(*image->GetImageInfo());
    }

    if (manager_.IsRunning()) {
        // WriteFrame takes this lock on the worker thread for each finished file; kept here, it
        // would hold up the worker while Queue runs.
        writeLock.unlock();
        // The path travels as raw bytes with its terminator: "a.jpg" is 6 units, or 24 bytes with
        // a 4-byte wchar_t. WriteFrame relies on that terminator.
        const std::size_t pathBytes = (std::wcslen(path) + 1) * sizeof(wchar_t);
        std::lock_guard queueLock(queueLock_);
        return SetError(manager_.Queue(image, path, static_cast<std::int32_t>(pathBytes))
                            ? kErrSuccess
                            : kErrUnsupportedConversion);
    }
    return EncodeAndWrite(*image, path);
}

// Runs with the write lock held by ExportThroughEncoder, which covers the encode buffer, the work
// image and the counter.
bool CJpegExporter::EncodeAndWrite(const CQuorinImage& image, const wchar_t* path) {
    const CQuorinImage* prepared = PrepareForSuggested(image);
    if (prepared == nullptr) return SetError(kErrUnsupportedConversion);
    const std::vector<std::uint8_t> exif = ExifBytes();
    const ImageInfo& info = *prepared->GetImageInfo();
    const ImageData& data = *prepared->GetImageData();
    const auto exifLength = static_cast<std::uint32_t>(exif.size());
    const std::size_t capacity = CIppJpegEncoder::RecordCapacity(
        info.width, info.height, info.imageFormat, info.bitDepth, exifLength);
    try {
        // The buffer only grows until Close, so it may be larger than this image needs; capacity,
        // not its size, is therefore passed on.
        if (encodeBuffer_.size() < capacity) encodeBuffer_.resize(capacity);
    } catch (const std::bad_alloc&) {
        return SetError(kErrOutOfMemory);
    }
    if (capacity == 0 || !encoder_.Encode(info.width, info.height, info.bitDepth, info.realBitDepth,
                                          info.imageFormat, data.plane2, data.plane1, data.plane0,
                                          encodeBuffer_.data(), capacity,
                                          exif.empty() ? nullptr : exif.data(), exifLength)) {
        return SetError(kErrUnsupportedConversion);
    }
    if (WriteRecordFile(encodeBuffer_.data(), capacity, path) != RecordWrite::Written) {
        return SetError(kErrImageNotWritten);
    }
    ++imagesWritten_;
    return SetError(kErrSuccess);
}

void CJpegExporter::SetUpEncoder(const ImageInfo& info) {
    // Read before the counter changes: a new setup after five files, say for another image size,
    // must leave the count at 5.
    const bool first = imagesWritten_ == -1;
    lastInfo_ = info;
    encoderParams_.quality = PresetQuality(preset_);
    encoderParams_.lossless = false;
    if (!InitializeEncoder(info)) {
        // The change of encoderKind_ lasts beyond this image: later setups go straight to the
        // processor until a method is set again or Close resets it.
        encoderKind_ = JPEG_ENCODER_CPU;
        InitializeEncoder(info);  // a second failure leaves Encode to fail with 15
    }
    if (first) imagesWritten_ = 0;
}

bool CJpegExporter::InitializeEncoder(const ImageInfo& info) {
    if (!encoder_.Initialize(encoderParams_, info.width, info.height, info.bitDepth,
                             info.realBitDepth, info.imageFormat, encoderKind_, colorFlag_,
                             bayerCode_, device_, &manager_)) {
        return false;
    }
    encoder_.SuggestFormat(encoderParams_, info.imageFormat, info.realBitDepth, info.bitDepth,
                           suggestedFormat_, suggestedBitDepth_, suggestedRealBitDepth_);
    if (encoderKind_ == JPEG_ENCODER_GPU) {
        // Only the GPU encoder gets colour tables and a worker. The tables go in after Initialize
        // and before Start, which registers this object for the callbacks and turns later exports
        // into queued ones.
        ProgramGpuColorTables(encoder_, colorProcessing_, gpuColorFlag_);
        manager_.Start(0, this);
    }
    return true;
}

bool CJpegExporter::PrepareFrame(const CQuorinImage* source, CompressQueueItem* item) {
    const ImageData& data = *source->GetImageData();
    item->image->SetTimestamp(data.timestamp.seconds, data.timestamp.milliseconds,
                              data.timestamp.microseconds);
    item->image->GetImageData()->metadata.Assign(data.metadata);
    const std::vector<std::uint8_t> exif = ExifBytes();
    const ImageInfo& info = *source->GetImageInfo();
    // This overload encodes into the item, not into encodeBuffer_. Nothing is counted yet;
    // WriteFrame does that once the file exists.
    return encoder_.Encode(info.width, info.height, info.bitDepth, info.realBitDepth,
                           info.imageFormat, data.plane2, data.plane1, data.plane0, item, 0,
                           exif.empty() ? nullptr : exif.data(),
                           static_cast<std::uint32_t>(exif.size()));
}

bool CJpegExporter::WriteFrame(CQuorinImage* image, const std::uint8_t* userData,
                               std::int32_t userLength) {
    std::lock_guard lock(writeLock_);
    if (asyncWriteError_ != 0) return false;
    const auto* path = reinterpret_cast<const wchar_t*>(userData);
    // Turns the byte count back into characters: 24 bytes give 6 units, and unit 5 has to be the
    // terminator. A zero or negative length gives 0 units and counts as a failed write.
    const std::size_t units = userLength > 0 ? std::size_t(userLength) / sizeof(wchar_t) : 0;
    const bool named = units > 0 && path[units - 1] == L'\0';
    if (!named || WriteRecordFile(image->GetImageData()->userData, image->UserDataCapacity(),
                                  path) != RecordWrite::Written) {
        asyncWriteError_ = kErrImageNotWritten;
        return false;
    }
    ++imagesWritten_;
    return true;
}

bool CJpegExporter::ExportThroughFreeImage(const CQuorinImage& image, const wchar_t* path) {
    const ImageInfo& info = *image.GetImageInfo();
    const bool mono = IsMonoFormat(info.imageFormat);
    // The bitmap is kept from image to image and replaced when the geometry changes or an earlier
    // allocation failed.
    if (bitmap_ == nullptr || ImageInfo::Differs(info, lastInfo_)) {
        pixmorph::UnloadBitmap(bitmap_);
        lastInfo_ = info;
        bitmap_ = pixmorph::AllocateBitmap(info.width, info.height, mono ? 8 : 24);
    }
    if (!HasPixels(image)) return SetError(kErrNoImageData);
    if (bitmap_ == nullptr) return SetError(kErrOutOfMemory);
    const bool converted =
        converter_ != nullptr && (mono ? converter_->ConvertToMono8(image, workImage_, false)
                                       : converter_->ConvertToBGR24(image, workImage_, false));
    if (!converted) return SetError(kErrUnsupportedConversion);
    // FreeImage keeps its rows bottom-up, hence the copy by rows. The last argument is the row
    // length in bytes: 640 pixels make 640 bytes in mono and 1920 in BGR.
    pixmorph::CopyTopDownRows(bitmap_, workImage_.GetImageData()->plane0,
                              std::size_t{info.width} * (mono ? 1 : 3));
    if (!pixmorph::SaveJpeg(bitmap_, platform::WideToUtf8(path), PresetFreeImageFlags(preset_)))
        return false;
    return SetError(kErrSuccess);
}

bool CJpegExporter::ReleaseDevice() {
    if (device_ != nullptr && theGPUManager.ReleaseDeviceOfType(deviceKind_, deviceIndex_, device_))
        deviceKind_ = 1;
    device_ = nullptr;
    deviceIndex_ = -1;
    return true;
}

bool CJpegExporter::Close() {
    // The device writes out what it still holds and the manager's worker writes the files
    // before anything is given back.
    encoder_.UnInitialize();
    manager_.Stop();
    ReleaseDevice();
    exif_.reset();
    std::vector<std::uint8_t>().swap(encodeBuffer_);
    if (imageExport_) imageExport_->UnInitialize();
    imageExport_.reset();
    exportParams_.reset();
    pixmorph::UnloadBitmap(bitmap_);

    // Taken only after Stop: the worker needs this lock in WriteFrame to finish its files, so
    // holding it earlier could block both threads.
    std::lock_guard lock(writeLock_);
    encoderParams_.quality = kCloseQuality;
    gpuColorFlag_ = colorFlag_ = false;
    bayerCode_ = 0;
    encoderKind_ = static_cast<JPEG_ENCODER>(0);
    deviceKind_ = 1;
    converter_ = nullptr;
    colorProcessing_ = nullptr;
    preset_ = 0;
    imagesWritten_ = -1;
    suggestedFormat_ = suggestedBitDepth_ = suggestedRealBitDepth_ = 0;
    lastInfo_ = {};
    return true;
}
