/*
 * Runs the encoder and decoder engines that the active backend creates. On the software path
 * Encode codes the frame in the caller's thread and frames the packet as a record. On the hardware
 * path it only copies and queues the planes; a worker thread codes them and calls the callback.
 * The mutex guards the queue and the stop flag, while the engine, plane sizes and callback are set
 * before the worker starts and left alone until it has been joined. The decoder has no thread and
 * checks the record's size field before its engine sees the payload.
 */
#include "pixmorph/detail/VideoCodecCore.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <span>

#include "pixmorph/detail/AvCodecBackend.h"
#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"

namespace pixmorph::detail {

namespace {

bool DeviceEncodes(VideoCodecKind kind, GPU_DEVICE_TYPE type, int index) {
    // The CPU is ruled out before the device manager is asked.
    if (type == kGpuDeviceCpu) return false;
    CGPUProcessManager& manager = *GetGPUProcessManager();
    return kind == VideoCodecKind::kHevc ? manager.IsHEVCEncodeSupport(type, index)
                                         : manager.IsH264EncodeSupport(type, index);
}

}  // namespace

VideoEncoderCore::~VideoEncoderCore() {
    UnInitialize();
}

void VideoEncoderCore::SelectDevice(GPU_DEVICE_TYPE type, int index,
                                    CVideoEncoderCallback* callback, bool& synchronous) {
    const bool hardware = callback != nullptr && DeviceEncodes(kind_, type, index);
    // Only the choice is stored: a running stream keeps using `callback_` until the next
    // Initialize copies this over.
    selected_ = hardware ? callback : nullptr;
    synchronous = !hardware;
}

bool VideoEncoderCore::Initialize(int width, int height, bool mono, int gopLength, int bitRate) {
    // Stops a worker of the previous stream first, since it uses the engine and plane sizes
    // replaced below.
    UnInitialize();
    const VideoStreamSettings settings{width, height, mono, gopLength, bitRate};
    engine_ = ActiveVideoCodecBackend().CreateEncoder(kind_, settings);
    if (!engine_) {
        VideoDebugLine("the video encoder cannot be set up");
        return false;
    }
    lumaBytes_ = std::size_t(width) * std::size_t(height);
    // Each chroma plane is halved both ways: 640x480 gives 307200 luma bytes and 76800 for each
    // chroma plane.
    chromaBytes_ = mono ? 0 : std::size_t(width / 2) * std::size_t(height / 2);
    callback_ = selected_;
    if (callback_ != nullptr) {
        // An earlier stop leaves the flag set; a new worker would then quit as soon as it found
        // the queue empty.
        stopping_ = false;
        worker_ = std::thread([this] { Work(); });
    }
    return true;
}

void VideoEncoderCore::UnInitialize() {
    if (worker_.joinable()) {
        {
            // Setting the flag under the mutex keeps the change from slipping between the worker's
            // test and its sleep, where the wake-up would be lost.
            std::unique_lock lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        // The worker uses the engine without the lock, so it must end before the engine is
        // destroyed. A callback that called this function would wait for its own thread.
        worker_.join();
    }
    callback_ = nullptr;
    engine_.reset();
}

int VideoEncoderCore::Encode(std::uint8_t* record, std::size_t capacity, const std::uint8_t* y,
                             const std::uint8_t* u, const std::uint8_t* v) {
    if (!engine_ || y == nullptr || (chromaBytes_ != 0 && (u == nullptr || v == nullptr)))
        return -1;
    if (callback_ != nullptr) {
        if (record != nullptr) return -1;
        // The caller may reuse its planes once this returns, so the frame is copied, and before
        // locking, to hold the worker up only briefly.
        std::vector<std::uint8_t> planes(lumaBytes_ + 2 * chromaBytes_);
        std::memcpy(planes.data(), y, lumaBytes_);
        if (chromaBytes_ != 0) {
            std::memcpy(planes.data() + lumaBytes_, u, chromaBytes_);
            std::memcpy(planes.data() + lumaBytes_ + chromaBytes_, v, chromaBytes_);
        }
        {
            std::unique_lock lock(mutex_);
            queue_.push_back(std::move(planes));
        }
        changed_.notify_all();
        return 1;
    }
    if (record == nullptr) return -1;
    EncodedPacket packet;
    if (!engine_->Encode(y, u, v, packet)) return -1;
    const std::size_t size = kVideoRecordHeaderBytes + packet.length;
    // The time stamp's 8 bytes must fit too: a payload of 1000 makes a record of 1008 and needs a
    // capacity of 1016. Testing for a capacity below 8 first keeps the unsigned subtraction from
    // wrapping.
    if (size > std::numeric_limits<std::int32_t>::max() || capacity < kVideoTimestampBytes ||
        size > capacity - kVideoTimestampBytes) {
        char line[128];
        std::snprintf(line, sizeof line, "encoded frame of %zu bytes exceeds the capacity %zu",
                      size, capacity);
        VideoDebugLine(line);
        return -1;
    }
    platform::ByteWriter out(std::span<std::uint8_t>(record, size));
    out.U32(static_cast<std::uint32_t>(size));
    out.U16(packet.key ? 1 : 0);
    out.U16(packet.gopOffset);
    out.Bytes(std::span<const std::uint8_t>(packet.data, packet.length));
    return static_cast<int>(size);
}

// The simulated hardware encoder: codes the queued frames in order and delivers each packet.
// Stopping waits until the queue is empty, so no submitted frame is lost.
void VideoEncoderCore::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // An empty queue after the wait means a stop was requested. With three frames left at that
        // moment, the loop codes all three before it returns here.
        if (queue_.empty()) return;
        std::vector<std::uint8_t> planes = std::move(queue_.front());
        queue_.pop_front();
        // Coding and the callback run unlocked, so Encode can queue further frames meanwhile.
        lock.unlock();
        const std::uint8_t* y = planes.data();
        const std::uint8_t* u = chromaBytes_ != 0 ? y + lumaBytes_ : nullptr;
        const std::uint8_t* v = chromaBytes_ != 0 ? u + chromaBytes_ : nullptr;
        EncodedPacket packet;
        // A frame that fails is reported and skipped; the worker goes on with the next.
        if (engine_->Encode(y, u, v, packet) &&
            packet.length <= std::numeric_limits<std::uint32_t>::max()) {
            callback_->OnEncodedFrame(packet.key ? 1 : 0, packet.key ? 1 : 0, packet.gopOffset,
                                      packet.data, static_cast<std::uint32_t>(packet.length));
        } else {
            VideoDebugLine("the hardware encoder lost a frame");
        }
        lock.lock();
    }
}

