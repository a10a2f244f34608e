/*
 * Codes frames into length-prefixed JPEG records and back, on the processor or on a loaded GPU
 * device. Both encode paths pass a frame through ForEncoder, which asks EncodedLayout what the
 * encoder takes and converts into the shared work_ image when that differs. The processor path
 * sets the encoder up lazily in Encode and keeps it while the geometry stays the same; the device
 * path needs SetDevice and then StartOnDevice before EncodeOnDevice. The two exclude each other
 * through onDevice_, and Reset returns the encoder to neither.
 */
#include "seqlib/compressed/JpegFrameCoder.h"

#include <algorithm>

#include "platform/ByteReader.h"
#include "seqlib/Codes.h"
#include "seqlib/ErrorDetect.h"
#include "seqlib/FrameConversion.h"
#include "seqlib/GpuColorTables.h"
#include "seqlib/GpuDevices.h"

namespace seqlib {
namespace {

constexpr std::size_t kLengthWord = 4;
constexpr std::int32_t kModeGpu = 1;

// The formats a baseline sequence takes, at any bit depth the converters read.
constexpr std::uint32_t kBaselineFormats[] = {kFormatMono,   kFormatMonoBayer, kFormatBgr10Packed,
                                              kFormatBgr,    kFormatRgb,       kFormatBgrx,
                                              kFormatYuv422, kFormatUvy422,    kFormatUvy411,
                                              kFormatUvy444, kFormatBgr555,    kFormatBgr565};

// `info` with another format and bit depths, its size following.
ImageInfo WithLayout(const ImageInfo& info, std::uint32_t format, std::uint32_t bitDepth,
                     std::uint32_t realBitDepth) {
    // The size is computed in 64 bits and becomes 0 when it does not fit the 32-bit field: 640 x
    // 480 at 24 bits gives 921600, while 65536 x 65536 at 24 bits would need 12884901888 bytes and
    // gives 0.
    ImageInfo changed = info;
    changed.imageFormat = format;
    changed.bitDepth = bitDepth;
    changed.realBitDepth = realBitDepth;
    const std::uint64_t bytes = std::uint64_t{info.width} * info.height * (bitDepth / 8);
    changed.imageSize = bytes > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(bytes);
    return changed;
}

// Type 1 and every unlisted value select the GPU decoder.
JPEG_DECODER_TYPE DecoderTypeOf(std::int32_t decoderType) {
    switch (decoderType) {
        case 0:
            return JPEG_DECODER_CPU;
        case 2:
            return JPEG_DECODER_MEDIA;
        default:
            return JPEG_DECODER_GPU;
    }
}

}  // namespace

void JpegFrameCoder::Configure(std::int32_t quality, bool lossless) {
    // Encode compares just the frame geometry before it reuses the encoder, so without this reset
    // a new quality or lossless setting would not reach an encoder already set up.
    Reset();
    param_.quality = std::clamp(quality, 1, 100);
    param_.lossless = lossless;
}

std::int32_t JpegFrameCoder::Code() const {
    return param_.lossless ? kCompressionLosslessJpeg : kCompressionJpeg;
}

bool JpegFrameCoder::Takes(const ImageInfo& info) const {
    // Lossless looks at the stored depth and not at realBitDepth, so a 12-bit grey frame kept in
    // 16-bit words is taken.
    if (param_.lossless) {
        const bool grey = info.imageFormat == kFormatMono || info.imageFormat == kFormatMonoBayer;
        return grey && (info.bitDepth == 8 || info.bitDepth == 16);
    }
    return std::ranges::find(kBaselineFormats, info.imageFormat) != std::end(kBaselineFormats);
}

ImageInfo JpegFrameCoder::EncodedLayout(const ImageInfo& info) const {
    std::uint32_t format = 0, bitDepth = 0, realBitDepth = 0;
    // The frame's own layout is returned unchanged for lossless, when the encoder has no
    // suggestion, and when the suggestion matches in format and stored depth; a difference in real
    // depth alone does not cause a conversion. ForEncoder relies on this to recognise a frame that
    // needs none.
    if (param_.lossless ||
        !encoder_.SuggestFormat(param_, info.imageFormat, info.realBitDepth, info.bitDepth, format,
                                bitDepth, realBitDepth) ||
        (format == info.imageFormat && bitDepth == info.bitDepth)) {
        return info;
    }
    return WithLayout(info, format, bitDepth, realBitDepth);
}

ImageInfo JpegFrameCoder::DecodedLayout(const ImageInfo& info) const {
    const ImageInfo encoded = EncodedLayout(info);
    const bool grey = encoded.imageFormat == kFormatMono || encoded.imageFormat == kFormatMonoBayer;
    // Grey and 24-bit BGR come back as they were encoded; everything else, a 48-bit BGR frame for
    // instance, decodes to BGR with 8 bits per channel.
    if (grey || (encoded.imageFormat == kFormatBgr && encoded.bitDepth == 24)) return encoded;
    return WithLayout(info, kFormatBgr, 24, 8);
}

std::size_t JpegFrameCoder::RecordCapacity(const ImageInfo& frame) const {
    // The stream of a frame is bounded as that of the layout it decodes to, whether the
    // processor or the device (which takes layouts the processor does not) codes it.
    const ImageInfo info = DecodedLayout(frame);
    return param_.lossless ? CIppJpegEncoder::LosslessRecordCapacity(
                                 info.width, info.height, info.imageFormat, info.bitDepth, 0)
                           : CIppJpegEncoder::RecordCapacity(info.width, info.height,
                                                             info.imageFormat, info.bitDepth, 0);
}

std::uint32_t JpegFrameCoder::Encode(const CQuorinImage& image, std::uint8_t* out,
                                     std::size_t capacity) {
    const ImageInfo& info = *image.GetImageInfo();
    if (onDevice_) return 0;  // frames go to the device
    // Frames of one geometry share one set-up. encoderInfo_ is zeroed before the attempt and
    // filled in after it succeeds, so a failed Initialize is tried again with the next frame.
    if (encoderInfo_ != info) {
        JPEG_ENCODER kind = JPEG_ENCODER_CPU;
        encoderInfo_ = ImageInfo{};
        if (!encoder_.Initialize(param_, info.width, info.height, info.bitDepth, info.realBitDepth,
                                 info.imageFormat, kind, false, 0, nullptr, nullptr)) {
            return 0;
        }
        encoderInfo_ = info;
    }
    const CQuorinImage* source = ForEncoder(image);
    if (source == nullptr) return 0;
    // The layout is read from the converted frame, not from the caller's, because planes and
    // geometry must describe the same pixels.
    const ImageInfo& encoded = *source->GetImageInfo();
    const ImageData& data = *source->GetImageData();
    if (capacity < kLengthWord ||
        !encoder_.Encode(encoded.width, encoded.height, encoded.bitDepth, encoded.realBitDepth,
                         encoded.imageFormat, data.plane2, data.plane1, data.plane0, out, capacity,
                         nullptr, 0)) {
        return 0;
    }
    // The encoder has put the record's length into its first word, which is why a capacity below 4
    // bytes was refused above.
    return platform::ByteReader(std::span<const std::uint8_t>(out, kLengthWord)).U32();
}

const CQuorinImage* JpegFrameCoder::ForEncoder(const CQuorinImage& image) {
    const ImageInfo& info = *image.GetImageInfo();
    const ImageInfo encoded = EncodedLayout(info);
    // Without a conversion the caller's image is passed through uncopied. Otherwise the result
    // lives in work_ and lasts until the next conversion, so a coder can prepare one frame at a
    // time.
    if (encoded == info) return &image;
    const bool eightBits = encoded.realBitDepth == 8;
    ConversionTarget target = eightBits ? ConversionTarget::kBgr24 : ConversionTarget::kBgr48;
    if (encoded.imageFormat == kFormatMono || encoded.imageFormat == kFormatMonoBayer) {
        target = eightBits ? ConversionTarget::kMono8 : ConversionTarget::kMono16;
    } else if (encoded.imageFormat != kFormatBgr) {
        // For a suggestion that is neither grey nor BGR, the depth of the source decides between
        // 24 and 48 bits, not that of the suggestion.
        target = info.realBitDepth == 8 ? ConversionTarget::kBgr24 : ConversionTarget::kBgr48;
    }
    if (!ConvertFrame(image, work_, target)) {
        LogPrintf(L"A frame of format %u at %u bits could not be converted for the encoder\n",
                  info.imageFormat, info.bitDepth);
        return nullptr;
    }
    return &work_;
}

bool JpegFrameCoder::Decode(std::span<const std::uint8_t> record, std::uint8_t* pixels,
                            std::size_t capacity) {
    // The decoder gets the whole record, length word included, unlike ReadGeometry, which skips
    // it. The capacity is limited before the cast because 0x100000000 bytes would otherwise wrap
    // to 0.
    return record.size() > kLengthWord &&
           decoder_.DecodeJpegData(
               record.data(), static_cast<std::uint32_t>(record.size()), pixels,
               static_cast<std::uint32_t>(std::min<std::size_t>(capacity, 0xFFFFFFFFu)));
}

bool JpegFrameCoder::ReadGeometry(std::span<const std::uint8_t> record, ImageInfo& info) {
    std::uint32_t width = 0, height = 0, bitDepth = 0, realBitDepth = 0, format = 0;
    // The size test comes first so that the subtraction of the length word cannot wrap; on failure
    // `info` keeps its old content.
    if (record.size() <= kLengthWord ||
        !decoder_.ReceiveVideoInfo(record.data() + kLengthWord,
                                   static_cast<std::uint32_t>(record.size() - kLengthWord), width,
                                   height, bitDepth, realBitDepth, format)) {
        return false;
    }
    info = ImageInfo{};
    info.width = width;
    info.height = height;
    info.bitDepth = bitDepth;
    info.realBitDepth = realBitDepth;
    info.imageFormat = format;
    return true;
}

void JpegFrameCoder::Reset() {
    encoder_.UnInitialize();
    // A zero geometry makes the next Encode set the encoder up again.
    encoderInfo_ = ImageInfo{};
    onDevice_ = false;
}

void JpegFrameCoder::SetEncoderOptions(bool colorEncoding, bool gpuColorProcessing,
                                       std::int32_t bayerCode) {
    // These values are just stored; the encoder sees them at the next StartOnDevice. The processor
    // set-up in Encode does not use them.
    colorEncoding_ = colorEncoding;
    gpuColorProcessing_ = gpuColorProcessing;
    bayerCode_ = bayerCode;
}

void JpegFrameCoder::SetColorProcessing(const YImageColorProcessing* processing) {
    // A non-null processing is ignored unless SetEncoderOptions has already turned device colour
    // processing on, so the options must be set first.
    if (processing == nullptr || gpuColorProcessing_) colorProcessing_ = processing;
}

bool JpegFrameCoder::SetDevice(std::int32_t type, std::int32_t index, std::int32_t mode,
                               std::int32_t decoderType) {
    decoder_.SetDecoderType(DecoderTypeOf(decoderType));
    // The old device goes back before deviceIndex_ changes, since ReleaseGpuDevice needs the index
    // it was loaded with and ReleaseDevice resets it to -1.
    ReleaseDevice();
    deviceIndex_ = index;
    if (mode != kModeGpu || type < 2 || type > 5) return true;
    CGPUProcessStruct* device = nullptr;
    if (!LoadGpuDevice(type, index, &device) || device == nullptr) {
        // A load that reports failure may still have produced a device, which is given back here;
        // device_ stays null, so StartOnDevice will refuse.
        if (device != nullptr) ReleaseGpuDevice(type, index, device);
        return false;
    }
    device_ = device;
    deviceType_ = type;
    return true;
}

void JpegFrameCoder::ReleaseDevice() {
    if (device_ == nullptr) return;
    Reset();  // the device encoder lets go of the device first
    ReleaseGpuDevice(deviceType_, deviceIndex_, device_);
    device_ = nullptr;
    deviceType_ = 1;
    deviceIndex_ = -1;
}

bool JpegFrameCoder::StartOnDevice(const ImageInfo& info, CJPegEncoderCallback& callback) {
    if (device_ == nullptr || param_.lossless) return false;
    // Drops a processor set-up, or an earlier device one, and clears encoderInfo_, so Encode
    // starts afresh if the device refuses.
    Reset();
    JPEG_ENCODER kind = JPEG_ENCODER_GPU;
    if (!encoder_.Initialize(param_, info.width, info.height, info.bitDepth, info.realBitDepth,
                             info.imageFormat, kind, colorEncoding_, bayerCode_, device_,
                             &callback)) {
        return false;
    }
    // Initialize may succeed with another kind of encoder than the one asked for; that counts as a
    // refusal and is undone.
    if (kind != JPEG_ENCODER_GPU) {
        encoder_.UnInitialize();
        return false;
    }
    SendGpuColorTables(encoder_, colorProcessing_, gpuColorProcessing_);
    onDevice_ = true;
    return true;
}

std::int32_t JpegFrameCoder::EncodeOnDevice(const CQuorinImage& image, void* token) {
    if (!onDevice_) return kErrGpuBusy;
    // Set up on the device, the encoder suggests the layouts the device takes.
    const CQuorinImage* source = ForEncoder(image);
    if (source == nullptr) return kErrUnsupportedConversion;
    const ImageInfo& info = *source->GetImageInfo();
    const ImageData& data = *source->GetImageData();
    // The token travels in the place of the output buffer with a capacity of 0, as the stream
    // arrives later through the callback given to StartOnDevice.
    return encoder_.Encode(info.width, info.height, info.bitDepth, info.realBitDepth,
                           info.imageFormat, data.plane2, data.plane1, data.plane0, token, 0,
                           nullptr, 0)
               ? kErrSuccess
               : kErrGpuBusy;
}

}  // namespace seqlib
