// The JPEG coding that the JPEG sequencers on disk and in memory share: the quality and lossless
// setting, the layouts a sequence takes, the processor encoder set up for the frames' geometry,
// the worst-case record size, and the record (an i32 length that counts itself, then the
// stream) coded from a frame and decoded back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "pixmorph/JpegDecoder.h"
#include "pixmorph/JpegEncoder.h"
#include "seqlib/Image.h"

namespace seqlib {

class JpegFrameCoder {
  public:
    // Quality within 1..100.
    void Configure(std::int32_t quality, bool lossless);
    std::int32_t Quality() const { return param_.quality; }
    bool IsLossless() const { return param_.lossless; }
    // Compression code 17 when lossless, else 1.
    std::int32_t Code() const;

    // The layouts the processor encoder takes as they are: grey at 8 bits (lossless also 16),
    // BGR and RGB at 24, BGRx at 32 (baseline only). `sameOnRead` keeps to those that decode
    // back to their own layout (grey, BGR).
    bool Takes(const ImageInfo& info, bool sameOnRead = false) const;
    // The largest record of a frame of this layout; 0 when the encoder cannot code it.
    std::size_t RecordCapacity(const ImageInfo& info) const;
    // Codes the frame into `out` (`capacity` bytes, at least RecordCapacity). The record's
    // length, or 0 when the encoder refused the frame.
    std::uint32_t Encode(const CQuorinImage& image, std::uint8_t* out, std::size_t capacity);
    // Decodes a record into `pixels` (`capacity` bytes); false when the stream is damaged or
    // its frame does not fit.
    bool Decode(std::span<const std::uint8_t> record, std::uint8_t* pixels, std::size_t capacity);
    // The geometry a record's stream declares; false when its header cannot be read.
    bool ReadGeometry(std::span<const std::uint8_t> record, ImageInfo& info);
    // Undoes the encoder's set-up.
    void Reset();

  private:
    CJPEGIppImageInitParam param_;
    CIppJpegEncoder encoder_;
    CIppJpegDecoder decoder_;
    ImageInfo encoderInfo_{};  // the geometry the encoder is set up for; zero when it is not
};

}  // namespace seqlib
