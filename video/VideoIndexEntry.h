// The 32-byte index entry of a disk video sequence; the entry of frame N (1-based) lies at byte
// (N - 1) * 32 of the index, little-endian:
//
//   offset  size  field
//   0       8     i64 record offset: file offset of the record's size field
//   8       4     u32 record size (the record's first field, payload + 8)
//   12      4     i32 timestamp seconds
//   16      2     u16 timestamp milliseconds
//   18      2     u16 timestamp microseconds
//   20      4     reserved, 0
//   24      4     u32 key value: the encoder's full key value for a frame that came through the
//                 asynchronous path, else the record's key field zero-extended
//   28      4     u32 GOP offset (the record's u16, zero-extended)
#pragma once

#include <cstdint>

#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"
#include "seqlib/SequenceIndex.h"
#include "seqlib/Timestamps.h"

struct VideoIndexEntry {
    std::int64_t offset = 0;
    std::uint32_t size = 0;
    FrameTimestamp timestamp;
    std::uint32_t keyValue = 0;
    std::uint32_t gopOffset = 0;

    static constexpr std::uint32_t kStoredSize = seqlib::kVideoIndexEntrySize;
    // All or nothing: zeros when the 32 bytes are not there.
    static VideoIndexEntry Read(platform::ByteReader& reader) {
        platform::ByteReader stored = reader.Sub(kStoredSize);
        VideoIndexEntry entry;
        const SequenceIndexEntry common = SequenceIndexEntry::Read(stored);
        entry.offset = common.offset;
        entry.size = common.size;
        entry.timestamp = common.timestamp;
        entry.keyValue = stored.U32();
        entry.gopOffset = stored.U32();
        return entry;
    }
    void Write(platform::ByteWriter& writer) const {
        platform::ByteWriter stored = writer.Sub(kStoredSize);
        SequenceIndexEntry{offset, size, timestamp}.Write(stored);
        stored.U32(keyValue);
        stored.U32(gopOffset);
    }
    // Where the next record goes: behind this one and its timestamp (for an offset >= 0).
    std::uint64_t RecordEnd() const {
        return static_cast<std::uint64_t>(offset) + size + FrameTimestamp::kStoredSize;
    }

    friend bool operator==(const VideoIndexEntry&, const VideoIndexEntry&) = default;
};
