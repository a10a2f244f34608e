// What the four video classes share: the encoder side frames each packet as a record (or, on the
// simulated hardware path, hands it to a CVideoEncoderCallback from a worker thread), the decoder
// side checks a record against its capacity and keeps the number of the frame decoded last.
//
// A record is the 8-byte header {u32 size = payload + 8, u16 key field (1 for a key frame, else
// 0), u16 GOP offset} and the payload; the sequencer puts an 8-byte time stamp behind it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "pixmorph/GPUProcessManager.h"
#include "pixmorph/VideoCodecBackend.h"
#include "pixmorph/VideoEncoderCallback.h"

namespace pixmorph::detail {

inline constexpr std::size_t kVideoRecordHeaderBytes = 8;
inline constexpr std::size_t kVideoTimestampBytes = 8;

class VideoEncoderCore {
  public:
    explicit VideoEncoderCore(VideoCodecKind kind) : kind_(kind) {}
    ~VideoEncoderCore();
    VideoEncoderCore(const VideoEncoderCore&) = delete;
    VideoEncoderCore& operator=(const VideoEncoderCore&) = delete;

    // A GPU type other than the CPU's whose device the device manager reports as able to encode
    // this codec selects the hardware path (frames delivered to `callback` on a worker thread,
    // `synchronous` false); everything else the software path (`synchronous` true). The choice
    // takes effect at the next Initialize and holds across UnInitialize and Initialize.
    void SelectDevice(GPU_DEVICE_TYPE type, int index, CVideoEncoderCallback* callback,
                      bool& synchronous);

    bool Initialize(int width, int height, bool mono, int gopLength, int bitRate);
    // Delivers every frame still queued for the hardware path, then stops. Call it without
    // holding a lock that the callback takes.
    void UnInitialize();

    // Software path: writes one record into `record` and answers its size; < 0 when coding
    // fails or the record and the time stamp behind it would not fit in `capacity` (nothing is
    // written then). Hardware path (`record` null): copies the planes, queues them and answers
    // 1; the record arrives through the callback after this call returned.
    int Encode(std::uint8_t* record, std::size_t capacity, const std::uint8_t* y,
               const std::uint8_t* u, const std::uint8_t* v);

  private:
    void Work();

    const VideoCodecKind kind_;
    CVideoEncoderCallback* selected_ = nullptr;  // the hardware path's callback, if chosen
    CVideoEncoderCallback* callback_ = nullptr;  // the running stream's
    std::unique_ptr<VideoEncoderEngine> engine_;
    std::size_t lumaBytes_ = 0;
    std::size_t chromaBytes_ = 0;  // one chroma plane; 0 for mono

    // Hardware path: frames waiting for the worker, which owns `engine_` while it runs.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<std::uint8_t>> queue_;
    bool stopping_ = false;
    std::thread worker_;
};

class VideoDecoderCore {
  public:
    explicit VideoDecoderCore(VideoCodecKind kind) : kind_(kind) {}

    bool Initialize(int width, int height);
    void UnInitialize();

    // Decodes the record (`recordBytes` of it readable) as frame `frameNumber` into BGR24
    // `pixels`. A record whose size field is below 8 or beyond `recordBytes`, a decoder that is
    // not initialised, damaged data and a picture that does not fit `capacity` fail without
    // writing; a failure sets the last decoded frame to 0.
    DecodeStatus Decode(int frameNumber, const std::uint8_t* record, std::size_t recordBytes,
                        std::uint8_t* pixels, std::size_t capacity);
    int LastDecodedFrame() const { return lastFrame_; }
    // Starts the decoder afresh (the next frame must open a GOP); stays initialised.
    void Release();

  private:
    const VideoCodecKind kind_;
    std::unique_ptr<VideoDecoderEngine> engine_;
    int lastFrame_ = 0;
};

}  // namespace pixmorph::detail
