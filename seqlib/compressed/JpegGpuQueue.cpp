/*
 * Feeds frames to the device encoder and passes the finished ones to the sequencer's writer on the
 * worker. Queue reaches the coder through PrepareFrame, and finished items return through
 * WriteFrame. The counters queued_ and finished_ tell Stop how many frames are still under way; an
 * error stays latched until Clear.
 */
#include "seqlib/compressed/JpegGpuQueue.h"

#include <chrono>
#include <thread>

#include "platform/DebugOutput.h"
#include "platform/Text.h"
#include "seqlib/Codes.h"
#include "seqlib/ErrorDetect.h"

namespace seqlib {
namespace {

constexpr std::uint32_t kLengthWord = 4;
// Stop waits for the worker while it makes progress; a worker that stores nothing for this
// long is given up on and what it still holds counts as lost.
constexpr auto kStallLimit = std::chrono::seconds(5);

}  // namespace

bool JpegGpuQueue::Start(const ImageInfo& info, std::int32_t minimumRecord) {
    std::lock_guard lock(queueLock_);
    if (!coder_.StartOnDevice(info, queue_)) return false;
    if (!queue_.Start(minimumRecord, this)) {
        // Takes the coder off the device again, so that it can encode on the processor.
        coder_.Reset();
        return false;
    }
    return true;
}

std::int32_t JpegGpuQueue::Queue(const CQuorinImage& image) {
    std::lock_guard lock(queueLock_);
    // Counted first: the worker may finish the frame before Queue returns.
    ++queued_;
    // The default answer for a refusal before PrepareFrame has set its own code, such as a full
    // queue.
    refusal_ = kErrGpuBusy;
    if (queue_.Queue(&image, nullptr, 0)) return kErrSuccess;
    --queued_;
    return refusal_;
}

void JpegGpuQueue::Stop() {
    {
        std::lock_guard lock(queueLock_);
        if (!queue_.IsRunning()) return;
        // The device delivers every frame it holds before it lets go.
        coder_.Reset();
    }
    // The limit runs from the last finished frame, not from the start: a worker that needs 4
    // seconds for each frame is waited for to the end. queueLock_ is free by now, but a late Queue
    // call gets no frame onto the device because the coder was reset.
    auto lastProgress = std::chrono::steady_clock::now();
    std::uint64_t seen = finished_.load();
    while (finished_.load() < queued_.load() &&
           std::chrono::steady_clock::now() - lastProgress < kStallLimit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (const std::uint64_t now = finished_.load(); now != seen) {
            seen = now;
            lastProgress = std::chrono::steady_clock::now();
        }
    }
    queue_.Stop();
    if (finished_.load() < queued_.load()) {
        LogPrintf(L"%llu queued frames were never written\n",
                  static_cast<unsigned long long>(queued_.load() - finished_.load()));
        LatchError();
    }
}

void JpegGpuQueue::LatchError() {
    asyncError_ = kErrImageNotWritten;
}

void JpegGpuQueue::Clear() {
    asyncError_ = kErrSuccess;
    queued_ = 0;
    finished_ = 0;
}

std::span<const std::uint8_t> JpegGpuQueue::FinishedRecord(const CQuorinImage& finished) {
    const std::uint8_t* block = finished.GetImageData()->userData;
    const std::int32_t length = UserDataBlockSize(block);
    const std::size_t capacity = finished.UserDataCapacity();
    // A capacity of 0 skips the upper check. A length of 4 is the bare length word and is
    // rejected. The span returned points into the image's own block.
    if (block == nullptr || length <= static_cast<std::int32_t>(kLengthWord) ||
        (capacity != 0 && static_cast<std::size_t>(length) > capacity)) {
        platform::DebugOutput(platform::FormatBounded(64, L" Quorin : WriteAysc Fail %d", length));
        return {};
    }
    return {block, static_cast<std::size_t>(length)};
}

bool JpegGpuQueue::PrepareFrame(const CQuorinImage* source, CompressQueueItem* item) {
    ImageData& kept = *item->image->GetImageData();
    // Timestamp and metadata are copied before the hand-over because the item may be finished at
    // once.
    kept.timestamp = source->GetImageData()->timestamp;
    if (!kept.metadata.Assign(source->GetImageData()->metadata)) return false;
    refusal_ = coder_.EncodeOnDevice(*source, item);
    return refusal_ == kErrSuccess;
}

bool JpegGpuQueue::WriteFrame(CQuorinImage* image, const std::uint8_t*, std::int32_t) {
    writer_.WriteAysc(*image);
    // Counts frames handed over, stored or not; the writer reports a failed store through
    // LatchError.
    ++finished_;
    return true;
}

}  // namespace seqlib
