// The imaging library's JPEG encoder. On the processor it encodes one image per call into the
// caller's buffer as a record: an i32 length that counts its own 4 bytes, then a baseline JPEG
// stream (8-bit grey, or colour subsampled 4:2:0), with the caller's EXIF bytes as an APP1
// segment right after SOI. Set up lossless, it writes lossless JPEG of 8- and 16-bit grey
// instead (pixmorph/LosslessJpeg.h), on the processor. On a GPU device (encoder kind
// 2, a device loaded through the GPU device manager) Encode only takes a copy of the image: a
// worker thread of the encoder encodes it and hands the stream to the CJPegEncoderCallback in three
// pieces (head up to and including the SOS segment, entropy-coded body, EOI tail), one call per
// image, in the order the images were given. This build drives no real GPU: a device loaded through
// the device manager's test backend gets the simulated device, which encodes on the processor.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "pixmorph/GPUProcessManager.h"
#include "pixmorph/ImageExport.h"

class CIpp1DLutManager;

// Encoder kinds: what Initialize is asked for and what it set up.
enum JPEG_ENCODER : std::int32_t {
    JPEG_ENCODER_CPU = 1,
    JPEG_ENCODER_GPU = 2,
    JPEG_ENCODER_CPU_ASYNC = 3,  // set up as the processor encoder
};

// The JPEG record: quality 1-100 (values outside are clamped) and the lossless flag.
class CJPEGIppImageInitParam : public CIppImageInitParam {
  public:
    int GetFormatType() const override { return kIppImageJpeg; }
    std::int32_t quality = 100;
    bool lossless = false;
};

// Receives the streams of a GPU encoder, possibly on the encoder's own thread. The pieces are
// valid during the call only.
class CJPegEncoderCallback {
  public:
    virtual void OnEncodedData(const std::uint8_t* body, std::int32_t bodyLength,
                               const std::uint8_t* head, std::int32_t headLength,
                               const std::uint8_t* tail, std::int32_t tailLength) = 0;

  protected:
    ~CJPegEncoderCallback() = default;
};

namespace pixmorph::detail {
class JpegGpuDevice;
class TurboCompressor;
}  // namespace pixmorph::detail

class CIppJpegEncoder {
  public:
    using u32 = std::uint32_t;

    // The colour matrix that leaves colours as they are: 3 x 4, by rows.
    static constexpr std::array<double, 12> kIdentityColorMatrix = {1, 0, 0, 0, 0, 1,
                                                                    0, 0, 0, 0, 1, 0};

    CIppJpegEncoder();
    ~CIppJpegEncoder();
    CIppJpegEncoder(const CIppJpegEncoder&) = delete;
    CIppJpegEncoder& operator=(const CIppJpegEncoder&) = delete;

    // Sets the encoder up for images of this geometry (an earlier set-up is undone first).
    // Kind 1 and 3 set up the processor encoder; kind 2 needs a loaded `device` and a
    // `callback` and starts the device's worker. Lossless coding sets up the processor
    // encoder whatever the kind asked for and sets `kind` to 1; it needs a side of at most
    // 65535 and a grey layout (100 or 101 at 8 or 16 bits). False for a zero size, a
    // lossless set-up that cannot be had or a kind that cannot be had; `kind` then stays. The
    // colour flag and the Bayer code are kept for the device (the simulated one encodes Bayer
    // data as grey).
    bool Initialize(const CJPEGIppImageInitParam& param, u32 width, u32 height, u32 bitDepth,
                    u32 realBitDepth, u32 format, JPEG_ENCODER& kind, bool colorEncoding,
                    std::int32_t bayerCode, CGPUProcessStruct* device,
                    CJPegEncoderCallback* callback);

