// The encode exports; the HEVC names other than the support test are the H.264 operations.
#include <memory>

#include "gpu/cuda/DeviceList.h"
#include "gpu/cuda/VideoExports.h"

namespace {

// Capability 3.0 in the form EncoderAvailable compares: 3 x 16 + 0 = 48.
constexpr std::int32_t kH264Capability = 0x30;
// Capability 5.2, or 5 x 16 + 2 = 82; a 5.0 device gives 80, so it passes the H.264 test and fails
// this one.
constexpr std::int32_t kHevcCapability = 0x52;

// Reads the rate-control setting, then: the encoder library answers and the device's compute
// capability (major x 16 + minor) reaches `minimum`.
bool EncoderAvailable(std::int32_t device, std::int32_t minimum) {
    cuda::ReadRateControlSetting();
    cuda::DriverTable<NvencFunctions> library;
    if (!cuda::LoadDriver(library) || library->NvEncodeAPICreateInstance == nullptr) return false;
    NV_ENCODE_API_FUNCTION_LIST api{};
    // NVENC checks this field, so it must be set before the call. Only the function list is
    // requested: no encode session is opened by this test.
    api.version = NV_ENCODE_API_FUNCTION_LIST_VER;
    if (library->NvEncodeAPICreateInstance(&api) != NV_ENC_SUCCESS) return false;
    char name[256] = {};
    std::int32_t major = 0;
    std::int32_t minor = 0;
    if (!cuda::DeviceInfo(device, name, sizeof(name), major, minor)) return false;
    return major * 16 + minor >= minimum;
}

}  // namespace

bool cuda_H264Encode_IsSupport(std::int32_t device) {
    return EncoderAvailable(device, kH264Capability);
}

bool cuda_HEVCEncode_IsSupport(std::int32_t device) {
    return EncoderAvailable(device, kHevcCapability);
}

// The unnamed sixth argument is ignored. A failed Initialise lets the unique_ptr delete the
// encoder; on success the caller owns it and must end it with an UnInit export.
void* cuda_H264Encode_Init(std::int32_t device, std::int32_t width, std::int32_t height,
                           std::int32_t bitRate, std::int32_t gopLength, std::int32_t,
                           cuda::NvencBitstreamCallback callback, gpu::UserValue context) {
    auto encoder = std::make_unique<cuda::CNvEncoderH264>(callback, context);
    if (!encoder->Initialise(device, width, height, bitRate, gopLength)) return nullptr;
    return encoder.release();
}

// A null y means the end of the input: the encoder is flushed and u and v are not looked at. The
// result is true on either path.
bool cuda_H264Encode_YUV420(void* encoder, const std::uint8_t* y, const std::uint8_t* u,
                            const std::uint8_t* v) {
    auto* nv = static_cast<cuda::CNvEncoderH264*>(encoder);
    if (y == nullptr) {
        nv->Flush();
    } else {
        nv->EncodeFrame(y, u, v);
    }
    return true;
}

bool cuda_HEVCEncode_YUV420(void* encoder, const std::uint8_t* y, const std::uint8_t* u,
                            const std::uint8_t* v) {
    return cuda_H264Encode_YUV420(encoder, y, u, v);
}

// Accepts null, on which delete does nothing, and still returns true.
bool cuda_H264Encode_UnInit(void* encoder) {
    delete static_cast<cuda::CNvEncoderH264*>(encoder);
    return true;
}

bool cuda_HEVCEncode_UnInit(void* encoder) {
    return cuda_H264Encode_UnInit(encoder);
}
