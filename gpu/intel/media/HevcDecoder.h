// CIntelMediaDecoder: an HEVC byte stream in chunks of any size, decoded through the decode
// pipeline, each picture handed to the caller's callback in NV12 with the frame-buffer size
// the stream header gave.
#pragma once

#include <memory>

#include "gpu/intel/media/DecodePipeline.h"

namespace gpu::intel {

class CIntelMediaDecoder final : public MediaHandle, public CDecodeFrameCallback {
  public:
    CIntelMediaDecoder();
    ~CIntelMediaDecoder() override { UnInit(); }

    bool Init(std::int32_t width, std::int32_t height, IntelDecodedFrameCallback callback,
              UserValue context);
    // Status of the export: 0 for a step that succeeded, 1 otherwise.
    std::int32_t Decode(const std::uint8_t* data, std::int32_t byteCount);
    void UnInit();

    mfxStatus OnFrameDecoded(std::int32_t width, std::int32_t height, std::uint8_t* luma,
                             std::uint8_t* chroma) override;

    const CDecodingPipeline& Pipeline() const { return *pipeline_; }

  private:
    std::unique_ptr<CDecodingPipeline> pipeline_;
    HevcDecodeParams parameters_;
    IntelDecodedFrameCallback callback_ = nullptr;
    UserValue context_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    bool initialised_ = false;
};

}  // namespace gpu::intel
