// CQuorinSequencerDisk: uncompressed frames (compression 0) in a sequence file on disk. Frame N
// lies at a fixed stride (trueImageSize) from the first frame, its FrameTimestamp right behind
// the pixels; every transfer is whole sectors, so that the file also works unbuffered (O_DIRECT).
// Per-frame metadata items go to the side file "%s.metadata".
//
// The base's fileLock_ guards the file, the indices and the header during reads, writes,
// truncation, sorting and flushing. OnFrameWritten runs after it is released.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/AlignedBuffer.h"
#include "platform/File.h"
#include "seqlib/Codes.h"
#include "seqlib/MetadataFile.h"
#include "seqlib/Sequencer.h"

class CQuorinSequencerDisk : public YSequencer {
  public:
    CQuorinSequencerDisk() = default;
    ~CQuorinSequencerDisk() override;

    // A new, empty sequence file for writing (any existing file of the path is replaced).
    // kErrInvalidWriteHandle when the file cannot be created.
    bool Create(std::wstring_view path, bool unbuffered);
    // An existing sequence. `readOnly` asks for read-only access and is set when only read-only
    // access could be had. kErrFileNotFound for an empty path, kErrCannotOpenFile when it cannot
    // be opened, kErrNoSequenceOrInvalidImage for an empty file or a refused header.
    bool Open(std::wstring_view path, bool& readOnly, std::uint32_t unbuffered);

    bool IsOpen() override;
    bool IsInMemory() override { return false; }
    std::int32_t GetCompressionType() override { return kCompressionRaw; }
    // True unless an open metadata file has variable-size records (which are only appended).
    bool CanRewrite() override;
    bool ReadCurrentFrame(CQuorinImage* image) override;
    // A frame whose bytes cannot be read in full is an error (kErrInvalidIndex), never a stale
    // image.
    bool ReadFrame(CQuorinImage* image, std::uint32_t frame) override;
    bool WriteFrame(CQuorinImage* image) override;
    // Stops playback, writes a changed header and closes. kErrImageNotWritten when that header
    // write failed.
    bool Close() override;
    void Flush() override;
    // Keeps frames 1 .. frame - 1; a frame past the last one changes nothing.
    void Truncate(std::uint32_t frame) override;
    void SetReadIndex(std::uint32_t index) override;
    std::uint32_t GetReadIndex() override;
    void SetWriteIndex(std::uint32_t index) override;
    std::uint32_t GetWriteIndex() override;
    void SetFrameRate(double rate) override;
    double GetFrameRate() override;
    bool GetFrameTimestamp(std::uint32_t frame, std::int32_t& seconds, std::uint16_t& milliseconds,
                           std::uint16_t& microseconds) override;
    // Rewrites the file with its frames in timestamp order: a complete new file "%s sorted"
    // (every header field and the metadata items carried along) then takes the sequence's name.
    // On any failure the original file stays as it was; a read-only sequence is not sorted
    // (kErrNoSequenceOrInvalidImage).
    bool SortByTimestamp() override;
    // Creates the metadata file while the sequence is open and holds no frame; no error code.
    bool AttachMetadataFile(std::int32_t fixedRecordSize, std::int32_t infoSize) override;

