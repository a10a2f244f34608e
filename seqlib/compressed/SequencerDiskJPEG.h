// CQuorinSequencerDiskJPEG: sequence files whose frames are JPEG records (compression code 1,
// baseline, and 17, lossless), one record per frame with its timestamp, found through the frame
// index. The file, the index, the record rule and the write steps are the shared compressed
// disk sequencer's; this class encodes frames on the processor inside WriteFrame, writes frames
// that already carry a JPEG record (user-data kind 1) as they are, hands them to a GPU device
// through the compression queue (seqlib/compressed/JpegSequencer.h), and decodes them again
// with the geometry their record declares.
//
// header.jpegSettings = quality | 0x80000000, with 0x40000000 for lossless coding.
// The class lock (the base's fileLock_) guards the file, the index, the coder and the indices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "seqlib/compressed/CompressedDiskSequencer.h"
#include "seqlib/compressed/JpegSequencer.h"

class CQuorinSequencerDiskJPEG : public seqlib::JpegSequencer<seqlib::CompressedDiskSequencer> {
  public:
    CQuorinSequencerDiskJPEG() : JpegSequencer(false, seqlib::CompressedKind{}) {}

    // A new sequence at `path`, its index in "%s.idx" when `useIndexFile`, else in "%s:index".
    // The quality is kept within 1..100. 46 when the file or the index cannot be made.
    bool Create(std::wstring_view path, bool useIndexFile, std::int32_t quality, bool lossless,
                bool appendIndexCopy);
    // An existing sequence of code 1 or 17; a missing index is restored from the appended copy
    // or rebuilt (unless read-only or `allowRebuild` is false: 61).
    bool Open(std::wstring_view path, bool allowRebuild, bool useIndexFile, bool* readOnly,
              bool appendIndexCopy);

    bool ReadFrame(CQuorinImage* image, std::uint32_t frame) override;
    // Rewrites the sequence with its frames in the order of their timestamps (equal ones keep
    // their order) through a sorted copy that then replaces the file, its index and its
    // metadata file; header fields and metadata items stay with the frames. Nothing for fewer
    // than 2 frames. A failed step leaves the original as it was (code 48). The GPU queue is
    // stopped first; a frame it lost is reported (48) and nothing is sorted.
    bool SortByTimestamp() override;

  private:
    // Writes the frames in timestamp order into `sorted`; false with the code set.
    bool WriteSortedCopy(CQuorinSequencerDiskJPEG& sorted, const std::wstring& sortedPath);
    // Puts the sorted copy's files in place of this sequence's (closed) files.
    bool ReplaceBySortedCopy(const std::wstring& path, const std::wstring& sortedPath);

    std::int32_t FormatError(const ImageInfo& info) const override;
    // The encoder sets itself up for each frame's geometry inside Encode.
    bool PrepareCodec(std::uint64_t, std::int32_t) override { return true; }
    // Encodes the frame on the processor into the record buffer; the settings go into the
    // header with the first frame. Its length, or 0 with the code set.
    std::uint32_t EncodeFrame(const CQuorinImage& image) override;
    std::int32_t DecodeBlock(std::span<const std::uint8_t> block, std::uint8_t* plane,
                             std::size_t capacity) override;
    void StoreSettings();
    // Quality and lossless flag from an opened header.
    void TakeSettings();
    // The decoded frame in `image`; false (62) when the record's geometry is not the
    // sequence's.
    bool DecodeRecord(CQuorinImage& image, std::span<const std::uint8_t> record);
};