bool VideoDecoderCore::Initialize(int width, int height) {
    UnInitialize();
    engine_ = ActiveVideoCodecBackend().CreateDecoder(kind_, {width, height, false, 1, 0});
    if (!engine_) VideoDebugLine("the video decoder cannot be set up");
    return engine_ != nullptr;
}

void VideoDecoderCore::UnInitialize() {
    engine_.reset();
    lastFrame_ = 0;
}

DecodeStatus VideoDecoderCore::Decode(int frameNumber, const std::uint8_t* record,
                                      std::size_t recordBytes, std::uint8_t* pixels,
                                      std::size_t capacity) {
    // Cleared up front, so that every exit other than a decoded picture leaves 0.
    lastFrame_ = 0;
    if (!engine_ || record == nullptr) return DecodeStatus::kFailed;
    platform::ByteReader in(std::span<const std::uint8_t>(record, recordBytes));
    const std::uint32_t size = in.U32();
    in.Skip(kVideoRecordHeaderBytes - 4);
    // A size of exactly 8 is refused as well, being a header without payload. The block may be
    // longer than the record: size 1008 in a block of 1016 passes, and the last 8 bytes are
    // ignored.
    if (!in.Ok() || size <= kVideoRecordHeaderBytes || size > recordBytes) {
        char line[128];
        std::snprintf(line, sizeof line, "video record of %u bytes in a block of %zu refused", size,
                      recordBytes);
        VideoDebugLine(line);
        return DecodeStatus::kFailed;
    }
    const std::span<const std::uint8_t> payload = in.Bytes(size - kVideoRecordHeaderBytes);
    const DecodeStatus status = engine_->Decode(payload.data(), payload.size(), pixels, capacity);
    if (status == DecodeStatus::kDecoded) lastFrame_ = frameNumber;
    return status;
}

void VideoDecoderCore::Release() {
    // Flushing keeps the engine, so decoding can go on without another Initialize, unlike after
    // UnInitialize.
    if (engine_) engine_->Flush();
    lastFrame_ = 0;
}

}  // namespace pixmorph::detail
