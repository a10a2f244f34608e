// CQuorinSequencerDiskCompress: sequence files whose frames are coded without loss by
// run-length, Huffman or LZ coding (compression codes 2 to 7), one record per frame with its
// timestamp, found through the frame index ("%s.idx" or "%s:index", optionally copied behind
// the records). The file, the index and the record rule are the compressed-record core's
// (CompressedRecordFile); this class adds the coding, the geometry checks and the metadata file.
//
// The class lock (the base's fileLock_) guards the file, the index, the codecs and the indices;
// OnFrameWritten is called after it is left.
#pragma once

#include <cstdint>
#include <string_view>

#include "seqlib/compressed/CompressedDiskSequencer.h"
#include "seqlib/compressed/LosslessCodecs.h"

class CQuorinSequencerDiskCompress : public CompressedDiskSequencer {
  public:
    CQuorinSequencerDiskCompress() : CompressedDiskSequencer(seqlib::CompressedKind{}) {}
    ~CQuorinSequencerDiskCompress() override;

    // A new sequence of compression `code` (2-7) at `path`, its index in "%s.idx" when
    // `useIndexFile`, else in "%s:index". 46 when the file or the index cannot be made.
    bool Create(std::wstring_view path, bool useIndexFile, std::int32_t code, bool appendIndexCopy);
    // An existing sequence; a missing index is restored from the appended copy or rebuilt
    // (unless read-only or `allowRebuild` is false: 61), a new one named by `useIndexFile`.
    // `readOnly` in: open read-only; out: true when the file could only be read.
    bool Open(std::wstring_view path, bool allowRebuild, bool useIndexFile, bool* readOnly,
              bool appendIndexCopy);

    std::int32_t GetCompressionType() override { return header_.compression; }
    bool ReadFrame(CQuorinImage* image, std::uint32_t frame) override;
    bool Close() override;

  private:
    // The codec set up for frames of `rawSize` bytes; false (code set) when the code is not
    // 2-7.
    bool PrepareCodec(std::uint64_t rawSize, std::int32_t failureCode);
    bool WriteLocked(CQuorinImage& image) override;
    // Gives the image the header's geometry and a buffer for it; false (62) when the geometry
    // is more than the file could hold.
    bool PrepareImage(CQuorinImage& image);

    seqlib::LosslessCodecs codecs_;
};
