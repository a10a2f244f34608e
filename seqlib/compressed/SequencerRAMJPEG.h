// CQuorinSequencerRAMJPEG: a sequence of JPEG-coded frames (compression code 1, baseline, and
// 17, lossless) kept in memory, one block per frame as the shared compressed memory sequencer
// keeps them: the JPEG record, then the frame's timestamp. Frames are coded by the coding the
// JPEG disk sequence uses, on the processor inside WriteFrame or on a GPU device through the
// compression queue, and records an image carries are stored as they are
// (seqlib/compressed/JpegSequencer.h); only layouts that decode back to themselves are taken
// (grey, BGR), so that every frame reads back with the sequence's geometry. A block is
// allocated at max(T, F) bytes with T = trueImageSize (the largest record + 8 rounded up to
// 8192). OnFrameWritten follows every stored frame, those the queue's worker stores included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "seqlib/compressed/CompressedMemorySequencer.h"
#include "seqlib/compressed/JpegSequencer.h"

class CQuorinSequencerRAMJPEG : public seqlib::JpegSequencer<seqlib::CompressedMemorySequencer> {
  public:
    CQuorinSequencerRAMJPEG() : JpegSequencer(true) {}

    // Closes any sequence and starts an empty one; the quality is kept within 1..100.
    bool Create(std::int32_t quality, bool lossless);

    bool AttachMetadataFile(std::int32_t, std::int32_t) override { return true; }
    // The frame's record also stays with the image (user-data kind 1, or 17 when lossless), so
    // that it can go into another JPEG sequence as it is; a frame never written leaves the
    // image without user data, and one whose record was cut to the fixed frame size reads as
    // the placeholder image (seqlib/compressed/JpegPlaceholder.h) with its timestamp and items.
    bool ReadFrame(CQuorinImage* image, std::uint32_t frame) override;

  private:
    std::int32_t FormatError(const ImageInfo& info) const override;
    ImageInfo DecodedLayout(const ImageInfo& info) const override {
        return coder_.DecodedLayout(info);
    }
    bool PrepareFirstFrame(const ImageInfo& info) override;
    bool PrepareCodec(std::uint64_t rawSize, std::int32_t failureCode) override;
    std::uint32_t EncodeInto(const CQuorinImage& image, std::uint8_t* block,
                             std::size_t allocated) override;
    std::int32_t DecodeBlock(std::span<const std::uint8_t> block, std::uint8_t* plane,
                             std::size_t capacity) override;
    // The largest record of a frame of the sequence's geometry; 0 when it cannot be coded or
    // its block would not fit in 32 bits with the timestamp behind it.
    std::uint32_t RecordBound() const;
};
