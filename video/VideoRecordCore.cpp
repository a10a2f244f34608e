#include "video/VideoRecordCore.h"

#include "video/VideoDebug.h"

void VideoRecordCore::Reset() {
    std::lock_guard lock(lock_);
    gate_.Reset();
    writeErrorLatch_ = 0;
}

bool VideoRecordCore::QueueSubmittedFrame(const FrameTimestamp& timestamp,
                                          const MetadataList& metadata) {
    std::lock_guard lock(lock_);
    return queue_.Push(timestamp, metadata);
}

bool VideoRecordCore::AdmitRecord(const VideoFrameHeader& header) {
    std::lock_guard lock(lock_);
    sizeLog_.Record(header.size, header.gopOffset);
    return gate_.Admit(header.keyField, header.gopOffset);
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
        queue_.Pop();
        return false;
    }
    std::optional<FrameQueueEntry> entry = queue_.Pop();
    if (!entry) {
        VideoDebugPrintf(L"Encoded frame %u arrived without a submitted frame", nextFrame);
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
    ++nextFrame;
    return true;
}
