// The GPU baseline JPEG encoder of one encoder handle: a unit on a device processor. Encode
// stages a frame with its own header (its quality's tables) into the processor's filling
// batch; the stages run with the other frames of the batch, and the coded data reaches the
// caller's callback on the delivery thread with the header and the closing EOI.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "gpu/common/Export.h"
#include "gpu/common/GpuFormats.h"
#include "gpu/cuda/DeviceProcessor.h"

namespace cuda {

using JpegResultCallback = std::int32_t (*)(gpu::UserValue user, const std::uint8_t* data,
                                            std::int32_t size, const std::uint8_t* header,
                                            std::int32_t headerLength, const std::uint8_t* trailer,
                                            std::int32_t trailerLength);

// The staged bytes of a frame: its rows of bytes per pixel, over the height raised to a
// multiple of 32 (the tile height), raised to a multiple of 4.
std::uint64_t FrameReserve(gpu::InputKind kind, std::int32_t width, std::int32_t height);

class CJPEGCompressor final : public CudaCalculateUnit {
  public:
    // False when no channel-table set of the device is free.
    bool Initialize(std::int32_t width, std::int32_t height, bool restartMarkers,
                    gpu::InputKind kind, gpu::BayerPattern pattern, gpu::UserValue user,
                    JpegResultCallback callback);
    // False for a size other than the initialised one, APP1 bytes outside 0..65533, a frame
    // larger than a batch, or no batch free in time; true once the frame is queued.
    bool Encode(std::int32_t width, std::int32_t height, std::int32_t quality,
                const std::uint8_t* pixels, const std::uint8_t* app1, std::int32_t app1Length);
    void UpdateLut(const std::uint16_t* first, const std::uint16_t* second,
                   const std::uint16_t* third);
    void SetColorMatrix(const gpu::ColourMatrix& matrix);
    void UnInitialize();

    void Run(CudaBatch& batch, CudaJob& job, std::int32_t position) override;
    void Deliver(const std::uint8_t* data, std::int32_t size, const std::uint8_t* header,
                 std::int32_t headerLength, const std::uint8_t* trailer,
                 std::int32_t trailerLength) override;

  private:
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    bool restartMarkers_ = false;
    gpu::InputKind kind_ = gpu::InputKind::Mono;
    gpu::BayerPattern pattern_ = gpu::BayerPattern::Bggr;
    gpu::UserValue user_ = 0;
    JpegResultCallback callback_ = nullptr;
    CudaLutTables* lutTables_ = nullptr;
    std::int32_t lutSlot_ = -1;
    std::mutex settingsLock_;  // tables and matrix, changed from any thread
    std::array<std::array<std::int32_t, gpu::kLutEntries>, 3> luts_{};
    gpu::ColourMatrix matrix_ = gpu::kIdentityMatrix;
};

}  // namespace cuda
