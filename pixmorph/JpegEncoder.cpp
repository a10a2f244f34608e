/*
 * Turns raw images into JPEG, either as a length-prefixed record in the caller's buffer or by
 * handing them to a GPU device that reports through a callback. Initialize fixes the kind, the
 * quality and the lossless flag, and Encode refuses until it has succeeded. Encode then branches
 * on the kind: to the device, or to EncodeOnProcessor, which picks the baseline or lossless stream
 * and wraps it with the length word and an optional APP1 segment. The geometry comes with each
 * Encode call, since the size given to Initialize is checked but not stored. The two capacity
 * functions are static and need no set-up.
 */
#include "pixmorph/JpegEncoder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "pixmorph/ImageFormat.h"
#include "pixmorph/LosslessJpeg.h"
#include "pixmorph/detail/JpegGpuDevice.h"
#include "pixmorph/detail/JpegSegments.h"
#include "pixmorph/detail/TurboJpeg.h"
#include "platform/ByteWriter.h"

namespace {

using pixmorph::detail::App1SegmentBytes;
using pixmorph::detail::JpegPixelLayout;
using pixmorph::detail::kMaxApp1Payload;

constexpr std::size_t kLengthWord = 4;
constexpr std::size_t kSoiBytes = 2;
constexpr int kMinQuality = 1;
constexpr int kMaxQuality = 100;

// The natural bit depth of a layout the current kind takes as it is; 0 when it takes none.
std::uint32_t DirectBitDepth(JPEG_ENCODER kind, std::uint32_t format) {
    // Depths are tried from the smallest up and the first one accepted wins; the GPU and the
    // processor kinds have different acceptance rules.
    for (const std::uint32_t depth : {8u, 16u, 24u, 32u}) {
        const bool taken = kind == JPEG_ENCODER_GPU
                               ? pixmorph::detail::JpegGpuDevice::Accepts(format, depth)
                               : pixmorph::detail::DirectJpegLayout(format, depth).has_value();
        if (taken) return depth;
    }
    return 0;
}

// The lossless frame of a grey layout: 8-bit samples with a precision of the real bit depth
// (2-8, else 8), 16-bit ones with 9-16 (else 16). Empty for another layout or a side the
// stream cannot hold.
std::optional<pixmorph::LosslessJpegFrame> LosslessFrame(std::uint32_t width, std::uint32_t height,
                                                         std::uint32_t bitDepth,
                                                         std::uint32_t realBitDepth,
                                                         std::uint32_t format) {
    if (format != FORMAT_MONO && format != FORMAT_MONO_BAYER) return std::nullopt;
    if (bitDepth != 8 && bitDepth != 16) return std::nullopt;
    const std::uint32_t least = bitDepth == 8 ? 2 : 9;
    // The precision alone decides the bytes per sample, so 16-bit input must not get less than 9:
    // a real depth of 12 gives precision 12, but 8 falls back to 16 and keeps two bytes per
    // sample. An 8-bit image with a real depth of 10 gets 8.
    const pixmorph::LosslessJpegFrame frame{
        width, height, realBitDepth >= least && realBitDepth <= bitDepth ? realBitDepth : bitDepth};
    if (pixmorph::LosslessJpegBound(frame) == 0) return std::nullopt;
    return frame;
}

}  // namespace

// Constructor and destructor are defined here because the unique_ptr members need the complete
// TurboCompressor and JpegGpuDevice types, which the header only declares.
CIppJpegEncoder::CIppJpegEncoder() = default;

CIppJpegEncoder::~CIppJpegEncoder() {
    UnInitialize();
}

