// The decode exports; the HEVC names other than Init are the H.264 operations.
#include <memory>

#include "gpu/cuda/VideoExports.h"

namespace {

// Ownership passes to the caller as a bare pointer, which stays valid until an UnInit export
// deletes it. When Initialise fails, the unique_ptr destroys the decoder and the caller gets null.
void* CreateDecoder(std::int32_t device, std::int32_t width, std::int32_t height,
                    cuda::NvcuvidFrameCallback callback, gpu::UserValue context,
                    cudaVideoCodec codec) {
    auto decoder = std::make_unique<cuda::CH264Decoder>(callback, context);
    if (!decoder->Initialise(device, width, height, codec)) return nullptr;
    return decoder.release();
}

// The cast checks nothing, so the handle must come from an Init export and must not have been
// through UnInit.
cuda::CH264Decoder& DecoderOf(void* handle) {
    return *static_cast<cuda::CH264Decoder*>(handle);
}

}  // namespace

void* cuda_H264Decode_Init(std::int32_t device, std::int32_t width, std::int32_t height,
                           cuda::NvcuvidFrameCallback callback, gpu::UserValue context) {
    return CreateDecoder(device, width, height, callback, context, cudaVideoCodec_H264);
}

void* cuda_HEVCDecode_Init(std::int32_t device, std::int32_t width, std::int32_t height,
                           cuda::NvcuvidFrameCallback callback, gpu::UserValue context) {
    return CreateDecoder(device, width, height, callback, context, cudaVideoCodec_HEVC);
}

// The result is true whatever the data was, so it tells the caller nothing about the stream.
bool cuda_H264Decode_SetData(void* decoder, const std::uint8_t* data, std::int32_t length) {
    DecoderOf(decoder).SetData(data, length);
    return true;
}

bool cuda_HEVCDecode_SetData(void* decoder, const std::uint8_t* data, std::int32_t length) {
    return cuda_H264Decode_SetData(decoder, data, length);
}

std::int32_t cuda_H264Decode_GetPitch(void* decoder) {
    return static_cast<std::int32_t>(DecoderOf(decoder).Pitch());
}

std::int32_t cuda_HEVCDecode_GetPitch(void* decoder) {
    return cuda_H264Decode_GetPitch(decoder);
}

// Returns 0 on every call; it is not a count of decoded frames.
std::uint8_t cuda_H264Decode(void* decoder) {
    DecoderOf(decoder).Decode();
    return 0;
}

std::uint8_t cuda_HEVCDecode(void* decoder) {
    return cuda_H264Decode(decoder);
}

// Ends the ownership that Init gave the caller. A null handle does nothing, because deleting null
// is allowed, and still returns true.
bool cuda_H264Decode_UnInit(void* decoder) {
    delete static_cast<cuda::CH264Decoder*>(decoder);
    return true;
}

bool cuda_HEVCDecode_UnInit(void* decoder) {
    return cuda_H264Decode_UnInit(decoder);
}
