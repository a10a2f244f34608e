/*
 * Push completes the metadata copy in a local entry before it touches the deque, and Pop moves the
 * front entry out before dropping it.
 */
#include "video/FrameQueue.h"

#include <new>
#include <utility>

bool FrameQueue::Push(const FrameTimestamp& timestamp, const MetadataList& metadata) {
    FrameQueueEntry entry;
    entry.timestamp = timestamp;
    if (!entry.metadata.Assign(metadata)) return false;
    try {
        entries_.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

std::optional<FrameQueueEntry> FrameQueue::Pop() {
    if (entries_.empty()) return std::nullopt;
    FrameQueueEntry entry = std::move(entries_.front());
    entries_.pop_front();
    return entry;
}
