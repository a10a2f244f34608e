// One session of the driver's H.264 encoder: its function list, session handle, initialisation
// parameters and configuration, and the buffer, encode and lock calls the encoder makes.
#pragma once

#include <cstdint>
#include <limits>

#include "gpu/cuda/VideoDrivers.h"

namespace cuda {

// The process-wide rate-control selector (1 at load): 0 constant QP, 1 CBR, 2 VBR, any other
// value CBR. Only the support test changes it, from "CUDAH264Bitrate".
std::uint32_t RateControlSelector();
// Reads "CUDAH264Bitrate" into the selector, or writes the selector when the value is missing
// or not a DWORD.
void ReadRateControlSetting();

// The encoder's settings: defaults, then the caller's size, bit rate, GOP length and device.
struct NvEncodeSettings {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t maxWidth = 0;  // 0: the width
    std::int32_t maxHeight = 0;
    std::int32_t frameRate = 30;
    std::int32_t bitRate = 5'000'000;
    std::int32_t maxBitRate = 0;
    std::int32_t vbvBufferSize = 0;
    NV_ENC_PARAMS_RC_MODE rateControl = NV_ENC_PARAMS_RC_CBR;
    std::uint32_t qp = 28;
    std::int32_t firstFrame = 0;
    std::int32_t lastFrame = std::numeric_limits<std::int32_t>::max();
    std::int32_t gopLength = -1;  // infinite
    std::int32_t bFrames = 0;
    std::int32_t pictureStructure = 1;  // frame
    std::int32_t deviceIndex = 0;
};

// The rate-control mode of a selector value.
NV_ENC_PARAMS_RC_MODE RateControlMode(std::uint32_t selector);

// Receives each finished bitstream.
class CompressionCallback {
  public:
    virtual ~CompressionCallback() = default;
    virtual void Compressed(std::uint32_t size, const std::uint8_t* data) = 0;
};

class CNvHWEncoder {
  public:
    explicit CNvHWEncoder(CompressionCallback& owner);
    virtual ~CNvHWEncoder();
    CNvHWEncoder(const CNvHWEncoder&) = delete;
    CNvHWEncoder& operator=(const CNvHWEncoder&) = delete;

    // Loads the library and its function list and opens a session on the CUDA context;
    // NV_ENC_ERR_OUT_OF_MEMORY (10) when the library or its entry point is missing.
    NVENCSTATUS Open(CUcontext context);
    // The named preset when the session lists it for H.264, else the default preset (with a
    // message).
    GUID Preset(const char* name);
    NVENCSTATUS CreateEncoder(const NvEncodeSettings& settings, const GUID& preset);

    NVENCSTATUS CreateInputBuffer(std::uint32_t width, std::uint32_t height,
                                  NV_ENC_INPUT_PTR& buffer);
    NVENCSTATUS CreateBitstreamBuffer(std::uint32_t size, NV_ENC_OUTPUT_PTR& buffer);
    void DestroyBuffers(NV_ENC_INPUT_PTR input, NV_ENC_OUTPUT_PTR output);
    NVENCSTATUS LockInput(NV_ENC_INPUT_PTR buffer, std::uint8_t*& data, std::uint32_t& pitch);
    NVENCSTATUS UnlockInput(NV_ENC_INPUT_PTR buffer);
    // Submits one NV12 picture (the frame counter as its time stamp); the counter advances on
    // success or NV_ENC_ERR_NEED_MORE_INPUT.
    NVENCSTATUS EncodeFrame(NV_ENC_INPUT_PTR input, NV_ENC_OUTPUT_PTR output, std::uint32_t width,
                            std::uint32_t height);
    NVENCSTATUS EncodeEndOfStream();
    // Locks the finished bitstream (waiting for it), hands it to the owner and unlocks it.
    NVENCSTATUS ProcessOutput(NV_ENC_OUTPUT_PTR output);

    const NV_ENC_INITIALIZE_PARAMS& InitializeParams() const { return initializeParams_; }
    const NV_ENC_CONFIG& Config() const { return config_; }
    std::int32_t SliceRows() const { return sliceRows_; }

  private:
    CompressionCallback& owner_;
    DriverTable<NvencFunctions> library_;
    NV_ENCODE_API_FUNCTION_LIST api_{};
    void* session_ = nullptr;
    bool initialised_ = false;
    NV_ENC_INITIALIZE_PARAMS initializeParams_{};
    NV_ENC_CONFIG config_{};
    std::int32_t sliceRows_;
    std::uint64_t frameCount_ = 0;
};

}  // namespace cuda
