/*
 * Turns a finished record into a stored frame, on disk or in memory, and moves per-frame metadata
 * between lists, images and the metadata file. Both stores take 1-based frame numbers, while the
 * metadata file and the slot table count from 0, so frame 0 is turned away before any subtraction.
 * The disk path updates the shared header copy only after the record write succeeds.
 */
#include "video/VideoRecordStore.h"

#include <algorithm>
#include <new>

#include "video/VideoDebug.h"

void WriteFrameMetadata(YMetadataFile& file, std::uint32_t frame, const MetadataList& metadata) {
    // Frame 1 goes to metadata position 0; frame 0 would become position -1.
    if (frame == 0 || metadata.Count() == 0) return;
    FrameMetadata items;
    for (int i = 0; i < metadata.Count(); ++i)
        items.AddCopy(*metadata.At(i));
    file.WriteFrame(static_cast<std::int32_t>(frame - 1), items);
}

void ReadFrameMetadata(YMetadataFile& file, std::uint32_t frame, CQuorinImage& image) {
    // Cleared before the early returns, so a reused image never keeps another frame's items.
    image.ClearMetadata();
    if (!file.IsOpen() || frame == 0) return;
    FrameMetadata items;
    if (!file.ReadFrame(static_cast<std::int32_t>(frame - 1), items)) return;
    for (int i = 0; i < items.GetCount(); ++i)
        image.AddMetadata(*items.GetItem(i));
}

std::uint64_t DiskVideoStore::FirstRecordOffset() const {
    return VideoRecordLayout(header_).firstRecordOffset;
}

bool DiskVideoStore::Store(std::uint32_t frame, std::span<const std::uint8_t> record,
                           const VideoIndexEntry& entry, const MetadataList& metadata) {
    const std::optional<std::uint64_t> offset =
        frame == 0 ? std::nullopt
                   : index_.SeekToRecord(frame, header_.allocatedFrames, FirstRecordOffset());
    if (!offset || !sequence_.WriteExactAt(record.data(), record.size(), *offset)) {
        VideoDebugPrintf(L"Failed to write index %d", frame);
        return false;
    }
    VideoIndexEntry stored = entry;
    stored.offset = static_cast<std::int64_t>(*offset);
    index_.WriteIndexEntry(frame, stored);
    if (metadata_ != nullptr) WriteFrameMetadata(*metadata_, frame, metadata);
    // Rewriting frame 3 of 10 leaves the count at 10; storing frame 11 raises it to 11.
    header_.allocatedFrames = std::max(header_.allocatedFrames, frame);
    headerChanged_ = true;
    return true;
}

bool MemoryVideoStore::Store(std::uint32_t frame, std::span<const std::uint8_t> record,
                             const VideoIndexEntry& /*entry*/, const MetadataList& metadata) {
    if (frame == 0) return false;
    try {
        // The slot is filled apart from the table, so a failed copy leaves the old frame intact.
        Slot slot;
        slot.record.assign(record.begin(), record.end());
        if (!slot.metadata.Assign(metadata)) return false;
        // Storing frame 5 in an empty table leaves slots 0 to 3 with empty records.
        if (slots_.size() < frame) slots_.resize(frame);
        slots_[frame - 1] = std::move(slot);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

const MemoryVideoStore::Slot* MemoryVideoStore::Frame(std::uint32_t frame) const {
    return frame == 0 || frame > slots_.size() ? nullptr : &slots_[frame - 1];
}
