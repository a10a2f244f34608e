// CIntelMediaH264Encoder: H.264 encoding of one caller-filled NV12 picture per call through
// its own encoder core, which encodes synchronously: the picture of a call is delivered within
// that call.
#pragma once

#include <mutex>
#include <vector>

#include "gpu/intel/media/MediaHandle.h"
#include "gpu/intel/media/MediaSdk.h"

namespace gpu::intel {

// The media session and encoder of the H.264 encoder. Its lock guards the encoder against
// teardown.
class CIntelMediaH264Core {
  public:
    // Opens an automatic session.
    CIntelMediaH264Core();
    ~CIntelMediaH264Core();
    CIntelMediaH264Core(const CIntelMediaH264Core&) = delete;
    CIntelMediaH264Core& operator=(const CIntelMediaH264Core&) = delete;

    // Reopens the session with `implementation`; the status of MFXQueryIMPL, which is how a
    // session that did not open shows.
    mfxStatus InitSession(mfxIMPL implementation);
    // Initialises the encoder with `parameters`, which get back what the runtime chose.
    mfxStatus Init(mfxVideoParam* parameters, INotifier* notifier);
    // Encodes one picture into `bitstream`, over `output` (allocated on first use), and hands
    // it to the notifier.
    mfxStatus EncodeFrame(mfxFrameSurface1* surface, mfxBitstream& bitstream,
                          std::vector<mfxU8>& output);
    void Close();

  private:
    mfxStatus PointAt(mfxBitstream& bitstream, std::vector<mfxU8>& output, std::size_t size);

    std::recursive_mutex lock_;
    mfxSession session_ = nullptr;
    bool encoderOpen_ = false;
    bool partialAcceleration_ = false;
    mfxVideoParam parameters_{};
    INotifier* notifier_ = nullptr;
};

class CIntelMediaH264Encoder final : public MediaHandle, public INotifier {
  public:
    // Builds the core and reads the slice height.
    CIntelMediaH264Encoder();
    ~CIntelMediaH264Encoder() override;

    bool Init(std::int32_t width, std::int32_t height, std::int32_t bitRate, std::int32_t gopLength,
              bool software, std::int32_t sliceFlag, IntelBitstreamCallback callback,
              UserValue context);
    // 1 when a picture was delivered, 0 when the encoder took it without output, -1 on error.
    std::int32_t EncodeYUV420(UserValue value1, UserValue value2, UserValue value3,
                              IntelFrameFillCallback fill);
    void UnInit();

    mfxStatus OnBitstreamReady(const mfxBitstream& bitstream) override;

    const mfxVideoParam& Parameters() const { return parameters_; }
    std::int32_t SliceRows() const { return sliceRows_; }

  private:
    CIntelMediaH264Core core_;
    mfxFrameSurface1 surface_{};
    mfxVideoParam parameters_{};
    mfxBitstream bitstream_{};
    std::vector<mfxU8> luma_;
    std::vector<mfxU8> chroma_;
    std::vector<mfxU8> output_;
    std::uint32_t frames_ = 0;
    bool initialised_ = false;
    bool software_ = false;
    double frameRate_ = 30.0;
    IntelBitstreamCallback callback_ = nullptr;
    UserValue context_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t sliceRows_;
};

// The process-wide answer of Intel_H264Encode_IsSupport: a hardware session, probed once.
bool IsH264EncodeSupported();

}  // namespace gpu::intel
