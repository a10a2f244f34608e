// The state every video sequencer keeps for its records and the rules it stores frames by,
// whichever class configures it (VideoSequencerTraits): the record buffer, the plane buffers,
// the queue of frames waiting for an asynchronous encoder, the key-frame gate, the
// compressed-size log and the write-error latch, all under the sequencer's lock.
//
// An asynchronous encoder's frames arrive through StoreEncodedFrame, on the encoder's thread;
// the sequencer's OnEncodedFrame forwards them and, when it returns true, notifies
// OnFrameWritten (the lock is released by then).
#pragma once

#include <cstdint>
#include <mutex>
#include <span>

#include "seqlib/Image.h"
#include "video/CompressedSizeLog.h"
#include "video/FrameQueue.h"
#include "video/KeyFrameGate.h"
#include "video/PlaneBuffers.h"
#include "video/VideoFrameRecord.h"
#include "video/VideoRecordStore.h"
#include "video/VideoSequencerTraits.h"

// Error 48, "Could not write the image to the sequence.  (Disk full ?)".
inline constexpr std::uint32_t kVideoWriteErrorCode = 48;

struct EncodedFrame {
    bool keyFlag = false;
    std::uint32_t keyValue = 0;
    std::uint16_t gopOffset = 0;
    std::span<const std::uint8_t> payload;

    // The frame as CVideoEncoderCallback::OnEncodedFrame hands it over.
    static EncodedFrame From(std::uint8_t keyFlag, std::uint32_t keyValue, std::uint16_t gopOffset,
                             const std::uint8_t* data, std::uint32_t length) {
        return {keyFlag != 0, keyValue, gopOffset, {data, data == nullptr ? 0 : length}};
    }
};

// A record ready to be stored: its bytes (head, payload, timestamp) and its index entry but
// for the offset.
struct SealedRecord {
    std::span<const std::uint8_t> bytes;
    VideoIndexEntry entry;
};

class VideoRecordCore {
  public:
    // `lock` is the sequencer's lock (its file lock), taken by every operation here.
    VideoRecordCore(const VideoSequencerTraits& traits, std::recursive_mutex& lock)
        : traits_(traits), lock_(lock) {}

    const VideoSequencerTraits& Traits() const { return traits_; }
    std::recursive_mutex& Lock() { return lock_; }
    VideoRecordBuffer& Record() { return record_; }
    PlaneBuffers& Planes() { return planes_; }
    FrameQueue& Queue() { return queue_; }
    KeyFrameGate& Gate() { return gate_; }
    CompressedSizeLog& SizeLog() { return sizeLog_; }
    std::uint32_t WriteErrorLatch() const { return writeErrorLatch_; }
    // A synchronous write failed: later writes give 48 until the next Create or Open.
    void LatchWriteError() { writeErrorLatch_ = kVideoWriteErrorCode; }

    // Create and Open start with the gate closed, an empty queue and no latched error.
    void Reset();
    // Create: Reset, and the compressed-size log on or off as `logSizes` says.
    void StartRecording(bool logSizes);

    // The write path, for a frame it hands to an asynchronous encoder: queues the image's
    // timestamp and a copy of its metadata. False when memory runs out.
    bool QueueSubmittedFrame(const FrameTimestamp& timestamp, const MetadataList& metadata);

    // A pre-encoded frame: `block` (of `capacity` bytes, 0 when unknown) holds a record's head
    // and payload; they are copied into the record buffer. False when the block is missing or
    // its size field is below 8 or beyond the block.
    bool TakePreEncodedRecord(const std::uint8_t* block, std::uint64_t capacity);

    // The synchronous path, for the record now in the record buffer: the size log, then the
    // gate on the record's key field. True when the record is to be stored.
    bool AdmitRecord(const VideoFrameHeader& header);

    // The synchronous path's record now in the buffer, through AdmitRecord, with `timestamp`
    // behind its payload. Empty when the buffer holds no record or the gate discards it
    // (`discarded` then set).
    std::optional<SealedRecord> SealForStore(const FrameTimestamp& timestamp, bool& discarded);

    // A frame from the asynchronous encoder. Under the lock: nothing when the record buffer
    // does not exist (the sequence is closed) or a write failed before; the record is built
    // (the buffer grows to fit it; a frame that cannot fit is dropped with a debug line), size
    // log, gate (a discarded frame drops its queue entry too, so later frames keep their own
    // timestamps), then the oldest queue entry's timestamp goes behind the payload and the
    // record is stored as frame `nextFrame`, which then advances. A failed store latches 48
    // when the class latches write errors. True when the frame was stored.
    bool StoreEncodedFrame(const EncodedFrame& frame, VideoRecordStore& store,
                           std::uint32_t& nextFrame);

  private:
    const VideoSequencerTraits& traits_;
    std::recursive_mutex& lock_;
    VideoRecordBuffer record_;
    PlaneBuffers planes_;
    FrameQueue queue_;
    KeyFrameGate gate_;
    CompressedSizeLog sizeLog_;
    std::uint32_t writeErrorLatch_ = 0;
};
