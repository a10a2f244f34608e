// The imaging library's JPEG decoder: reads the geometry of a baseline JPEG stream and decodes a
// JPEG record (an i32 length that counts itself, then the stream) into packed 8-bit grey or
// 24-bit BGR rows, top row first; a lossless JPEG stream (pixmorph/LosslessJpeg.h) into 8- or
// 16-bit grey rows. Every decoder type decodes on the processor here.
#pragma once

#include <cstdint>
#include <memory>

enum JPEG_DECODER_TYPE : std::int32_t {
    JPEG_DECODER_CPU = 0,
    JPEG_DECODER_MEDIA = 3,
    JPEG_DECODER_GPU = 4,
};

namespace pixmorph::detail {
class TurboDecompressor;
}  // namespace pixmorph::detail

class CIppJpegDecoder {
  public:
    using u32 = std::uint32_t;

    CIppJpegDecoder();
    ~CIppJpegDecoder();
    CIppJpegDecoder(const CIppJpegDecoder&) = delete;
    CIppJpegDecoder& operator=(const CIppJpegDecoder&) = delete;

    // Every type decodes on the processor here; the type is kept.
    bool SetDecoderType(JPEG_DECODER_TYPE type);

    // The geometry of the stream (`length` bytes): {width, height, 8, 8, 100} for grey,
    // {width, height, 24, 8, 200} for colour; lossless: {width, height, 8 or 16, precision,
    // 100}. False when the header cannot be read.
    bool ReceiveVideoInfo(const std::uint8_t* stream, u32 length, u32& width, u32& height,
                          u32& bitDepth, u32& realBitDepth, u32& format);

    // Decodes the record at `record`, of which `recordBytes` bytes may be read, into `pixels`
    // (`capacity` bytes). False, with the pixels untouched, when the length word is not between
    // 6 and `recordBytes`, the stream cannot be read, or the image does not fit the capacity;
    // a damaged stream that fails half-way can leave the pixels partly written.
    bool DecodeJpegData(const std::uint8_t* record, u32 recordBytes, std::uint8_t* pixels,
                        u32 capacity);

  private:
    JPEG_DECODER_TYPE type_ = JPEG_DECODER_CPU;
    std::unique_ptr<pixmorph::detail::TurboDecompressor> decompressor_;
};
