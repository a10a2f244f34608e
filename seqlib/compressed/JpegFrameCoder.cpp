#include "seqlib/compressed/JpegFrameCoder.h"

#include <algorithm>

#include "platform/ByteReader.h"
#include "seqlib/Codes.h"
#include "seqlib/GpuDevices.h"

namespace seqlib {
namespace {

constexpr std::size_t kLengthWord = 4;
constexpr std::int32_t kModeGpu = 1;

// The layouts the device encoder takes as they are (8-bit grey, 24-bit BGR and RGB) among
// those a sequence takes.
bool DeviceTakesLayout(const ImageInfo& info) {
    const bool grey = info.imageFormat == kFormatMono || info.imageFormat == kFormatMonoBayer;
    if (grey) return info.bitDepth == 8;
    return (info.imageFormat == kFormatBgr || info.imageFormat == kFormatRgb) &&
           info.bitDepth == 24;
}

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
    Reset();
    param_.quality = std::clamp(quality, 1, 100);
    param_.lossless = lossless;
}

std::int32_t JpegFrameCoder::Code() const {
    return param_.lossless ? kCompressionLosslessJpeg : kCompressionJpeg;
}

bool JpegFrameCoder::Takes(const ImageInfo& info, bool sameOnRead) const {
    const bool grey = info.imageFormat == kFormatMono || info.imageFormat == kFormatMonoBayer;
    if (param_.lossless) return grey && (info.bitDepth == 8 || info.bitDepth == 16);
    if (grey) return info.bitDepth == 8;
    if (info.imageFormat == kFormatBgr) return info.bitDepth == 24;
    if (sameOnRead) return false;
    if (info.imageFormat == kFormatRgb) return info.bitDepth == 24;
    return info.imageFormat == kFormatBgrx && info.bitDepth == 32;
}

std::size_t JpegFrameCoder::RecordCapacity(const ImageInfo& info) const {
    return param_.lossless ? CIppJpegEncoder::LosslessRecordCapacity(
                                 info.width, info.height, info.imageFormat, info.bitDepth, 0)
                           : CIppJpegEncoder::RecordCapacity(info.width, info.height,
                                                             info.imageFormat, info.bitDepth, 0);
}

std::uint32_t JpegFrameCoder::Encode(const CQuorinImage& image, std::uint8_t* out,
                                     std::size_t capacity) {
    const ImageInfo& info = *image.GetImageInfo();
    if (onDevice_) return 0;  // frames go to the device
    if (encoderInfo_ != info) {
        JPEG_ENCODER kind = JPEG_ENCODER_CPU;
        encoderInfo_ = ImageInfo{};
        if (!encoder_.Initialize(param_, info.width, info.height, info.bitDepth, info.realBitDepth,
                                 info.imageFormat, kind, false, 0, nullptr, nullptr)) {
            return 0;
        }
        encoderInfo_ = info;
    }
    const ImageData& data = *image.GetImageData();
    if (capacity < kLengthWord ||
        !encoder_.Encode(info.width, info.height, info.bitDepth, info.realBitDepth,
                         info.imageFormat, data.plane2, data.plane1, data.plane0, out, capacity,
                         nullptr, 0)) {
        return 0;
    }
    return platform::ByteReader(std::span<const std::uint8_t>(out, kLengthWord)).U32();
}

bool JpegFrameCoder::Decode(std::span<const std::uint8_t> record, std::uint8_t* pixels,
                            std::size_t capacity) {
    return record.size() > kLengthWord &&
           decoder_.DecodeJpegData(
               record.data(), static_cast<std::uint32_t>(record.size()), pixels,
               static_cast<std::uint32_t>(std::min<std::size_t>(capacity, 0xFFFFFFFFu)));
}

bool JpegFrameCoder::ReadGeometry(std::span<const std::uint8_t> record, ImageInfo& info) {
    std::uint32_t width = 0, height = 0, bitDepth = 0, realBitDepth = 0, format = 0;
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
    encoderInfo_ = ImageInfo{};
    onDevice_ = false;
}

void JpegFrameCoder::SetEncoderOptions(bool colorEncoding, std::int32_t bayerCode) {
    colorEncoding_ = colorEncoding;
    bayerCode_ = bayerCode;
}

bool JpegFrameCoder::SetDevice(std::int32_t type, std::int32_t index, std::int32_t mode,
                               std::int32_t decoderType) {
    decoder_.SetDecoderType(DecoderTypeOf(decoderType));
    ReleaseDevice();
    deviceIndex_ = index;
    if (mode != kModeGpu || type < 2 || type > 5) return true;
    CGPUProcessStruct* device = nullptr;
    if (!LoadGpuDevice(type, index, &device) || device == nullptr) {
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
    if (device_ == nullptr || param_.lossless || !DeviceTakesLayout(info)) return false;
    Reset();
    JPEG_ENCODER kind = JPEG_ENCODER_GPU;
    if (!encoder_.Initialize(param_, info.width, info.height, info.bitDepth, info.realBitDepth,
                             info.imageFormat, kind, colorEncoding_, bayerCode_, device_,
                             &callback)) {
        return false;
    }
    if (kind != JPEG_ENCODER_GPU) {
        encoder_.UnInitialize();
        return false;
    }
    // No colour processing reaches the device from here: the identity matrix, no LUT.
    const double identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    encoder_.UpdateGPUCompression1DLut(nullptr);
    encoder_.UpdateGPUCompressionColorMatrix(identity);
    onDevice_ = true;
    return true;
}

bool JpegFrameCoder::EncodeOnDevice(const CQuorinImage& image, void* token) {
    const ImageInfo& info = *image.GetImageInfo();
    const ImageData& data = *image.GetImageData();
    return onDevice_ && encoder_.Encode(info.width, info.height, info.bitDepth, info.realBitDepth,
                                        info.imageFormat, data.plane2, data.plane1, data.plane0,
                                        token, 0, nullptr, 0);
}

}  // namespace seqlib
