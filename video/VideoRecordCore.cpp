/*
 * Turns encoder output into sealed records and decides whether each one may be stored. On the
 * direct path the record is already in the buffer, and SealForStore checks it, adds the timestamp
 * and returns it for the caller to store. On the asynchronous path QueueSubmittedFrame keeps
 * timestamp and metadata until StoreEncodedFrame joins them to the arriving payload and stores the
 * result. Both paths share the buffer, the gate and the size log. The methods lock for themselves
 * and call one another, so the lock must allow re-entry by the same thread.
 */
#include "video/VideoRecordCore.h"

#include <algorithm>

#include "platform/ByteReader.h"
#include "video/VideoDebug.h"

void VideoRecordCore::Reset() {
    std::lock_guard lock(lock_);
    gate_.Reset();
    queue_.Clear();
    // A latched write error would otherwise keep the next recording from storing its asynchronous
    // frames.
    writeErrorLatch_ = 0;
}

void VideoRecordCore::StartRecording(bool logSizes) {
    std::lock_guard lock(lock_);
    Reset();
    sizeLog_.SetEnabled(logSizes);
}

bool VideoRecordCore::QueueSubmittedFrame(const FrameTimestamp& timestamp,
                                          const MetadataList& metadata) {
    std::lock_guard lock(lock_);
    return queue_.Push(timestamp, metadata);
}

bool VideoRecordCore::TakePreEncodedRecord(const std::uint8_t* block, std::uint64_t capacity) {
    std::lock_guard lock(lock_);
    if (block == nullptr || capacity < kVideoFrameHeaderSize) return false;
    platform::ByteReader reader({block, kVideoFrameHeaderSize});
    const VideoFrameHeader header = VideoFrameHeader::Read(reader);
    // The block's own size field limits the copy: size 108 needs 108 bytes in the block and
    // reserves 116, leaving room for the timestamp that Seal adds.
    if (header.size < kVideoFrameHeaderSize || header.size > capacity ||
        !record_.Reserve(std::uint64_t{header.size} + FrameTimestamp::kStoredSize)) {
        return false;
    }
    std::copy_n(block, header.size, record_.Data());
    return true;
}

bool VideoRecordCore::AdmitRecord(const VideoFrameHeader& header) {
    std::lock_guard lock(lock_);
    // Logged before the gate decides, so refused records appear in the size log too.
    sizeLog_.Record(header.size, header.gopOffset);
    return gate_.Admit(header.keyField, header.gopOffset);
}

std::optional<SealedRecord> VideoRecordCore::SealForStore(const FrameTimestamp& timestamp,
                                                          bool& discarded) {
    std::lock_guard lock(lock_);
    discarded = false;
    const std::optional<VideoFrameHeader> head = record_.Header();
    if (!head) return std::nullopt;
    if (!AdmitRecord(*head)) {
        // Tells a record the gate refused from one that could not be sealed, as both return empty.
        discarded = true;
        return std::nullopt;
    }
    const std::optional<std::span<const std::uint8_t>> bytes = record_.Seal(timestamp);
    if (!bytes) return std::nullopt;
    // Only the 16-bit key field is known here, so a key value of 70000 is indexed as 4464;
    // StoreEncodedFrame keeps the full value.
    return SealedRecord{*bytes, {0, head->size, timestamp, head->keyField, head->gopOffset}};
}

bool VideoRecordCore::StoreEncodedFrame(const EncodedFrame& frame, VideoRecordStore& store,
                                        std::uint32_t& nextFrame) {
    std::lock_guard lock(lock_);
    if (!record_.Exists() || writeErrorLatch_ != 0) return false;
    if (!record_.BuildFromPayload(frame.keyFlag, frame.keyValue, frame.gopOffset, frame.payload)) {
        VideoDebugPrintf(L"Encoded frame of %llu bytes does not fit a record, dropped",
                         static_cast<unsigned long long>(frame.payload.size()));
        queue_.Pop();
        return false;
    }
    const auto recordSize =
        static_cast<std::uint32_t>(frame.payload.size() + kVideoFrameHeaderSize);
    sizeLog_.Record(recordSize, frame.gopOffset);
    if (!gate_.Admit(frame.keyValue, frame.gopOffset)) {
        // A dropped frame must still use up its queue entry, or the next frame would get this
        // one's timestamp and metadata.
        queue_.Pop();
        return false;
    }
    std::optional<FrameQueueEntry> entry = queue_.Pop();
    if (!entry) {
        VideoDebugPrintf(L"Encoded frame %u arrived without a submitted frame", nextFrame);
        // The frame is still stored, with a default timestamp and empty metadata.
        entry.emplace();
    }
    const std::optional<std::span<const std::uint8_t>> record = record_.Seal(entry->timestamp);
    if (!record) return false;  // BuildFromPayload left room for the timestamp
    const VideoIndexEntry indexEntry{0, recordSize, entry->timestamp, frame.keyValue,
                                     frame.gopOffset};
    if (!store.Store(nextFrame, *record, indexEntry, entry->metadata)) {
        if (traits_.latchesWriteError) writeErrorLatch_ = kVideoWriteErrorCode;
        return false;
    }
    // Moves only after a successful store, so a failed frame leaves no gap in the numbering.
    ++nextFrame;
    return true;
}
