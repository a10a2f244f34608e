// CQuorinSequencerRAMCompress: a sequence of frames coded without loss (compression codes 2 to
// 7) kept in memory, as the shared compressed memory sequencer holds them. A block is allocated
// at max(T, F) bytes with T = trueImageSize (the codec's bound + 8 rounded up to 8192).
#pragma once

#include <cstdint>

#include "seqlib/compressed/CompressedMemorySequencer.h"
#include "seqlib/compressed/LosslessCodecs.h"

class CQuorinSequencerRAMCompress : public seqlib::CompressedMemorySequencer {
  public:
    // Closes any sequence and starts an empty one of compression `code`: header defaults, read
    // and write index 1. kErrSuccess.
    bool Create(std::int32_t code);

    std::int32_t GetCompressionType() override { return code_; }
    bool AttachMetadataFile(std::int32_t, std::int32_t) override { return true; }

  private:
    std::int32_t FormatError(const ImageInfo& info) const override;
    bool PrepareFirstFrame(const ImageInfo& info) override;
    bool PrepareCodec(std::uint64_t rawSize, std::int32_t failureCode) override;
    std::uint32_t EncodeInto(const CQuorinImage& image, std::uint8_t* block,
                             std::size_t allocated) override;
    std::int32_t DecodeBlock(std::span<const std::uint8_t> block, std::uint8_t* plane,
                             std::size_t capacity) override;

    seqlib::LosslessCodecs codecs_;
    std::int32_t code_ = kCompressionRle;
};
