// The compressed-record core: the sequence file, its frame index and the record buffer that every
// compressed disk sequencer (JPEG, lossless, wavelet, Bixor) shares. A sequencer holds one
// CompressedRecordFile over its own header and configures it with its CompressedKind; the codec
// work stays in the sequencer.
//
// File layout (all values little-endian):
//
//   offset 0                  the 1024-byte sequence header
//   1024                      the kind's extended header (extendedHeaderSize bytes, 0 for most)
//   1024 + extended           record 1, then record 2, ...
//
//   record:  u32 E            the codec's block length, this word included
//            E - 4 bytes      the rest of the block
//            FrameTimestamp   8 bytes at T = min(E, F) with a fixed frame size F, else at T = E
//            padding          with F only: zeros up to F + 8 (a block longer than F is cut to F)
//            gap              entrySizeBias further bytes that are never written (Bixor: 8)
//
//   stored length L = F when F is set, else E; the index entry's size is L + entrySizeBias and
//   the next record starts at entry offset + entry size + 8.
//
//   index ("%s.idx" side file or "%s:index" stream): one 24-byte SequenceIndexEntry per frame,
//   entry N at (N - 1) x 24. Appended copy (optional): "TSLI", NUL, then the entries of all
//   frames, right behind the last record; header.appendedIndexOffset names it.
//
// Every size and offset read from the files is checked against the files before it sizes a
// buffer or a read. The frame count is header.allocatedFrames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/File.h"
#include "seqlib/SequenceHeader.h"
#include "seqlib/SequenceIndex.h"
#include "seqlib/Timestamps.h"

namespace seqlib {

// What differs between the kinds of compressed disk sequence.
struct CompressedKind {
    std::uint32_t extendedHeaderSize = 0;  // bytes between the header and record 1
    std::uint32_t entrySizeBias = 0;       // added to L in the entry: the gap behind each record
};

// Where the parts of one record go, from its block length E and the fixed frame size F.
struct RecordPlacement {
    std::uint32_t storedLength = 0;     // L: F when set, else E
    std::uint32_t timestampOffset = 0;  // T: min(E, F) when F is set, else E
    std::uint32_t entrySize = 0;        // L + entrySizeBias, as the index stores it
    std::uint64_t stride = 0;           // entry size + 8: from this record to the next
    bool cut = false;                   // E > F: the block is stored cut to F bytes
};
RecordPlacement PlaceRecord(std::uint32_t blockLength, std::uint32_t fixedFrameSize,
                            std::uint32_t entrySizeBias);

// A record as ReadRecord found it.
struct StoredRecord {
    // The block (first word E, 4 <= E <= its stored length); empty when the frame reads as zeros.
    std::span<const std::uint8_t> block;
    FrameTimestamp timestamp;     // the index entry's
    std::uint32_t cutLength = 0;  // E of a block that was stored cut to F (block empty), else 0
};

struct RecordFileOpenOptions {
    bool allowRebuild = true;
    IndexPlace placeForNew = IndexPlace::SideFile;
    bool appendCopy = false;
};

class CompressedRecordFile {
  public:
    CompressedRecordFile(SequenceHeader& header, CompressedKind kind)
        : header_(header), kind_(kind) {}
    CompressedRecordFile(const CompressedRecordFile&) = delete;
    CompressedRecordFile& operator=(const CompressedRecordFile&) = delete;

    bool IsOpen() const { return file_.IsOpen(); }
    bool IsReadOnly() const { return readOnly_; }
    bool HasIndex() const { return index_.IsOpen(); }
    const std::wstring& Path() const { return path_; }
    std::uint64_t FirstRecordOffset() const;
    std::uint32_t FixedFrameSize() const;
    std::optional<std::uint64_t> FileSize() { return file_.Size(); }

    // A new sequence file and index (both emptied when they exist); the header at its defaults
    // with the kind's extended header size. Returns the error code (46 when a file cannot be
    // made).
    std::int32_t Create(std::wstring_view path, IndexPlace place, bool appendCopy);
    // Opens an existing sequence: header, then the index (stream, side file, appended copy,
    // rebuild). Frames that a killed writer left behind the header's count are taken back from
    // the index when their records are whole. Returns the error code; on failure nothing stays
    // open. `readOnly` in: open read-only; out: true when the file could only be read.
    std::int32_t Open(std::wstring_view path, const RecordFileOpenOptions& options, bool& readOnly);
    // The write index an opened sequence goes on at: the saved one when it lies in 1 .. count + 1
    // and no frame was taken back, else count + 1.
    std::uint32_t WriteIndexAfterOpen() const { return writeIndexAfterOpen_; }
    // Whether the index is copied behind the records, as the last Create or Open asked.
    bool AppendsIndexCopy() const { return appendCopy_; }
    // Writes the header when it is dirty and closes both files; false when that write failed.
    bool Close(std::uint32_t writeIndex);

