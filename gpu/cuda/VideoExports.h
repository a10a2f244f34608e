// The C exports of TslCuda for H.264 encoding and H.264/HEVC decoding. They take a CUDA device
// ordinal; results reach the caller through its callback on the calling thread.
#pragma once

#include <cstdint>

#include "gpu/common/Export.h"
#include "gpu/cuda/NvDecoder.h"
#include "gpu/cuda/NvEncoder.h"

TSL_EXPORT bool cuda_H264Encode_IsSupport(std::int32_t device);
TSL_EXPORT bool cuda_HEVCEncode_IsSupport(std::int32_t device);
TSL_EXPORT void* cuda_H264Encode_Init(std::int32_t device, std::int32_t width, std::int32_t height,
                                      std::int32_t bitRate, std::int32_t gopLength,
                                      std::int32_t ignored, cuda::NvencBitstreamCallback callback,
                                      gpu::UserValue context);
// A null luma pointer flushes.
TSL_EXPORT bool cuda_H264Encode_YUV420(void* encoder, const std::uint8_t* y, const std::uint8_t* u,
                                       const std::uint8_t* v);
TSL_EXPORT bool cuda_HEVCEncode_YUV420(void* encoder, const std::uint8_t* y, const std::uint8_t* u,
                                       const std::uint8_t* v);
TSL_EXPORT bool cuda_H264Encode_UnInit(void* encoder);
TSL_EXPORT bool cuda_HEVCEncode_UnInit(void* encoder);

// Decoding. Init gives an H.264 or an HEVC decoder; the other operations serve both.
TSL_EXPORT void* cuda_H264Decode_Init(std::int32_t device, std::int32_t width, std::int32_t height,
                                      cuda::NvcuvidFrameCallback callback, gpu::UserValue context);
TSL_EXPORT void* cuda_HEVCDecode_Init(std::int32_t device, std::int32_t width, std::int32_t height,
                                      cuda::NvcuvidFrameCallback callback, gpu::UserValue context);
// Copies the next chunk of the stream (length bytes) into the decoder's own memory.
TSL_EXPORT bool cuda_H264Decode_SetData(void* decoder, const std::uint8_t* data,
                                        std::int32_t length);
TSL_EXPORT bool cuda_HEVCDecode_SetData(void* decoder, const std::uint8_t* data,
                                        std::int32_t length);
// The row length of the delivered pictures; 0 before the first.
TSL_EXPORT std::int32_t cuda_H264Decode_GetPitch(void* decoder);
TSL_EXPORT std::int32_t cuda_HEVCDecode_GetPitch(void* decoder);
// Parses the chunk last set; always 0.
TSL_EXPORT std::uint8_t cuda_H264Decode(void* decoder);
TSL_EXPORT std::uint8_t cuda_HEVCDecode(void* decoder);
TSL_EXPORT bool cuda_H264Decode_UnInit(void* decoder);
TSL_EXPORT bool cuda_HEVCDecode_UnInit(void* decoder);
