// The H.264 decoder on the media runtime's decoder component. The first chunk of the stream
// gives the decoder its parameter sets; every chunk is submitted as a host buffer, and the
// decoded pictures are taken as the decoder gives them and handed to the caller's frame
// callback, on the caller's thread.
#pragma once

#include <cstdint>
#include <memory>

#include "gpu/amd/media/AmfRuntime.h"
#include "gpu/amd/media/ComponentSession.h"
#include "gpu/amd/media/MediaPlatform.h"
#include "gpu/common/Export.h"

namespace gpu {

// One decoded NV12 picture: luma rows, then half as many rows of interleaved chroma, each row
// `pitch` bytes apart. The planes stay valid only during the call.
using AtiDecodedFrameCallback = void (*)(UserValue context, std::int32_t width, std::int32_t height,
                                         std::int32_t pitch, const std::uint8_t* y,
                                         const std::uint8_t* uv);

class CATIH264Decoder {
  public:
    CATIH264Decoder() = default;
    ~CATIH264Decoder();
    CATIH264Decoder(const CATIH264Decoder&) = delete;
    CATIH264Decoder& operator=(const CATIH264Decoder&) = delete;

    // False when the context or the component cannot be created.
    bool Init(MediaPlatform& platform, std::int32_t adapter, std::int32_t width,
              std::int32_t height, AtiDecodedFrameCallback callback, UserValue context);
    // 0 when the chunk was submitted; 1 when the decoder could not be initialised on it, or
    // the chunk is not readable.
    std::uint8_t Decode(const std::uint8_t* chunk, std::int32_t length);
    // Delivers what the decoder still holds, then releases it.
    void UnInit();

  private:
    // False when the decoder's initialisation failed; true also when the chunk carries no
    // parameter sets (the next chunk tries again).
    bool InitialiseOn(std::span<const std::uint8_t> chunk);
    std::shared_ptr<amf::Buffer> HostBuffer(std::size_t size);
    // Takes every picture the decoder has ready; true when it reported the end of the stream.
    bool TakeOutput();

    ComponentSession session_;
    AtiDecodedFrameCallback callback_ = nullptr;
    UserValue callbackContext_ = 0;
    bool initialised_ = false;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
};

}  // namespace gpu
