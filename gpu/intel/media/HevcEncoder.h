// CIntelMediaEncoder: HEVC encoding of one caller-filled NV12 picture per call through the
// encode pipeline, each coded picture handed to the caller's callback under the encoder's own
// lock.
#pragma once

#include <memory>
#include <mutex>

#include "gpu/intel/media/EncodePipeline.h"

namespace gpu::intel {

class CIntelMediaEncoder final : public MediaHandle, public INotifier {
  public:
    CIntelMediaEncoder();
    ~CIntelMediaEncoder() override;

    // Sizes are the caller's; false when no plugin gives an encoder for them.
    bool Init(std::int32_t width, std::int32_t height, std::int32_t bitRate, std::int32_t gopLength,
              bool softwarePlugin, IntelBitstreamCallback callback, UserValue context);
    // True when the picture was taken, with or without output.
    bool EncodeYUV420(UserValue value1, UserValue value2, UserValue value3,
                      IntelFrameFillCallback fill);
    // Drains the pipeline: the pictures still in it reach the callback during this call.
    void UnInit();

    mfxStatus OnBitstreamReady(const mfxBitstream& bitstream) override;

    const HevcEncodeParams& Parameters() const { return parameters_; }
    const CEncodingPipeline& Pipeline() const { return *pipeline_; }

  private:
    std::unique_ptr<CEncodingPipeline> pipeline_;
    HevcEncodeParams parameters_;
    std::mutex callbackLock_;
    IntelBitstreamCallback callback_ = nullptr;
    UserValue context_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    bool initialised_ = false;
};

// The process-wide answer of Intel_HEVCEncode_IsSupport: the GPU-accelerated plugin at
// 1920 x 1080, probed on the first call only.
bool IsHevcEncodeSupported();

// The largest side the codec objects take; beyond it the sizes would not fit their fields.
inline constexpr std::int32_t kMaximumSide = 16384;
constexpr bool AcceptedSize(std::int32_t width, std::int32_t height) {
    return width > 0 && height > 0 && width <= kMaximumSide && height <= kMaximumSide;
}

}  // namespace gpu::intel
