// The H.264 encoder on the media runtime's encoder component: each picture is written by the
// caller's fill callback into an NV12 input surface and submitted; the coded stream comes back
// on the encoder's own polling thread through the caller's bitstream callback.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "gpu/amd/media/AmfRuntime.h"
#include "gpu/amd/media/ComponentSession.h"
#include "gpu/amd/media/InputSurfacePool.h"
#include "gpu/amd/media/MediaPlatform.h"
#include "gpu/common/Export.h"
#include "platform/Event.h"

namespace gpu {

using AtiBitstreamCallback = void (*)(UserValue user, const std::uint8_t* data,
                                      std::int32_t length);
using AtiFillCallback = void (*)(UserValue user, std::int32_t width, std::int32_t height,
                                 std::int32_t pitch, std::int32_t height2, UserValue p1,
                                 UserValue p2, UserValue p3, std::uint8_t* y, std::uint8_t* uv);

// The slices of a picture for a slice height: max(1, (height - rows - 1) / rows).
std::int32_t SlicesPerFrame(std::int32_t height, std::int32_t sliceRows);

class CATIH264Encoder;

// Takes the encoder's output until the end of the stream (or until told to end) and hands each
// coded buffer to the bitstream callback.
class CEncoderPollingThread {
  public:
    CEncoderPollingThread(std::shared_ptr<amf::Context> context,
                          std::shared_ptr<amf::Component> component, CATIH264Encoder& encoder);
    ~CEncoderPollingThread();
    CEncoderPollingThread(const CEncoderPollingThread&) = delete;
    CEncoderPollingThread& operator=(const CEncoderPollingThread&) = delete;

    void Start();
    // Waits up to `timeout` for the end of the stream; then ends the thread and joins it.
    void Finish(std::chrono::milliseconds timeout);

  private:
    void Run();

    std::shared_ptr<amf::Context> context_;
    std::shared_ptr<amf::Component> component_;
    CATIH264Encoder& encoder_;
    std::atomic<bool> abandoned_{false};
    platform::Event ended_{platform::Event::Reset::Manual};
    std::thread thread_;
};

class CATIH264Encoder {
  public:
    CATIH264Encoder();  // stopped; the slice height from the settings
    ~CATIH264Encoder();
    CATIH264Encoder(const CATIH264Encoder&) = delete;
    CATIH264Encoder& operator=(const CATIH264Encoder&) = delete;

    // False when the context, the component, its initialisation or the surfaces fail.
    bool Init(MediaPlatform& platform, std::int32_t adapter, std::int32_t width,
              std::int32_t height, std::int32_t bitRate, std::int32_t gopSize, std::int32_t* pitch,
              AtiBitstreamCallback callback, UserValue user);
    // False while stopped (or when no input surface comes free).
    bool EncodeYUV420(UserValue p1, UserValue p2, UserValue p3, AtiFillCallback fill);
    // Drains the encoder (its last pictures are delivered), stops the thread, releases all.
    void UnInit();

    std::int32_t SliceRows() const { return sliceRows_; }

  private:
    friend class CEncoderPollingThread;
    void Deliver(amf::Data& output);

    AtiBitstreamCallback callback_ = nullptr;
    UserValue user_ = 0;
    std::unique_ptr<CEncoderPollingThread> pollingThread_;
    ComponentSession session_;
    InputSurfacePool surfaces_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t pitch_ = 0;
    std::atomic<bool> stopped_{true};
    std::int32_t sliceRows_;
};

}  // namespace gpu
