// The H.264 encoder behind an encode handle: a CUDA context, one encoder session and a ring of
// buffer slots (one input and one bitstream buffer each) through which pictures pass in order.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gpu/common/Export.h"
#include "gpu/cuda/NvHWEncoder.h"

namespace cuda {

// Receives each coded picture; the bytes are valid only during the call.
using NvencBitstreamCallback = void (*)(gpu::UserValue context, const std::uint8_t* data,
                                        std::int32_t size);

inline constexpr std::uint32_t kBitstreamBufferBytes = 2'097'152;

struct NvencSlot {
    NV_ENC_OUTPUT_PTR bitstream = nullptr;
    std::uint32_t bitstreamSize = kBitstreamBufferBytes;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    NV_ENC_INPUT_PTR input = nullptr;
};

class CNvEncoder : public CompressionCallback {
  public:
    CNvEncoder();
    ~CNvEncoder() override;
    CNvEncoder(const CNvEncoder&) = delete;
    CNvEncoder& operator=(const CNvEncoder&) = delete;

    void Compressed(std::uint32_t size, const std::uint8_t* data) override;

    // The defaults with the caller's values, the context, the session, the encoder and the
    // slots; false (with the failure reported) when any of them fails.
    bool Initialise(std::int32_t device, std::int32_t width, std::int32_t height,
                    std::int32_t bitRate, std::int32_t gopLength);
    // One planar 4:2:0 picture; when every slot is pending the oldest is delivered first.
    void EncodeFrame(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v);
    // Ends the stream and delivers every pending picture, oldest first.
    void Flush();

    const NvEncodeSettings& Settings() const { return settings_; }
    const CNvHWEncoder& Session() const { return *session_; }

  protected:
    virtual void Deliver(std::uint32_t size, const std::uint8_t* data);

  private:
    bool CreateContext();
    bool AllocateSlots();
    void DeliverOldest();

    DriverTable<CudaFunctions> cuda_;
    CUcontext context_ = nullptr;
    std::unique_ptr<CNvHWEncoder> session_;
    NvEncodeSettings settings_;
    std::vector<NvencSlot> slots_;
    std::size_t pending_ = 0;
    std::size_t next_ = 0;
    std::size_t oldest_ = 0;
};

class CNvEncoderH264 final : public CNvEncoder {
  public:
    CNvEncoderH264(NvencBitstreamCallback callback, gpu::UserValue context)
        : callback_(callback), context_(context) {}

  protected:
    void Deliver(std::uint32_t size, const std::uint8_t* data) override;

  private:
    NvencBitstreamCallback callback_;
    gpu::UserValue context_;
};

}  // namespace cuda
