// The 32-byte index of a disk video sequence (entries in VideoIndexEntry.h) over the shared
// index helper: the side file "%s.idx" or the sibling stream "%s:index", the appended copy
// ("TSLI", a NUL, then frame count * 32 bytes of entries, right behind the last record; the
// header's appended-index field holds its offset, 0 for none), and the rebuild that walks the
// records when no index is found. Callers hold the sequencer lock around every call.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/File.h"
#include "seqlib/SequenceHeader.h"
#include "seqlib/SequenceIndex.h"
#include "video/VideoIndexEntry.h"

// The records of a video sequence as the index helper walks them.
seqlib::RecordLayout VideoRecordLayout(const SequenceHeader& header);

struct VideoIndexOpenOptions {
    bool readOnly = false;
    bool allowRebuild = true;
    bool useIndexFile = false;  // a new index goes to "%s.idx", else to "%s:index"
};

// The shared index helper's options and place for a new index, from the video ones.
seqlib::IndexOpenOptions IndexOpenOptionsOf(const VideoIndexOpenOptions& options);
seqlib::IndexPlace IndexPlaceOf(bool useIndexFile);

class VideoIndex {
  public:
    bool IsOpen() const { return index_.IsOpen(); }
    seqlib::SequenceIndex& Files() { return index_; }

    // A new, empty index: "%s.idx" with `useIndexFile`, else "%s:index".
    bool Create(std::wstring_view sequencePath, bool useIndexFile);
    // The index of an existing sequence: ":index", then ".idx", then (unless read-only or
    // rebuilding is off) the appended copy, then a rebuild that walks at most the header's
    // frame count of records and stops at the end of the file; header.allocatedFrames then
    // holds the frames found. Empty when there is no index to be had.
    std::optional<seqlib::IndexSource> Open(std::wstring_view sequencePath,
                                            platform::File& sequence, SequenceHeader& header,
                                            const VideoIndexOpenOptions& options);
    void Close() { index_.Close(); }

    // Entry `frame`; all zero unless 1 <= frame <= frameCount and its 32 bytes were read.
    VideoIndexEntry ReadIndexEntry(std::uint32_t frame, std::uint32_t frameCount);
    // False for frame 0 or a failed write.
    bool WriteIndexEntry(std::uint32_t frame, const VideoIndexEntry& entry);
    // Where record `frame` lies: the first record offset for frame 1 (and for any frame of an
    // empty sequence), the entry's offset up to frameCount, and behind the last record past
    // it. Empty when the entry it needs is missing or lies before the first record.
    std::optional<std::uint64_t> SeekToRecord(std::uint32_t frame, std::uint32_t frameCount,
                                              std::uint64_t firstRecordOffset);
    // Frames whose entries and records are whole: the index's last entry (by its length)
    // that names a record lying inside the file and carrying the entry's size, walking back
    // from the end. A recording killed before its header was rewritten keeps what it stored.
    std::uint32_t StoredFrameCount(platform::File& sequence, std::uint64_t firstRecordOffset);
    // Writes the appended copy of entries 1 .. header.allocatedFrames behind the last record
    // and stores its offset in the header. With no frames, or when the copy cannot be written
    // in full (a short index, a failed write), the header's field becomes 0 and, for the
    // failure, the result is false with a debug line.
    bool AppendIndexCopy(platform::File& sequence, SequenceHeader& header);
    // Drops the entries past `frames`, so that they cannot name records again.
    bool Shorten(std::uint32_t frames);

  private:
    seqlib::SequenceIndex index_{seqlib::kVideoIndexEntrySize};
};