    void MarkHeaderDirty() { headerDirty_ = true; }
    bool HeaderDirty() const { return headerDirty_; }
    // The appended copy (when asked for), savedWriteIndex and the header with `extendedHeader`
    // (the one held, when empty) behind it. False without a writable file or when the header
    // could not be written.
    bool WriteHeader(std::uint32_t writeIndex, std::span<const std::uint8_t> extendedHeader = {});

    // The kind's extended header: zeros after Create until set, the file's after Open. Every
    // header write puts it behind the header.
    std::span<const std::uint8_t> ExtendedHeader() const { return extendedHeader_; }
    void SetExtendedHeader(std::span<const std::uint8_t> bytes);

    // The record buffer with room for at least `bytes`; null when memory runs out. It grows
    // and never shrinks, keeping what it holds; bytes it gains are zero.
    std::uint8_t* Buffer(std::size_t bytes);
    std::size_t BufferCapacity() const { return buffer_.size(); }

    // File offset of record `frame`: the first record offset for 1, and behind the last record
    // past the frame count (the first record offset when there is none). Empty when the index
    // entry that decides it does not point behind the header.
    std::optional<std::uint64_t> RecordPosition(std::uint32_t frame);
    // Entry `frame` (1-based); zeros for 0, past the count or when it cannot be read.
    SequenceIndexEntry Entry(std::uint32_t frame);

    // Writes the record whose block (E bytes, E = its first word) is at the start of the
    // buffer as frame `frame`, then its index entry; the count and the header state follow,
    // and the first frame's header goes to disk at once. 48 when a write failed; a frame that
    // was to extend the sequence then leaves no bytes behind the last record.
    std::int32_t WriteRecord(std::uint32_t frame, std::uint32_t blockLength,
                             const FrameTimestamp& timestamp, std::uint32_t nextWriteIndex);

    // Reads record `frame` (1 .. count) into the buffer. 0 with an empty block when the frame
    // reads as zeros (no entry, or a block cut to F); 62 when the entry or the block does not
    // fit the file or itself; 63 when memory runs out.
    std::int32_t ReadRecord(std::uint32_t frame, StoredRecord& record);

    // Keeps frames 1 .. frame - 1: the file and the index end behind frame - 1. Nothing for 0
    // or a frame past count + 1 (the count never grows). False when nothing was cut.
    bool Truncate(std::uint32_t frame);

  private:
    std::int32_t OpenFile(std::wstring_view path, bool& readOnly);
    bool AcceptHeader();
    // The frame count fitted to the index: no more frames than it has entries, and frames
    // whose entries and records a killed writer left behind the count taken back.
    bool FitCountToIndex();
    // Entry `frame` is the record right behind `previousEnd` that the file holds whole, with
    // the timestamp stored behind its block.
    bool IsWholeRecord(std::uint32_t frame, std::uint64_t previousEnd, std::uint64_t fileSize,
                       SequenceIndexEntry& entry);
    void CutBehindLastRecord();
    // Makes the file reach the end of the last record's gap (false when it cannot).
    bool ReachBehindLastRecord();
    void CloseFiles();

    SequenceHeader& header_;
    CompressedKind kind_;
    platform::File file_;
    SequenceIndex index_;
    std::wstring path_;
    bool readOnly_ = false;
    bool appendCopy_ = false;
    bool headerDirty_ = false;
    std::uint32_t writeIndexAfterOpen_ = 0;
    std::vector<std::uint8_t> buffer_;
    std::vector<std::uint8_t> extendedHeader_;
};

// With compressed-size logging on, keeps the smallest and largest block length seen and logs
// "Image size after compressed:*****min %d***max %d" when either changes.
void NoteCompressedSize(bool logging, std::uint32_t length, std::uint32_t& minimum,
                        std::uint32_t& maximum);

// Frames 1 .. keys.size() in ascending order of their timestamp keys (milliseconds, as
// TimestampKey gives them); frames of equal keys keep their order.
std::vector<std::uint32_t> TimestampOrder(std::span<const double> keys);
// seconds x 1000 + milliseconds + microseconds / 1000, the key frames are sorted by.
double TimestampKey(const FrameTimestamp& timestamp);

}  // namespace seqlib