bool CIppJpegEncoder::Initialize(const CJPEGIppImageInitParam& param, u32 width, u32 height,
                                 u32 bitDepth, u32 realBitDepth, u32 format, JPEG_ENCODER& kind,
                                 bool colorEncoding, std::int32_t bayerCode,
                                 CGPUProcessStruct* device, CJPegEncoderCallback* callback) {
    // Undoing the old set-up comes first, so after a false return the encoder is not set up and
    // Encode refuses.
    UnInitialize();
    if (width == 0 || height == 0) return false;
    const int quality = std::clamp<int>(param.quality, kMinQuality, kMaxQuality);
    if (param.lossless) {
        if (!LosslessFrame(width, height, bitDepth, realBitDepth, format)) return false;
        // Set only once the frame is known to be codable. The switch then takes the processor
        // case, which has no way to fail, so a failed call leaves the caller's kind as it was.
        kind = JPEG_ENCODER_CPU;
    }
    switch (kind) {
        case JPEG_ENCODER_CPU:
        case JPEG_ENCODER_CPU_ASYNC:
            break;
        case JPEG_ENCODER_GPU:
            if (device == nullptr || !device->IsLoaded() || callback == nullptr) return false;
            try {
                // A std::exception from starting the device becomes a plain false, with device_
                // still empty from the reset above.
                device_ = std::make_unique<pixmorph::detail::JpegGpuDevice>(callback, quality);
            } catch (const std::exception&) {
                return false;
            }
            break;
        default:
            return false;
    }
    // Reached only after every check has passed, so the members never describe a half-made set-up.
    kind_ = kind;
    lossless_ = param.lossless;
    quality_ = quality;
    colorEncoding_ = colorEncoding;
    bayerCode_ = bayerCode;
    initialized_ = true;
    return true;
}

bool CIppJpegEncoder::SuggestFormat(const CJPEGIppImageInitParam& /*param*/, u32 format,
                                    u32 /*realBitDepth*/, u32 /*bitDepth*/, u32& suggestedFormat,
                                    u32& suggestedBitDepth, u32& suggestedRealBitDepth) const {
    if (format == FORMAT_UNKNOWN) return false;
    suggestedRealBitDepth = 8;
    if (const u32 depth = DirectBitDepth(kind_, format); depth != 0) {
        suggestedFormat = format;
        // The depth is the one the encoder takes, not the source's: a 16-bit FORMAT_MONO source is
        // offered 8 bits, and the caller converts before Encode.
        suggestedBitDepth = depth;
    } else if (IsSingleChannelFormat(format)) {
        suggestedFormat = FORMAT_MONO;
        suggestedBitDepth = 8;
    } else {
        suggestedFormat = FORMAT_BGR;
        suggestedBitDepth = 24;
    }
    return true;
}

bool CIppJpegEncoder::UpdateGPUCompression1DLut(const CIpp1DLutManager* lut) {
    // Only the pointer is kept, so the table must outlive its use here. UnInitialize drops it, and
    // so does Initialize, which calls that.
    gpuLut_ = lut;
    return true;
}

bool CIppJpegEncoder::UpdateGPUCompressionColorMatrix(const double matrix[12]) {
    if (matrix == nullptr) return false;
    // The 12 values are copied, so the caller's array may go away afterwards; UnInitialize leaves
    // them in place.
    std::copy(matrix, matrix + 12, gpuMatrix_.begin());
    return true;
}

bool CIppJpegEncoder::Encode(u32 width, u32 height, u32 bitDepth, u32 realBitDepth, u32 format,
                             const std::uint8_t* /*plane2*/, const std::uint8_t* /*plane1*/,
                             const std::uint8_t* plane0, void* output, std::size_t outputCapacity,
                             const std::uint8_t* exif, std::uint32_t exifLength) {
    if (!initialized_ || plane0 == nullptr || width == 0 || height == 0) return false;
    if (exif == nullptr) exifLength = 0;
    if (exifLength > kMaxApp1Payload) return false;
    if (kind_ == JPEG_ENCODER_GPU) {
        // device_ is set here, because initialized_ together with the GPU kind means that
        // Initialize created it. The output buffer and the real bit depth are not looked at on
        // this path.
        return device_->Submit(width, height, bitDepth, format, plane0, exif, exifLength);
    }
    return EncodeOnProcessor(width, height, bitDepth, realBitDepth, format, plane0,
                             static_cast<std::uint8_t*>(output), outputCapacity, exif, exifLength);
}

