// CQuorinWystrelBYRCompressRAM: a sequence of 8-bit mono and raw Bayer frames coded by the raw
// image codec (compression code 18) kept in memory, as the shared compressed memory sequencer
// holds them. A frame's block is a 32-bit length word E' (the codec's output length + 4), the
// codec's stream and the timestamp; it is allocated at max(2T, F) bytes (T = image size + 8)
// and the codec is given 2T - 12 bytes, so that the timestamp always fits behind its output.
// The metadata file is not supported, and a sort keeps the loop start.
#pragma once

#include <cstdint>

#include "rawcodec/Bixor.h"
#include "seqlib/compressed/CompressedMemorySequencer.h"

class CQuorinWystrelBYRCompressRAM : public seqlib::CompressedMemorySequencer {
  public:
    bool Create() { return CreateSequence(); }
    // The codec pattern of the frames written next, from the Bayer code: 0 gives 3, 1 gives 1,
    // 2 gives 2, 3 gives 0; any other code keeps the pattern.
    void SetBayerPattern(std::int32_t bayerCode);
    // The codec mode of the frames written next (0 lossless, 1 to 3 lossy), stored unchecked.
    void SetMode(std::int32_t mode) { mode_ = mode; }

    std::int32_t GetCompressionType() override { return kCompressionBixor; }

  private:
    std::int32_t FormatError(const ImageInfo& info) const override;
    bool PrepareFirstFrame(const ImageInfo& info) override;
    bool PrepareCodec(std::uint64_t, std::int32_t) override { return true; }
    std::size_t BlockAllocation(std::uint32_t fixedFrameSize) const override;
    std::uint32_t EncodeInto(const CQuorinImage& image, std::uint8_t* block,
                             std::size_t allocated) override;
    std::int32_t DecodeBlock(std::span<const std::uint8_t> block, std::uint8_t* plane,
                             std::size_t capacity) override;
    bool SortRestartsLoop() const override { return false; }

    std::int32_t mode_ = 1;
    BixorImageInfo descriptor_{};
};
