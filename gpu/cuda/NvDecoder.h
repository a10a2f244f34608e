// The H.264/HEVC decoder behind a decode handle: the driver's parser runs on the caller's
// thread, decodes each picture into a surface and hands it over for display, and every
// displayed picture is copied to host memory and delivered to the caller's callback at once.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gpu/common/Export.h"
#include "gpu/cuda/DisplayQueue.h"
#include "gpu/cuda/VideoDrivers.h"

namespace cuda {

// Receives each displayed picture: NV12, height rows of luma then height/2 rows of interleaved
// UV, every row the decoder's output pitch long. The second buffer is the same size and holds
// nothing.
using NvcuvidFrameCallback = void (*)(gpu::UserValue context, std::int32_t width,
                                      std::int32_t height, std::uint8_t* picture,
                                      std::uint8_t* second);

inline constexpr std::uint64_t kDecodeSampleBudget = 16'777'216;
inline constexpr std::uint32_t kMostDecodeSurfaces = 20;

// As many surfaces as fit width x height x surfaces into the sample budget, at most 20.
std::uint32_t DecodeSurfaces(std::int32_t width, std::int32_t height);

class CImageReadCallBack {
  public:
    virtual ~CImageReadCallBack() = default;
    // Delivers the oldest picture waiting for display; false when there is none.
    virtual bool ReadNextImage() = 0;
};

class CH264Decoder final : public CImageReadCallBack {
  public:
    CH264Decoder(NvcuvidFrameCallback callback, gpu::UserValue context);
    ~CH264Decoder() override;
    CH264Decoder(const CH264Decoder&) = delete;
    CH264Decoder& operator=(const CH264Decoder&) = delete;

    // False when the drivers are missing or the device runs the compute-only driver.
    bool Initialise(std::int32_t device, std::int32_t width, std::int32_t height,
                    cudaVideoCodec codec);
    // Copies the next chunk of the stream into the decoder's own memory.
    void SetData(const std::uint8_t* data, std::int64_t length);
    // Parses the chunk last set; pictures reach the callback before it returns.
    void Decode();
    bool ReadNextImage() override;
    // The row length of delivered pictures; 0 before the first.
    std::uint32_t Pitch() const { return pitch_; }

  private:
    static int SequenceCallback(void* user, CUVIDEOFORMAT* format);
    static int DecodeCallback(void* user, CUVIDPICPARAMS* picture);
    static int DisplayCallback(void* user, CUVIDPARSERDISPINFO* display);

    DriverTable<CudaFunctions> cuda_;
    DriverTable<CuvidFunctions> cuvid_;
    CUvideoparser parser_ = nullptr;
    CUvideodecoder decoder_ = nullptr;
    DisplayQueue queue_;
    CUdevice device_ = 0;
    CUVIDEOFORMAT format_{};
    NvcuvidFrameCallback callback_;
    gpu::UserValue context_;
    CUvideoctxlock lock_ = nullptr;
    CUcontext cudaContext_ = nullptr;
    std::vector<std::uint8_t> packet_;
    std::vector<std::uint8_t> picture_;
    std::vector<std::uint8_t> second_;
    std::uint32_t pitch_ = 0;
    CUstream stream_ = nullptr;
};

}  // namespace cuda
