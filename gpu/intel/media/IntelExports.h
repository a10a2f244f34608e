// The Intel_ exports of TslOpenCL_Intel: HEVC encoding and decoding, H.264 encoding and JPEG
// decoding through the media interface. Handles are library-owned objects that the matching
// _UnInit frees; an _UnInit given a handle of another kind refuses it (result 0, a debug line).
#pragma once

#include <cstdint>

#include "gpu/intel/media/MediaHandle.h"

using gpu::UserValue;
using gpu::intel::IntelBitstreamCallback;
using gpu::intel::IntelDecodedFrameCallback;
using gpu::intel::IntelFrameFillCallback;
using gpu::intel::IntelJpegFrameCallback;

TSL_EXPORT bool Intel_HEVCEncode_IsSupport();
TSL_EXPORT void* Intel_HEVCEncode_Init(std::int32_t width, std::int32_t height,
                                       std::int32_t bitRate, std::int32_t gopLength,
                                       std::int32_t softwarePlugin, IntelBitstreamCallback callback,
                                       UserValue context);
TSL_EXPORT bool Intel_HEVCEncode_YUV420(void* encoder, UserValue value1, UserValue value2,
                                        UserValue value3, IntelFrameFillCallback fill);
TSL_EXPORT bool Intel_HEVCEncode_UnInit(void* encoder);

TSL_EXPORT void* Intel_HEVCDecode_Init(std::int32_t unused, std::int32_t width, std::int32_t height,
                                       IntelDecodedFrameCallback callback, UserValue context);
TSL_EXPORT std::int32_t Intel_HEVCDecode(void* decoder, const std::uint8_t* data,
                                         std::int32_t byteCount);
TSL_EXPORT bool Intel_HEVCDecode_UnInit(void* decoder);

TSL_EXPORT void* Intel_JPEGDecode_Init(std::int32_t forceSoftware, IntelJpegFrameCallback callback,
                                       UserValue context);
TSL_EXPORT std::int32_t Intel_JPEGDecode(void* decoder, const std::uint8_t* data,
                                         std::int32_t byteCount);
TSL_EXPORT bool Intel_JPEGDecode_UnInit(void* decoder);

TSL_EXPORT bool Intel_H264Encode_IsSupport();
TSL_EXPORT void* Intel_H264Encode_Init(std::int32_t width, std::int32_t height,
                                       std::int32_t bitRate, std::int32_t gopLength,
                                       std::int32_t software, std::int32_t sliceFlag,
                                       IntelBitstreamCallback callback, UserValue context);
TSL_EXPORT std::int32_t Intel_H264Encode_YUV420(void* encoder, UserValue value1, UserValue value2,
                                                UserValue value3, IntelFrameFillCallback fill);
TSL_EXPORT bool Intel_H264Encode_UnInit(void* encoder);

// The JPEG decoder's decode step with the byte count first and the data pointer (pointer-sized)
// second.
TSL_EXPORT std::int32_t Intel_H264Decode(void* decoder, std::int32_t byteCount, std::intptr_t data);
// Un-initialises an HEVC encoder, or the JPEG decoder that Intel_H264Decode works on.
TSL_EXPORT bool Intel_H264Decode_UnInit(void* handle);
