// The frame index of a compressed disk sequence: one fixed-size entry per frame (24 bytes, or 32
// for the video sequences) with the record's offset, size and timestamp, kept in a side file
// "%s.idx" or in the sibling stream "%s:index". On flush a copy may be appended to the sequence
// file itself behind the last record (the "TSLI" marker, then the entries). When neither index
// exists on opening, the copy is restored, or the index is rebuilt by walking the records.
//
// Every sequencer of this kind configures one SequenceIndex with its entry size and record
// layout; all offsets, sizes and counts read from the files are checked against the files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"
#include "platform/File.h"
#include "seqlib/SequenceHeader.h"
#include "seqlib/Timestamps.h"

// The first 24 bytes of every entry; a 32-byte entry adds class-specific fields behind them.
struct SequenceIndexEntry {
    std::int64_t offset = 0;  // file offset of the record
    std::uint32_t size = 0;   // record size (the fixed frame size, or the record's length word)
    FrameTimestamp timestamp;

    // The 24 stored bytes: i64 offset, u32 size, the timestamp, 4 reserved bytes (written as 0).
    // All or nothing, as FrameTimestamp's.
    static constexpr std::uint32_t kStoredSize = 24;
    static SequenceIndexEntry Read(platform::ByteReader& reader) {
        platform::ByteReader stored = reader.Sub(kStoredSize);
        SequenceIndexEntry entry;
        entry.offset = stored.I64();
        entry.size = stored.U32();
        entry.timestamp = FrameTimestamp::Read(stored);
        return entry;
    }
    void Write(platform::ByteWriter& writer) const {
        platform::ByteWriter stored = writer.Sub(kStoredSize);
        stored.I64(offset);
        stored.U32(size);
        timestamp.Write(stored);
        stored.U32(0);
    }
};

namespace seqlib {

inline constexpr std::uint32_t kIndexEntrySize = SequenceIndexEntry::kStoredSize;
inline constexpr std::uint32_t kVideoIndexEntrySize = 32;
inline constexpr std::uint8_t kAppendedIndexMarker[5] = {'T', 'S', 'L', 'I', '\0'};
// Index copies move through a buffer of at most this many bytes.
inline constexpr std::size_t kIndexCopyChunk = 8192;

enum class IndexPlace { SideFile, Stream };

// "<path>.idx" or the sibling stream file of the sequence.
std::wstring IndexFilePath(std::wstring_view sequencePath, IndexPlace place);

// Where the records of a compressed sequence lie. A record starts with its length word L (the
// whole payload, the word included); its timestamp follows the payload, at min(L, F) with a
// fixed frame size F, else at L. The next record starts at offset + entry size + 8.
struct RecordLayout {
    std::uint64_t firstRecordOffset = kSequenceHeaderSize;
    std::uint32_t fixedFrameSize = 0;  // F; 0 = records of their own length
    // Added to F or L to give the size stored in an entry (8 for sequences that keep a further
    // 8-byte gap behind every record).
    std::uint32_t entrySizeBias = 0;
    // Video frame records: the length word covers an 8-byte head (the word, a u16 key field, a
    // u16 GOP offset), so lengths below 8 are damaged, and 32-byte entries carry the key field
    // (zero-extended) at 24 and the GOP offset at 28.
    bool videoFrameHead = false;

    // Offsets and fixed frame size from the header; negative header values count as 0.
    static RecordLayout FromHeader(const SequenceHeader& header, std::uint32_t entrySizeBias = 0);
};

class SequenceIndex {
  public:
    // `entrySize` is kIndexEntrySize or kVideoIndexEntrySize.
    explicit SequenceIndex(std::uint32_t entrySize = kIndexEntrySize)
        : entrySize_(entrySize == kVideoIndexEntrySize ? kVideoIndexEntrySize : kIndexEntrySize) {}

    std::uint32_t EntrySize() const { return entrySize_; }
    bool IsOpen() const { return file_.IsOpen(); }
    IndexPlace Place() const { return place_; }
    platform::File& Handle() { return file_; }

