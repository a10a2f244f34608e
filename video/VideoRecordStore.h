// Where a video sequencer keeps its records: a disk sequence (the record behind the previous
// one, then its 32-byte index entry, then its metadata in the sequence's metadata file) or
// memory (one block per frame holding exactly the record, with its metadata list beside it).
// Callers hold the sequencer lock.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/File.h"
#include "seqlib/Image.h"
#include "seqlib/MetadataFile.h"
#include "seqlib/SequenceHeader.h"
#include "video/VideoIndex.h"
#include "video/VideoIndexEntry.h"

// Frame `frame`'s (1-based) metadata items into the sequence's metadata file; nothing for a
// frame without items. The metadata file's result is not acted on.
void WriteFrameMetadata(YMetadataFile& file, std::uint32_t frame, const MetadataList& metadata);
// The image's metadata items become those the open metadata file holds for frame `frame`
// (1-based); none without a file.
void ReadFrameMetadata(YMetadataFile& file, std::uint32_t frame, CQuorinImage& image);

class VideoRecordStore {
  public:
    // Stores `record` (head, payload and timestamp) as frame `frame` (1-based). `entry` holds
    // everything of the frame's index entry but its offset. False when nothing was stored.
    virtual bool Store(std::uint32_t frame, std::span<const std::uint8_t> record,
                       const VideoIndexEntry& entry, const MetadataList& metadata) = 0;
    virtual std::uint32_t FrameCount() const = 0;

  protected:
    ~VideoRecordStore() = default;
};

class DiskVideoStore : public VideoRecordStore {
  public:
    // The sequencer's files and header copy; `metadata` may be null (no metadata file).
    DiskVideoStore(platform::File& sequence, VideoIndex& index, SequenceHeader& header,
                   YMetadataFile* metadata = nullptr)
        : sequence_(sequence), index_(index), header_(header), metadata_(metadata) {}

    void SetMetadataFile(YMetadataFile* metadata) { metadata_ = metadata; }
    // The record is written in one write, then its index entry: an index never names a record
    // that is not in the file. A failed record write gives the debug line "Failed to write
    // index %d"; the frame count grows to the frame stored and the header is marked changed.
    bool Store(std::uint32_t frame, std::span<const std::uint8_t> record,
               const VideoIndexEntry& entry, const MetadataList& metadata) override;
    std::uint32_t FrameCount() const override { return header_.allocatedFrames; }
    bool HeaderChanged() const { return headerChanged_; }
    void ClearHeaderChanged() { headerChanged_ = false; }
    std::uint64_t FirstRecordOffset() const;

  private:
    platform::File& sequence_;
    VideoIndex& index_;
    SequenceHeader& header_;
    YMetadataFile* metadata_;
    bool headerChanged_ = false;
};

class MemoryVideoStore : public VideoRecordStore {
  public:
    struct Slot {
        std::vector<std::uint8_t> record;  // empty for a slot no frame was stored in
        MetadataList metadata;
    };

    // Grows the table to `frame` slots and replaces slot frame - 1; false, with nothing
    // changed, when memory runs out.
    bool Store(std::uint32_t frame, std::span<const std::uint8_t> record,
               const VideoIndexEntry& entry, const MetadataList& metadata) override;
    std::uint32_t FrameCount() const override { return static_cast<std::uint32_t>(slots_.size()); }
    // Slot of frame `frame` (1-based); null out of range.
    const Slot* Frame(std::uint32_t frame) const;
    void Clear() { slots_.clear(); }
    // Keeps the first `frames` slots.
    void Shorten(std::uint32_t frames) {
        if (frames < slots_.size()) slots_.resize(frames);
    }

  private:
    std::vector<Slot> slots_;
};
