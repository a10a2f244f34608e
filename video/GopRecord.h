// GOP records: all encoded frames of one group of pictures packed into one block, little-endian,
// without alignment:
//
//   offset  size  field
//   0       4     u32 total = 8 + the sum of the frame records' lengths (two more than the head
//                 and the frames occupy: they occupy 6 + the sum)
//   4       2     i16 count of frame records
//   6       ...   the frame records back to back (VideoFrameRecord.h: head, payload,
//                 timestamp; each takes size + 8 bytes)
//
// A record written with a fixed size is exactly that size, zero behind the last frame record.
// The write buffer collects the frames of the GOP being recorded; the read cache holds the
// frames of one record while they are decoded. Every walk through a record stays inside the
// bytes it was given.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/File.h"
#include "seqlib/Image.h"
#include "seqlib/Timestamps.h"

inline constexpr std::uint32_t kGopRecordHeadSize = 6;
// The smallest record: the total and count fields with the two bytes the total counts beyond.
inline constexpr std::uint32_t kGopRecordMinimumSize = 8;

// One buffered frame. In the write buffer `data` is the whole frame record; in the read cache
// it is head and payload, the timestamp sitting in `timestamp`.
struct GopFrame {
    std::vector<std::uint8_t> data;
    FrameTimestamp timestamp;
    std::int32_t Length() const { return static_cast<std::int32_t>(data.size()); }
};

class GopWriteBuffer {
  public:
    // Appends n empty items; first = 1, count = 0, capacity = n.
    void Allocate(std::int32_t n);
    // Frees every item's data; count = 0, first = `firstIndex`.
    void Reset(std::int32_t firstIndex);
    // False when full or memory runs out; else copies the frame record into the next item.
    bool Append(std::span<const std::uint8_t> record, const FrameTimestamp& timestamp);
    bool IsFull() const { return count_ == Capacity(); }
    std::int32_t GetFirstIndex() const { return first_; }
    std::int32_t GetNextIndex() const { return first_ + count_; }
    std::int32_t Capacity() const { return static_cast<std::int32_t>(items_.size()); }
    std::int32_t Count() const { return count_; }
    const GopFrame& Item(std::int32_t i) const { return items_[static_cast<std::size_t>(i)]; }
    // The record size field (item length - 8) and timestamp of buffered frame `index`; false
    // outside first .. first + count - 1.
    bool GetFrameInfo(std::int32_t index, std::uint32_t& size, FrameTimestamp& timestamp) const;
    // The record of the buffered frames: `fixedSize` bytes when above 0 (frames that do not
    // fit are left out, with the debug text "Fix size (%d) too small overflow at frame %d"),
    // else total bytes. A fixed size below 8 leaves no room for a frame: the record is then
    // 8 bytes with count 0. Empty when memory runs out.
    std::vector<std::uint8_t> BuildRecord(std::int32_t fixedSize) const;
    // Builds the record and writes it at `offset` in one write; the bytes written, or -1.
    std::int64_t WriteRecord(platform::File& file, std::uint64_t offset,
                             std::int32_t fixedSize) const;

  private:
    std::vector<GopFrame> items_;
    std::int32_t first_ = 1;
    std::int32_t count_ = 0;
};

class GopReadCache {
  public:
    void Allocate(std::int32_t n);
    // Frees every item's data; first = 1, count = 0.
    void Clear();
    // Loads the frames of `record` as frames firstIndex, firstIndex + 1, ... The walk stays
    // inside min(the record's bytes, `limit` when above 0 else the total field) and stops at a
    // frame record that does not fit or is damaged (size below 8), and at the capacity. The
    // count is the record's, also when fewer frames were loaded: those read as absent.
    void LoadRecord(std::int32_t firstIndex, std::span<const std::uint8_t> record,
                    std::int32_t limit);
    void CopyFrom(const GopWriteBuffer& buffer);
    std::int32_t GetFirstIndex() const { return first_; }
    std::int32_t GetNextIndex() const { return first_ + count_; }
    std::int32_t Capacity() const { return static_cast<std::int32_t>(items_.size()); }
    // Gives `image` a new user-data block holding frame `index`'s head and payload at its
    // start (the kind left as it was, 8 for an image that had none) and the frame's timestamp.
    // False, with the image unchanged, outside the cached frames or for a frame that was not
    // loaded.
    bool GetFrame(std::int32_t index, CQuorinImage& image) const;

  private:
    const GopFrame* Loaded(std::int32_t index) const;

    std::vector<GopFrame> items_;
    std::int32_t reserved_ = 0;
    std::int32_t first_ = 1;
    std::int32_t count_ = 0;
};

// Size field and timestamp of the n-th frame (1-based) of a record; false when n is not in
// 1 .. count or the frame lies outside the record's bytes.
bool LocateFrameInGopRecord(std::int32_t n, std::span<const std::uint8_t> record,
                            std::uint32_t& size, FrameTimestamp& timestamp);
// Appends each frame's size field and timestamp to the lists (not cleared first), in record
// order; returns the number appended (0 for a count of 0 or below; frames outside the record's
// bytes are not appended).
std::int32_t SplitGopRecord(std::span<const std::uint8_t> record, std::vector<std::uint32_t>& sizes,
                            std::vector<std::int32_t>& seconds,
                            std::vector<std::uint16_t>& milliseconds,
                            std::vector<std::uint16_t>& microseconds);
