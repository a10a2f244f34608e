// One JPEG encoder of fixed size and input format on a calculate unit. The caller's thread
// checks and copies each picture into one of two device input buffers and queues a job; the
// unit's worker codes it and hands the stream to the caller's callback.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "gpu/common/Export.h"
#include "gpu/common/GpuFormats.h"
#include "gpu/opencl_jpeg/OpenCL.h"
#include "gpu/opencl_jpeg/OpenCLDeviceUnit.h"
#include "platform/Event.h"

namespace gpu {

// (user, JPEG bytes, length, then four values that are always 0); a length of 0 means the
// picture was not encoded. The bytes are valid until the callback returns.
using JpegResultCallback = void (*)(UserValue user, const std::uint8_t* data, std::int32_t length,
                                    std::int32_t, std::int32_t, std::int32_t, std::int32_t);

// The stream settings and geometry the coding stages read.
struct CJPEGCompressStreamInfo {
    std::int32_t quality = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool qualityChanged = true;
    std::int32_t rowBytesPadded = 0;
    std::vector<std::uint8_t> outputBuffer;
    std::int32_t tileHeight = 0;
    std::int32_t blockCount = 0;
    std::int32_t paddedWidth = 0;
    std::int32_t paddedHeight = 0;
    std::int32_t bytesPerPixel = 0;
    std::int32_t componentCount = 0;
    InputKind inputKind = InputKind::Mono;
    BayerPattern bayerCode = BayerPattern::Bggr;
    std::array<std::array<std::int32_t, 2>, 3> componentSizes{};
    ColourMatrix colorMatrix = kIdentityMatrix;
    bool matrixChanged = true;
    std::vector<std::uint8_t> app1Data;

    // The padded sizes from width, height and the input kind.
    void ComputeGeometry();
};

// What Initialise is given, as the export receives it.
struct EncoderSettings {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t formatCode = 0;
    std::int32_t bitsPerPixel = 8;
    bool colour = false;
    std::int32_t bayerCode = 0;
    UserValue user = 0;
    JpegResultCallback callback = nullptr;
    bool restartMarkers = false;
};

class CJPEGCompressor final : public COpenCLCalucateUnit {
  public:
    // The encoder, or null with a debug line for settings it cannot take.
    static CJPEGCompressor* Initialise(COpenCLDeviceUnit& unit, const EncoderSettings& settings);
    ~CJPEGCompressor() override;

    bool Encode(std::int32_t width, std::int32_t height, std::int32_t quality,
                const std::uint8_t* picture, const std::uint8_t* app1, std::int32_t app1Length);
    bool UpdateLut(const std::uint16_t* first, const std::uint16_t* second,
                   const std::uint16_t* third);
    void UpdateMatrix(const ColourMatrix& matrix);
    // Releases the device buffers and leaves the unit; the encoder is deleted afterwards.
    void UnInitialise();

    COpenCLDeviceUnit* Unit() const { return unit_; }
    const CJPEGCompressStreamInfo& StreamInfo() const { return info_; }
    const EncoderSettings& Settings() const { return settings_; }

    void Run() override;
    void Allocate() override;
    void Release() override;

  private:
    enum class Job { None, Encode, LookUp };
    struct InputBuffer {
        cl_mem buffer = nullptr;
        platform::Event free{platform::Event::Reset::Auto, true};
    };

    CJPEGCompressor(COpenCLDeviceUnit& unit, const EncoderSettings& settings)
        : unit_(&unit), settings_(settings) {}
    void ReleaseInputs();
    void RunEncode();
    void RunLookUp();

    COpenCLDeviceUnit* unit_;
    EncoderSettings settings_;
    Job job_ = Job::None;
    std::array<std::vector<std::int32_t>, 3> lookUp_;
    CJPEGCompressStreamInfo info_;
    std::mutex matrixLock_;  // Update matrix against the job that uploads it
    std::atomic<bool> ready_ = false;
    std::array<InputBuffer, 2> inputs_;
    std::int32_t jobInput_ = 0;
};

}  // namespace gpu
