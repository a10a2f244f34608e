// The GPU write path the JPEG sequencers share. With the coder set up on a GPU device, a frame
// given to WriteFrame only goes into the compression queue (seqlib/JpegAsyncCompress.h): its
// timestamp and metadata items are copied into the queued item and the frame, converted first
// when the device does not take its layout, is handed to the device. The device's stream
// comes back to the queue, whose worker hands the finished item to the sequencer's WriteAysc,
// which stores it under the sequencer's own lock.
//
// A frame the worker cannot store (a record of a length no frame has, a failed write or
// allocation) latches the asynchronous write error 48, which the next WriteFrame, Flush and
// Close report and every later WriteFrame fails with until the sequence is closed. Frames the
// device still held when the queue ended count as lost the same way.
//
// Stop must be called without the sequencer's lock: the worker needs it to store the frames
// it still holds.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>

#include "seqlib/Image.h"
#include "seqlib/JpegAsyncCompress.h"
#include "seqlib/compressed/JpegFrameCoder.h"

namespace seqlib {

// What a JPEG sequencer does with a finished frame, on the queue's worker.
class JpegAsyncWriter {
  public:
    // Stores the finished frame (its record is the image's user-data block); on failure the
    // writer calls LatchError of its queue.
    virtual void WriteAysc(CQuorinImage& finished) = 0;

  protected:
    ~JpegAsyncWriter() = default;
};

class JpegGpuQueue final : private CJpegAsyncCompressCallback {
  public:
    JpegGpuQueue(JpegFrameCoder& coder, JpegAsyncWriter& writer) : coder_(coder), writer_(writer) {}
    ~JpegGpuQueue() { Stop(); }
    JpegGpuQueue(const JpegGpuQueue&) = delete;
    JpegGpuQueue& operator=(const JpegGpuQueue&) = delete;

    // Sets the coder up on its device for frames of `info` and starts the queue, records
    // keeping room for `minimumRecord` bytes (the fixed frame size). False when the coder
    // stays on the processor.
    bool Start(const ImageInfo& info, std::int32_t minimumRecord);
    bool IsRunning() const { return queue_.IsRunning(); }
    // Queues the frame, converted first when the device does not take its layout: 0, 15 when
    // it could not be converted, or 185 when the queue refused it (full, or the device
    // refused it).
    std::int32_t Queue(const CQuorinImage& image);
    // Lets the device deliver every frame it holds, the worker store them, and ends the queue;
    // frames that were queued and never reached WriteAysc latch 48.
    void Stop();

    // 0, or 48 once a queued frame was lost.
    std::int32_t AsyncError() const { return asyncError_.load(); }
    // Sets the error to 48 (the writer's WriteAysc could not store a frame).
    void LatchError();
    // Clears the error and the frame counts for a new sequence.
    void Clear();

    // The record of a finished frame (its user-data block); empty, with a debug line, when it
    // has none or its first word is not a length the block holds.
    static std::span<const std::uint8_t> FinishedRecord(const CQuorinImage& finished);

  private:
    bool PrepareFrame(const CQuorinImage* source, CompressQueueItem* item) override;
    bool WriteFrame(CQuorinImage* image, const std::uint8_t* userData,
                    std::int32_t userLength) override;

    JpegFrameCoder& coder_;
    JpegAsyncWriter& writer_;
    CJpegAsyncCompressManager queue_;
    std::mutex queueLock_;  // one Queue call at a time
    // Why the frame being queued was refused; PrepareFrame runs inside Queue, under the lock.
    std::int32_t refusal_ = 0;
    std::atomic<std::int32_t> asyncError_{0};
    std::atomic<std::uint64_t> queued_{0};    // frames the queue took
    std::atomic<std::uint64_t> finished_{0};  // frames handed to WriteAysc
};

}  // namespace seqlib
