// The frames handed to an asynchronous encoder and not yet delivered back: for each, in the
// order submitted, the image's timestamp and a deep copy of its metadata list. The write path
// pushes one entry per frame it submits; OnEncodedFrame takes the oldest one for each frame the
// encoder delivers. Touched only under the sequencer lock.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>

#include "seqlib/Image.h"
#include "seqlib/Timestamps.h"

struct FrameQueueEntry {
    FrameTimestamp timestamp;
    MetadataList metadata;  // copying an entry deep-copies the list
};

class FrameQueue {
  public:
    // False, with the queue unchanged, when memory runs out.
    bool Push(const FrameTimestamp& timestamp, const MetadataList& metadata);
    // The oldest entry, taken off the queue; empty when none is waiting.
    std::optional<FrameQueueEntry> Pop();
    std::size_t Size() const { return entries_.size(); }
    void Clear() { entries_.clear(); }

  private:
    std::deque<FrameQueueEntry> entries_;
};
