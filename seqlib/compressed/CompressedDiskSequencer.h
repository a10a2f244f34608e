// The parts every compressed disk sequencer shares on top of the compressed-record core: the
// file, the index and the "%s.metadata" side file opened, created and closed together, the
// read and write indices, timestamps, truncation and the per-frame metadata items. A
// sequencer derives from it and adds its coding (WriteFrame, ReadFrame).
//
// The class lock (the base's fileLock_) guards the file, the index and the indices.
#pragma once

#include <cstdint>
#include <string_view>

#include "seqlib/MetadataFile.h"
#include "seqlib/Sequencer.h"
#include "seqlib/compressed/CompressedRecordFile.h"

class CompressedDiskSequencer : public YSequencer {
  public:
    explicit CompressedDiskSequencer(seqlib::CompressedKind kind) : records_(header_, kind) {}

    bool IsOpen() override;
    bool IsInMemory() override { return false; }
    bool CanRewrite() override;
    bool ReadCurrentFrame(CQuorinImage* image) override;
    // Under the class lock: WriteLocked at the write index, then the frame-written callback.
    bool WriteFrame(CQuorinImage* image) override;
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

  protected:
    // Under the class lock. A new sequence file and index at `path` (see
    // CompressedRecordFile::Create); a metadata file left there by an earlier sequence is
    // deleted. False with the code set.
    bool CreateFiles(std::wstring_view path, bool useIndexFile, bool appendIndexCopy);
    // Under the class lock. Opens the sequence, its index and its metadata file; the indices
    // start at 1 and the saved write index. False with the code set.
    bool OpenFiles(std::wstring_view path, bool allowRebuild, bool useIndexFile, bool* readOnly,
                   bool appendIndexCopy);
    // Under the class lock. Writes a dirty header, closes everything and resets the header;
    // false (code 48) when that header could not be written.
    bool CloseFiles();

    // Writes the image's metadata items as those of frame `frame`; true when there are none.
    bool WriteMetadata(const CQuorinImage& image, std::uint32_t frame);
    // The image's metadata items become those stored for frame `frame`.
    void ReadMetadata(CQuorinImage& image, std::uint32_t frame);
    // Codes and writes the frame at the write index, the class lock held; false with the code
    // set.
    virtual bool WriteLocked(CQuorinImage& image) = 0;
    // 47 without a writable file and index, pixels or write index.
    bool CheckWritable(const CQuorinImage& image);
    // The first frame fixes the geometry; a later one that differs is refused with 64.
    bool FitGeometry(const ImageInfo& info);
    // Stores the record of `length` bytes at the start of the record buffer as the frame at
    // the write index (its metadata items first), and moves the write index on.
    bool StoreRecord(const CQuorinImage& image, std::uint32_t length);

    YMetadataFile metadataFile_;
    seqlib::CompressedRecordFile records_;
    bool appendIndexCopy_ = false;  // as the last Create or Open asked
};