    // The layout (format, bit depth, real bit depth) that Encode of the current kind takes
    // for a source of this layout: 8-bit grey for single-channel sources, the source itself
    // where it is encoded directly, else 24-bit BGR. False for format 0.
    bool SuggestFormat(const CJPEGIppImageInitParam& param, u32 format, u32 realBitDepth,
                       u32 bitDepth, u32& suggestedFormat, u32& suggestedBitDepth,
                       u32& suggestedRealBitDepth) const;

    // Tables for a GPU encoder's colour processing; kept, not applied by the simulated device.
    bool UpdateGPUCompression1DLut(const CIpp1DLutManager* lut);
    bool UpdateGPUCompressionColorMatrix(const double matrix[12]);
    // The tables last given (the look-up table manager is null when none was).
    const CIpp1DLutManager* GpuLut() const { return gpuLut_; }
    std::span<const double, 12> GpuColorMatrix() const { return gpuMatrix_; }

    // Encodes one image (rows packed, top row first; planes come last first, only the first
    // is read). Processor: `output` receives the record and holds `outputCapacity` bytes;
    // false, with nothing promised in `output`, when the record would not fit (see
    // RecordCapacity), for a layout other than 8-bit grey (100, 101), BGR or RGB (24 bits) or
    // BGRx (32 bits), or when not set up. GPU: `output` is the caller's token and unused; the
    // layouts are 100 and 101 at 8 bits, 200, 400 and 900 at 24, 600 and 700 at 16; true
    // once the image is handed to the device. EXIF bytes (at most 65533) become an APP1
    // segment; null or 0 bytes add none. Lossless: 100 or 101 at 8 bits (the real bit depth,
    // 2-8, is the stream's least precision) or at 16 bits (real bit depth 9-16, else 16).
    bool Encode(u32 width, u32 height, u32 bitDepth, u32 realBitDepth, u32 format,
                const std::uint8_t* plane2, const std::uint8_t* plane1, const std::uint8_t* plane0,
                void* output, std::size_t outputCapacity, const std::uint8_t* exif,
                std::uint32_t exifLength);

    // Undoes the set-up. A GPU device first encodes and delivers every image it holds.
    void UnInitialize();

    // The record size that Encode can need for an image of this size and layout with this many
    // EXIF bytes (the worst case of the stream plus the length word and the APP1 segment);
    // 0 for a layout Encode does not take or a size beyond 32 bits.
    static std::size_t RecordCapacity(u32 width, u32 height, u32 format, u32 bitDepth,
                                      u32 exifLength);
    // The same for lossless coding; 0 for a layout or size it does not take.
    static std::size_t LosslessRecordCapacity(u32 width, u32 height, u32 format, u32 bitDepth,
                                              u32 exifLength);

  private:
    bool EncodeOnProcessor(u32 width, u32 height, u32 bitDepth, u32 realBitDepth, u32 format,
                           const std::uint8_t* pixels, std::uint8_t* output,
                           std::size_t outputCapacity, const std::uint8_t* exif,
                           std::uint32_t exifLength);
    // The stream alone into `out`: its length, 0 when it cannot be had or does not fit.
    std::size_t BaselineStream(u32 width, u32 height, u32 bitDepth, u32 format,
                               const std::uint8_t* pixels, std::span<std::uint8_t> out);
    static std::size_t LosslessStream(u32 width, u32 height, u32 bitDepth, u32 realBitDepth,
                                      u32 format, const std::uint8_t* pixels,
                                      std::span<std::uint8_t> out);

    bool initialized_ = false;
    bool lossless_ = false;
    JPEG_ENCODER kind_ = JPEG_ENCODER_CPU;
    int quality_ = 100;
    bool colorEncoding_ = false;
    std::int32_t bayerCode_ = 0;
    const CIpp1DLutManager* gpuLut_ = nullptr;
    std::array<double, 12> gpuMatrix_ = kIdentityColorMatrix;
    std::unique_ptr<pixmorph::detail::TurboCompressor> compressor_;  // made on first use
    std::unique_ptr<pixmorph::detail::JpegGpuDevice> device_;
};
