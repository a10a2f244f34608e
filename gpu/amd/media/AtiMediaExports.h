// The AMD media exports of TslOpenCL_ATI: the H.264 encoder support test, encoder and decoder.
#pragma once

#include <cstdint>

#include "gpu/amd/media/ATIH264Decoder.h"
#include "gpu/amd/media/ATIH264Encoder.h"
#include "gpu/common/Export.h"

// `adapter` is a Direct3D 9 adapter number.
TSL_EXPORT bool ATI_H264Encode_IsSupport(std::int32_t adapter);
TSL_EXPORT void* ATI_H264Encode_Init(std::int32_t adapter, std::int32_t width, std::int32_t height,
                                     std::int32_t bitRate, std::int32_t gopSize,
                                     std::int32_t ignored, std::int32_t* pitch,
                                     gpu::AtiBitstreamCallback callback, gpu::UserValue user);
TSL_EXPORT bool ATI_H264Encode_YUV420(void* encoder, gpu::UserValue p1, gpu::UserValue p2,
                                      gpu::UserValue p3, gpu::AtiFillCallback fill);
TSL_EXPORT bool ATI_H264Encode_UnInit(void* encoder);

// `position` indexes the library's list of encoding AMD adapters.
TSL_EXPORT void* ATI_H264Decode_Init(std::int32_t position, std::int32_t width, std::int32_t height,
                                     gpu::AtiDecodedFrameCallback callback, gpu::UserValue context);
TSL_EXPORT std::uint8_t ATI_H264Decode(void* decoder, const std::uint8_t* chunk,
                                       std::int32_t length);
TSL_EXPORT bool ATI_H264Decode_UnInit(void* decoder);