bool CIppJpegEncoder::EncodeOnProcessor(u32 width, u32 height, u32 bitDepth, u32 realBitDepth,
                                        u32 format, const std::uint8_t* pixels,
                                        std::uint8_t* output, std::size_t outputCapacity,
                                        const std::uint8_t* exif, std::uint32_t exifLength) {
    const std::size_t app1 = App1SegmentBytes(exifLength);
    const std::size_t streamAt = kLengthWord + app1;
    // Demanding room for an SOI also keeps the subtraction below from wrapping around.
    if (output == nullptr || outputCapacity < streamAt + kSoiBytes) return false;

    // The stream is encoded behind the room of the length word and the APP1 segment; its SOI
    // then moves to the front and the segment goes in between, so nothing else is copied.
    const std::span<std::uint8_t> room(output + streamAt, outputCapacity - streamAt);
    const std::size_t written =
        lossless_ ? LosslessStream(width, height, bitDepth, realBitDepth, format, pixels, room)
                  : BaselineStream(width, height, bitDepth, format, pixels, room);
    if (written < kSoiBytes) return false;
    if (app1 != 0) {
        // The order matters, because the segment overwrites the SOI's old place. With a segment of
        // 104 bytes the stream starts at 108: its SOI moves from 108 to 4, the segment fills 6 to
        // 109, and the rest of the stream already lies at 110.
        std::memmove(output + kLengthWord, output + streamAt, kSoiBytes);
        pixmorph::detail::WriteApp1Segment(output + kLengthWord + kSoiBytes, exif, exifLength);
    }
    const std::size_t total = streamAt + written;
    // The length word is a signed 32-bit integer. It is written last, so the first 4 bytes of the
    // output stay as they were on each failure.
    if (total > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return false;
    platform::ByteWriter{{output, kLengthWord}}.I32(static_cast<std::int32_t>(total));
    return true;
}

std::size_t CIppJpegEncoder::BaselineStream(u32 width, u32 height, u32 bitDepth, u32 format,
                                            const std::uint8_t* pixels,
                                            std::span<std::uint8_t> out) {
    const std::optional<JpegPixelLayout> layout =
        pixmorph::detail::DirectJpegLayout(format, bitDepth);
    if (!layout) return 0;
    // Made for the first baseline image and kept through UnInitialize, so later set-ups reuse it.
    // Running out of memory counts as having no stream.
    if (!compressor_) {
        try {
            compressor_ = std::make_unique<pixmorph::detail::TurboCompressor>();
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
    std::size_t written = 0;
    if (!compressor_->Compress(pixels, width, height, *layout, quality_, out.data(), out.size(),
                               written)) {
        return 0;
    }
    return written;
}

std::size_t CIppJpegEncoder::LosslessStream(u32 width, u32 height, u32 bitDepth, u32 realBitDepth,
                                            u32 format, const std::uint8_t* pixels,
                                            std::span<std::uint8_t> out) {
    const auto frame = LosslessFrame(width, height, bitDepth, realBitDepth, format);
    // The empty options leave the predictor to the encoder and ask for no restart intervals.
    return frame ? pixmorph::EncodeLosslessJpeg(pixels, *frame, {}, out) : 0;
}

void CIppJpegEncoder::UnInitialize() {
    // Pending images are delivered during this reset, so the callback must still be alive here
    // and, as the destructor comes this way too, when the encoder is destroyed.
    device_.reset();
    initialized_ = false;
    lossless_ = false;
    kind_ = JPEG_ENCODER_CPU;
    gpuLut_ = nullptr;
}

std::size_t CIppJpegEncoder::RecordCapacity(u32 width, u32 height, u32 format, u32 bitDepth,
                                            u32 exifLength) {
    const std::optional<JpegPixelLayout> layout =
        pixmorph::detail::DirectJpegLayout(format, bitDepth);
    if (!layout || exifLength > kMaxApp1Payload) return 0;
    const std::size_t stream =
        pixmorph::detail::JpegStreamBound(width, height, layout->subsampling);
    if (stream == 0) return 0;
    const std::size_t total = kLengthWord + App1SegmentBytes(exifLength) + stream;
    return total > std::numeric_limits<std::uint32_t>::max() ? 0 : total;
}

std::size_t CIppJpegEncoder::LosslessRecordCapacity(u32 width, u32 height, u32 format, u32 bitDepth,
                                                    u32 exifLength) {
    // The storage depth is passed as the real depth too, so the bound is computed for the full
    // precision of 8 or 16.
    const auto frame = LosslessFrame(width, height, bitDepth, bitDepth, format);
    if (!frame || exifLength > kMaxApp1Payload) return 0;
    const std::size_t total =
        kLengthWord + App1SegmentBytes(exifLength) + pixmorph::LosslessJpegBound(*frame);
    return total > std::numeric_limits<std::uint32_t>::max() ? 0 : total;
}
