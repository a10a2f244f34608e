// CompressedDiskSequencer: what the compressed disk sequencers share on top of the record core
// (CompressedRecordFile): create and open, the indices, timestamps, metadata file, truncation,
// the header writes, and the frame write and read steps around the codec. A sequencer of one
// kind derives from it and adds its codec through the hooks below.
//
// The class lock (the base's fileLock_) guards the file, the index, the codec and the indices;
// OnFrameWritten is called after it is left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "seqlib/MetadataFile.h"
#include "seqlib/Sequencer.h"
#include "seqlib/compressed/CompressedRecordFile.h"

namespace seqlib {

class CompressedDiskSequencer : public YSequencer {
  public:
    explicit CompressedDiskSequencer(CompressedKind kind) : records_(header_, kind) {}
    ~CompressedDiskSequencer() override;

    bool IsOpen() override;
    bool IsInMemory() override { return false; }
    // Rewriting needs a fixed frame size, and a metadata file of fixed records when there is one.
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

  protected:
    // A new sequence at `path`, its index in "%s.idx" when `useIndexFile`, else "%s:index".
    // 46 when the file or the index cannot be made.
    bool CreateSequence(std::wstring_view path, bool useIndexFile, bool appendIndexCopy);
    // An existing sequence; a missing index is restored from the appended copy or rebuilt
    // (unless read-only or `allowRebuild` is false: 61), a new one named by `useIndexFile`.
    // `readOnly` in: open read-only; out: true when the file could only be read.
    bool OpenSequence(std::wstring_view path, bool allowRebuild, bool useIndexFile, bool* readOnly,
                      bool appendIndexCopy);

    // 0 when frames of `info` can be written, else the code WriteFrame fails with.
    virtual std::int32_t FormatError(const ImageInfo& info) const = 0;
    // The codec ready for frames of `rawSize` bytes of header_.imageInfo (nothing when it
    // already is); false with `failureCode` set when it refuses them.
    virtual bool PrepareCodec(std::uint64_t rawSize, std::int32_t failureCode) = 0;
    // The code a write fails with when PrepareCodec refuses the frame's geometry.
    virtual std::int32_t CodecRefusalCode() const { return kErrFeatureUnsupported; }
    // Codes `image` into the record buffer (records_.Buffer) as one block whose first word is
    // its length; that length, or 0 with the error code set.
    virtual std::uint32_t EncodeFrame(const CQuorinImage& image) = 0;
    // Decodes `block` into `plane` (`capacity` bytes); 0, or the code the read fails with
    // (the plane then holds zeros or what the decoder left).
    virtual std::int32_t DecodeBlock(std::span<const std::uint8_t> block, std::uint8_t* plane,
                                     std::size_t capacity) = 0;
    // The image's metadata items become those stored for frame `frame`.
    void ReadMetadata(CQuorinImage& image, std::uint32_t frame);
    // Whether a frame of `rawSize` bytes can come from this file; false (62, logged) for a
    // geometry a damaged header or record declares, which must not size the image's buffer.
    bool FrameFitsFile(std::uint64_t rawSize);

    // Under the class lock: the code a write of `image` is refused with before any coding (its
    // layout, a rewrite the sequence cannot make, no writable file, pixels or write index), 0
    // when it may go on.
    std::int32_t WriteRefusal(const CQuorinImage& image);
    // Under the class lock: the first frame of a sequence fixes its geometry; false (64) for a
    // later one of another geometry.
    bool AcceptGeometry(const ImageInfo& info);
    // Under the class lock: codes and writes the frame at the write index; false with the code
    // set.
    bool WriteLocked(CQuorinImage& image);
    // Under the class lock: writes `record` (a block whose first word is its length, copied
    // first) as the frame at the write index with the image's timestamp and metadata items,
    // and moves the write index on; false with the code set.
    bool StoreRecord(const CQuorinImage& image, std::span<const std::uint8_t> record);

    CompressedRecordFile records_;
    YMetadataFile metadataFile_;

  private:
    // StoreRecord of the block of `length` bytes at the start of the record buffer.
    bool StoreBlock(const CQuorinImage& image, std::uint32_t length);
    bool WriteMetadata(const CQuorinImage& image);
    // Gives the image the header's geometry and a buffer for it; false (62) when the geometry
    // is more than the file could hold.
    bool PrepareImage(CQuorinImage& image);
};

}  // namespace seqlib
