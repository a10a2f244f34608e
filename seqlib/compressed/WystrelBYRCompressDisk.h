// CQuorinWystrelBYRCompressDisk: sequence files of 8-bit mono and raw Bayer frames coded by the
// raw image codec (compression code 18), losslessly (mode 0) or at one of its lossy levels.
// A record is a 32-bit length word E' (the codec's output length + 4), the codec's stream and
// the timestamp at min(E', F) (E' without a fixed frame size F). The index entry stores L + 8
// (L = F or E') and records follow each other at L + 16, so 8 bytes that are never written lie
// behind every record; the last record's read comes back short by them.
#pragma once

#include <cstdint>
#include <string_view>

#include "rawcodec/Bixor.h"
#include "seqlib/compressed/CompressedDiskSequencer.h"

class CQuorinWystrelBYRCompressDisk : public seqlib::CompressedDiskSequencer {
  public:
    CQuorinWystrelBYRCompressDisk() : CompressedDiskSequencer(seqlib::CompressedKind{0, 8}) {}

    bool Create(std::wstring_view path, bool useIndexFile, bool appendIndexCopy);
    bool Open(std::wstring_view path, bool allowRebuild, bool useIndexFile, bool* readOnly,
              bool appendIndexCopy) {
        return OpenSequence(path, allowRebuild, useIndexFile, readOnly, appendIndexCopy);
    }
    // The codec pattern of the frames written next, from the Bayer code: 0 gives 3, 1 gives 1,
    // 2 gives 2, 3 gives 0; any other code keeps the pattern.
    void SetBayerPattern(std::int32_t bayerCode);
    // The codec mode of the frames written next (0 lossless, 1 to 3 lossy), stored unchecked.
    void SetMode(std::int32_t mode) { mode_ = mode; }

    std::int32_t GetCompressionType() override { return header_.compression; }

  private:
    std::int32_t FormatError(const ImageInfo& info) const override;
    bool PrepareCodec(std::uint64_t, std::int32_t) override { return true; }
    std::uint32_t EncodeFrame(const CQuorinImage& image) override;
    std::int32_t DecodeBlock(std::span<const std::uint8_t> block, std::uint8_t* plane,
                             std::size_t capacity) override;

    std::int32_t mode_ = 1;
    BixorImageInfo descriptor_{};
};
