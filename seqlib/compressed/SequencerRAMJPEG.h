// CQuorinSequencerRAMJPEG: a sequence of JPEG-coded frames (compression code 1, baseline, and
// 17, lossless) kept in memory, one block per frame as the lossless memory sequence keeps them
// (seqlib/compressed/SequencerRAMCompress.h): the JPEG record, then the frame's timestamp.
// Frames are coded on the processor inside WriteFrame by the coding the JPEG disk sequence uses
// (seqlib/compressed/JpegFrameCoder.h); only layouts that decode back to themselves are taken
// (grey, BGR), so that every frame reads back with the sequence's geometry.
#pragma once

#include <cstdint>

#include "seqlib/compressed/JpegFrameCoder.h"
#include "seqlib/compressed/SequencerRAMCompress.h"

class CQuorinSequencerRAMJPEG : public CQuorinSequencerRAMCompress {
  public:
    ~CQuorinSequencerRAMJPEG() override;

    // Closes any sequence and starts an empty one; the quality is kept within 1..100.
    bool Create(std::int32_t quality, bool lossless);
    bool Close() override;

    std::int32_t Quality() const { return coder_.Quality(); }

  protected:
    std::int32_t RefusedLayout(const ImageInfo& info) override;
    std::uint32_t PrepareCoder(const ImageInfo& info, std::uint64_t bytes) override;
    std::uint32_t EncodeFrame(const CQuorinImage& image, std::uint8_t* out,
                              std::size_t capacity) override;
    void DecodeFrame(const std::uint8_t* block, std::uint32_t length, std::uint8_t* pixels,
                     std::size_t capacity) override;

  private:
    seqlib::JpegFrameCoder coder_;
};