    // A new, empty index for reading and writing (an existing one is emptied).
    bool Create(std::wstring_view sequencePath, IndexPlace place);
    // The existing index: the stream first, then the side file.
    bool OpenExisting(std::wstring_view sequencePath, bool readOnly);
    void Close() { file_.Close(); }

    // Entry `frame` (1-based) as its entrySize stored bytes.
    bool ReadEntryBytes(std::uint32_t frame, std::span<std::uint8_t> bytes);
    bool WriteEntryBytes(std::uint32_t frame, std::span<const std::uint8_t> bytes);
    // The 24-byte part of entry `frame`. Writing stores a whole entry, any further bytes zero.
    bool ReadEntry(std::uint32_t frame, SequenceIndexEntry& entry);
    bool WriteEntry(std::uint32_t frame, const SequenceIndexEntry& entry);

    // Writes the "TSLI" copy of entries 1 .. frames at the last entry's offset + size + 8 and
    // stores its position in header.appendedIndexOffset. Nothing is written for 0 frames; false
    // when that position lies more than `gapPastEnd` bytes past the end of the file (records
    // whose entry size takes in their timestamp have the copy 8 bytes behind their end).
    bool WriteAppendedCopy(platform::File& sequence, SequenceHeader& header, std::uint32_t frames,
                           std::uint64_t gapPastEnd = 0);
    // Creates the index at `place` from the copy that header.appendedIndexOffset names. False,
    // with nothing created, when there is no copy, its marker is wrong or it does not lie
    // inside the file.
    bool RestoreAppendedCopy(platform::File& sequence, const SequenceHeader& header,
                             std::wstring_view sequencePath, IndexPlace place);
    // Fills the open index by walking the records of `sequence`, at most `maxFrames` of them.
    // The walk stops, with a log line, at the end of the file or at a record whose length is
    // below 4 or that runs past the file. Returns the number of entries written, or empty when
    // the index could not be written.
    std::optional<std::uint32_t> Rebuild(platform::File& sequence, const RecordLayout& layout,
                                         std::uint32_t maxFrames);

  private:
    bool CopyBytes(platform::File& from, std::uint64_t fromOffset, platform::File& to,
                   std::uint64_t toOffset, std::uint64_t length);

    platform::File file_;
    std::uint32_t entrySize_;
    IndexPlace place_ = IndexPlace::Stream;
};

// How OpenSequenceIndex found the index.
enum class IndexSource { Stream, SideFile, AppendedCopy, Rebuilt };

struct IndexOpenOptions {
    bool readOnly = false;     // the sequence file is open read-only
    bool allowRebuild = true;  // a missing index may be made anew
    IndexPlace placeForNew = IndexPlace::Stream;
};

// Fills a newly created index from the sequence file: the number of frames it found, or empty
// when the sequence cannot be indexed.
using IndexRebuilder = std::function<std::optional<std::uint32_t>(SequenceIndex& index)>;

// The lookup order on opening a compressed disk sequence: the stream, the side file, then
// (unless read-only or rebuilding is off) the appended copy, then a rebuild by scanning. After a
// rebuild header.allocatedFrames holds the number of records found. Empty when no index could
// be had (the caller reports kErrCannotOpenFile).
std::optional<IndexSource> OpenSequenceIndex(SequenceIndex& index, std::wstring_view sequencePath,
                                             platform::File& sequence, SequenceHeader& header,
                                             const RecordLayout& layout,
                                             const IndexOpenOptions& options);
// The same lookup with a rebuild of the caller's own (records of another shape).
std::optional<IndexSource> OpenSequenceIndex(SequenceIndex& index, std::wstring_view sequencePath,
                                             platform::File& sequence, SequenceHeader& header,
                                             const IndexOpenOptions& options,
                                             const IndexRebuilder& rebuild);

}  // namespace seqlib