  protected:  // shared with CQuorinSequencerDiskAsync, which writes the same files
    // Open and Close without the playback stop, with fileLock_ held.
    bool OpenLocked(std::wstring_view path, bool& readOnly, bool unbuffered);
    bool CloseLocked();
    bool OpenFile(std::wstring_view path, bool& readOnly, bool unbuffered);
    // Pixels and timestamp of `frame` into the image's buffer (of trueImageSize bytes).
    bool ReadPixels(CQuorinImage& image, std::uint32_t frame);
    std::uint32_t FrameTransfer() const;
    // Frames are appended to an opened sequence only at the stride the writers lay out; any
    // other (from a damaged or foreign header) is logged and refused.
    bool AppendsAtWriterStride() const;
    // The layout of the parted frame at `offset`; false with the error code recorded.
    bool ReadPartedLayout(std::uint64_t offset, seqlib::PartedFrameLayout& layout);
    bool ReadPartedFrame(CQuorinImage& image, std::uint32_t frame, std::uint64_t fileSize);
    bool WritePixels(CQuorinImage& image);
    bool WritePartedFrame(const CQuorinImage& image);
    void ReadMetadata(CQuorinImage& image, std::uint32_t frame);
    // The image's items as the record of `frame`; true when there are none to write or no
    // metadata file. A frame's record is written before its pixels, so that a crash between
    // the two leaves a record without its frame, never a frame that shows another's items.
    bool WriteMetadata(const CQuorinImage& image, std::uint32_t frame);
    // The frame at the write index is on disk: indices, count and header state move on.
    void FrameWritten();
    // Cuts the file behind its last frame: the bytes of a write that failed go (they would
    // take up the disk and, made whole by a later write, count as a frame), and so does any
    // space reserved past the end.
    void CutAfterLastFrame();
    // Writes the header, counting FramesOnDisk(); the header stays dirty while that is fewer
    // than the frames written.
    bool WriteHeader();
    // Frames whose pixels and timestamp lie inside a file of `fileSize` bytes: each frame but
    // the last that starts in it is whole, as the next one starts behind it; the last one's own
    // length decides.
    std::uint32_t FramesHeld(std::uint64_t fileSize);
    // Frames 1 .. n are all in the file: the count that the header may store.
    virtual std::uint32_t FramesOnDisk();
    // The scratch buffer with at least `bytes` bytes; null when memory runs out. A new buffer
    // is all zeros.
    std::uint8_t* Scratch(std::size_t bytes);
    // The scratch buffer's first `used` bytes hold a record's data and timestamp: whatever
    // earlier use left behind them is cleared, so that the padding written is zeros.
    void ClearScratchBehind(std::size_t used);
    // The sort's steps, under fileLock_.
    bool WriteSortedCopy(const std::wstring& sortedPath);
    bool ReplaceBySortedCopy(const std::wstring& sortedPath);
    // The sort moves frames that lie whole at the header's stride in large transfers.
    using SortOrder = std::vector<std::pair<double, std::uint32_t>>;  // (time, frame)
    struct RawBatch {
        platform::AlignedBuffer in, out;
        std::uint32_t frames = 0;  // that each buffer holds, once prepared
        bool Prepare(std::uint64_t stride);
    };
    // Every frame's pixels and timestamp lie inside the file at a valid stride.
    bool HoldsWholeRawFrames();
    bool SameRawLayout(const CQuorinSequencerDisk& sorted) const;
    // The metadata file holds a record of `frame` itself: frames past its last record (which a
    // read would give the last one) get none in the sorted copy.
    bool HoldsMetadataRecord(std::uint32_t frame);
    // Every frame's (time, frame) in frame order from reads of many frames or of the sectors
    // that hold each timestamp; false when a read fails (the frames are then asked one by one).
    bool GatherRawTimestamps(SortOrder& order, RawBatch& batch);
    // The frames of order[position - 1 ...] that one batch holds, read in file order and written
    // at `position` of the sorted copy with their metadata records: the count moved, 0 with the
    // error code recorded when a read or write failed.
    std::uint32_t MoveRawFrames(CQuorinSequencerDisk& sorted, const SortOrder& order,
                                std::uint32_t position, RawBatch& batch);

    YMetadataFile metadataFile_;
    platform::File file_;
    std::uint32_t sectorBytes_ = seqlib::kLargeSectorSize;
    std::wstring path_;
    bool readOnly_ = false;
    bool headerDirty_ = false;
    platform::AlignedBuffer scratch_;
    std::size_t scratchDirty_ = 0;  // scratch bytes past this are zero
};
