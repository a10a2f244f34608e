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

#include "seqlib/MetadataFile.h"
#include "seqlib/Sequencer.h"
#include "seqlib/compressed/CompressedRecordFile.h"
#include "seqlib/compressed/LosslessCodecs.h"

class CQuorinSequencerDiskCompress : public YSequencer {
  public:
    CQuorinSequencerDiskCompress() = default;
    ~CQuorinSequencerDiskCompress() override;

    // A new sequence of compression `code` (2-7) at `path`, its index in "%s.idx" when
    // `useIndexFile`, else in "%s:index". 46 when the file or the index cannot be made.
    bool Create(std::wstring_view path, bool useIndexFile, std::int32_t code, bool appendIndexCopy);
    // An existing sequence; a missing index is restored from the appended copy or rebuilt
    // (unless read-only or `allowRebuild` is false: 61), a new one named by `useIndexFile`.
    // `readOnly` in: open read-only; out: true when the file could only be read.
    bool Open(std::wstring_view path, bool allowRebuild, bool useIndexFile, bool* readOnly,
              bool appendIndexCopy);

    bool IsOpen() override;
    bool IsInMemory() override { return false; }
    std::int32_t GetCompressionType() override { return header_.compression; }
    bool CanRewrite() override;
    bool ReadCurrentFrame(CQuorinImage* image) override;
    bool ReadFrame(CQuorinImage* image, std::uint32_t frame) override;
    bool WriteFrame(CQuorinImage* image) override;
    bool Close() override;
    void Flush() override;
    void Truncate(std::uint32_t frame) override;
    void SetReadIndex(std::uint32_t index) override;
    std::uint32_t GetReadIndex() override;
    void SetWriteIndex(std::uint32_t index) override;
    std::uint32_t GetWriteIndex() override;
    void SetFrameRate(double rate) override;
    double GetFrameRate() override;
    bool GetFrameTimestamp(std::uint32_t frame, std::int32_t& seconds, std::uint16_t& milliseconds,
                           std::uint16_t& microseconds) override;
    bool AttachMetadataFile(std::int32_t fixedRecordSize, std::int32_t infoSize) override;

  private:
    // The codec set up for frames of `rawSize` bytes; false (code set) when the code is not
    // 2-7.
    bool PrepareCodec(std::uint64_t rawSize, std::int32_t failureCode);
    bool WriteLocked(CQuorinImage& image);
    bool WriteMetadata(const CQuorinImage& image);
    void ReadMetadata(CQuorinImage& image, std::uint32_t frame);
    // Gives the image the header's geometry and a buffer for it; false (62) when the geometry
    // is more than the file could hold.
    bool PrepareImage(CQuorinImage& image);

    seqlib::LosslessCodecs codecs_;
    YMetadataFile metadataFile_;
    seqlib::CompressedRecordFile records_{header_, seqlib::CompressedKind{}};
};
