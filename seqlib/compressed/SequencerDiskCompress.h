// CQuorinSequencerDiskCompress: sequence files whose frames are coded without loss by
// run-length, Huffman or LZ coding (compression codes 2 to 7), one record per frame with its
// timestamp, found through the frame index ("%s.idx" or "%s:index", optionally copied behind
// the records). The file, the index, the record rule and the frame steps are the shared
// compressed disk sequencer's; this class adds the coding.
#pragma once

#include <cstdint>
#include <string_view>

#include "seqlib/compressed/CompressedDiskSequencer.h"
#include "seqlib/compressed/LosslessCodecs.h"

class CQuorinSequencerDiskCompress : public seqlib::CompressedDiskSequencer {
  public:
    CQuorinSequencerDiskCompress() : CompressedDiskSequencer(seqlib::CompressedKind{}) {}

    // A new sequence of compression `code` (2-7) at `path`, its index in "%s.idx" when
    // `useIndexFile`, else in "%s:index". 46 when the file or the index cannot be made.
    bool Create(std::wstring_view path, bool useIndexFile, std::int32_t code, bool appendIndexCopy);
    // An existing sequence; a missing index is restored from the appended copy or rebuilt
    // (unless read-only or `allowRebuild` is false: 61), a new one named by `useIndexFile`.
    // `readOnly` in: open read-only; out: true when the file could only be read.
    bool Open(std::wstring_view path, bool allowRebuild, bool useIndexFile, bool* readOnly,
              bool appendIndexCopy) {
        return OpenSequence(path, allowRebuild, useIndexFile, readOnly, appendIndexCopy);
    }

    std::int32_t GetCompressionType() override { return header_.compression; }

  private:
    std::int32_t FormatError(const ImageInfo& info) const override;
    bool PrepareCodec(std::uint64_t rawSize, std::int32_t failureCode) override;
    std::uint32_t EncodeFrame(const CQuorinImage& image) override;
    std::int32_t DecodeBlock(std::span<const std::uint8_t> block, std::uint8_t* plane,
                             std::size_t capacity) override;

    seqlib::LosslessCodecs codecs_;
};
