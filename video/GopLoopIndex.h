// The index of an H.264 loop sequence on disk: one 24-byte entry per frame (SequenceIndex.h)
// holding the offset and size of the GOP record that carries the frame, and the frame's
// timestamp; all frames of a GOP share offset and size. It lives in "%s.idx" or "%s:index";
// the appended copy ("TSLI", a NUL, the entries) goes 8 bytes behind the last GOP record. With
// neither index nor copy the index is rebuilt by walking the GOP records. Callers hold the
// sequencer lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/File.h"
#include "seqlib/SequenceHeader.h"
#include "seqlib/SequenceIndex.h"
#include "video/VideoIndex.h"

class GopLoopIndex {
  public:
    bool IsOpen() const { return index_.IsOpen(); }
    bool Create(std::wstring_view sequencePath, bool useIndexFile);
    // The index of an existing sequence, found or made as VideoIndex::Open does. An index found
    // beside the sequence lowers header.allocatedFrames to the entries it holds.
    std::optional<seqlib::IndexSource> Open(std::wstring_view sequencePath,
                                            platform::File& sequence, SequenceHeader& header,
                                            const VideoIndexOpenOptions& options);
    void Close() { index_.Close(); }

    // Entry `frame`; all zero unless 1 <= frame <= frameCount and its bytes were read.
    SequenceIndexEntry ReadIndexEntry(std::uint32_t frame, std::uint32_t frameCount);
    bool WriteIndexEntry(std::uint32_t frame, const SequenceIndexEntry& entry);
    // The copy of entries 1 .. header.allocatedFrames; the header's field becomes its offset,
    // or 0 when there are no frames or the copy could not be written.
    bool AppendIndexCopy(platform::File& sequence, SequenceHeader& header);
    // The entries the index holds, by its length.
    std::uint32_t EntryCount();
    // Drops the entries past `frames`.
    bool Shorten(std::uint32_t frames);

  private:
    // From the first record on: each GOP record's frames get entries {record offset, record
    // size (F, or the record's total without one), timestamp} until the header's count is
    // reached. Empty for a record that holds no frame, gives a total below 6 or runs past the
    // end of the file.
    std::optional<std::uint32_t> Rebuild(platform::File& sequence, const SequenceHeader& header);

    seqlib::SequenceIndex index_{seqlib::kIndexEntrySize};
};
