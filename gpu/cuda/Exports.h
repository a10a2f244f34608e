// The C exports of TslCuda: the device list, the frame-size setting and the 3D tables.
#pragma once

#include <cstdint>

#include "gpu/common/Export.h"
#include "gpu/common/GpuFormats.h"

// Returns the number of devices, not a device or a handle.
TSL_EXPORT std::int32_t cuda_GetCudaDevice();
TSL_EXPORT std::int32_t TSL_CudaGetCudaDevice();
// The name buffer must have room for 256 bytes, and major and minor must not be null. Use the
// values only after a true result.
TSL_EXPORT bool cuda_GetCudaDeviceInfo(std::int32_t index, char* name, std::int32_t* major,
                                       std::int32_t* minor);
TSL_EXPORT bool TSL_CudaGetCudaDeviceInfo(std::int32_t index, char* name, std::int32_t* major,
                                          std::int32_t* minor);
// Gives only a bool; the device handle that the encoder exports take comes from the load exports
// below.
TSL_EXPORT bool cuda_InitCudaDevice(std::int32_t index);
// True needs at least one device and a successful initialisation of the index, so it does not mean
// that anything was freed.
TSL_EXPORT bool cuda_UnInitCudaDevice(std::int32_t index);
TSL_EXPORT bool cuda_IsFermiSupport(std::int32_t index);
TSL_EXPORT bool cuda_GetmultiProcessorCount(std::int32_t index, std::int32_t* count);
TSL_EXPORT void TSL_CudaSetBufferSize(std::int32_t maxWidth, std::int32_t maxHeight);

// The handle returned here is what the other table exports expect, except cuda_ReleaseAllLut,
// which needs none. A pointer from elsewhere would be cast without a check.
TSL_EXPORT void* cuda_SetIdi3DLUT(const float* table, std::int32_t size);
TSL_EXPORT bool cuda_AddRefIdi3DLUT(void* handle);
TSL_EXPORT bool cuda_ReleaseIdi3DLUT(void* handle);
TSL_EXPORT bool cuda_ForceUpdateIdi3DLUT(void* handle, const float* table, std::int32_t size);
TSL_EXPORT bool cuda_ReleaseAllLut();
// No buffer sizes are passed, so source and destination must be large enough for the width,
// height, bits and pixel layout of the export called. The same holds for the three that follow.
TSL_EXPORT bool cuda_ApplyBGRByIridas3D(void* handle, std::int32_t width, std::int32_t height,
                                        std::int32_t bits, const void* source, void* destination);
TSL_EXPORT bool cuda_ApplyRGBToBGRByIridas3D(void* handle, std::int32_t width, std::int32_t height,
                                             std::int32_t bits, const void* source,
                                             void* destination);
TSL_EXPORT bool cuda_ApplyBGRxByIridas3D(void* handle, std::int32_t width, std::int32_t height,
                                         std::int32_t bits, const void* source, void* destination);
TSL_EXPORT bool cuda_ApplyRGBxToBGRxByIridas3D(void* handle, std::int32_t width,
                                               std::int32_t height, std::int32_t bits,
                                               const void* source, void* destination);

// Device handles and JPEG encoders.
using CudaJpegCallback = std::int32_t (*)(gpu::UserValue user, const std::uint8_t* data,
                                          std::int32_t size, const std::uint8_t* header,
                                          std::int32_t headerLength, const std::uint8_t* trailer,
                                          std::int32_t trailerLength);
// The handle returned is the first argument of both encoder init exports.
TSL_EXPORT void* cuda_Device_Load(std::int32_t index);
TSL_EXPORT void* TSL_CudaDeviceLoad(std::int32_t index);
TSL_EXPORT bool cuda_Device_Unload(void* device);
TSL_EXPORT bool TSL_CudaDeviceUnload(void* device);
// Apart from user, the callback has the arguments of CudaCalculateUnit::Deliver, which the
// processor calls on its delivery thread, so it should not rely on running on the thread that
// submitted the frame.
TSL_EXPORT void* cuda_JpegEncoder_Init(void* device, std::int32_t width, std::int32_t height,
                                       std::int32_t formatCode, std::int32_t ignored,
                                       std::int32_t bitsPerSample, std::int32_t colour,
                                       std::int32_t bayerCode, gpu::UserValue user,
                                       CudaJpegCallback callback, std::int32_t restartMarkers);
// Differs from cuda_JpegEncoder_Init in order as well as name: the callback comes second, user is
// last, and there is no restartMarkers. C linkage carries no parameter types, so a caller that
// binds by name must match the right list.
TSL_EXPORT void* TSL_CudaJpegEncoderInit(void* device, CudaJpegCallback callback,
                                         std::int32_t width, std::int32_t height,
                                         std::int32_t formatCode, std::int32_t ignored,
                                         std::int32_t bitsPerSample, std::int32_t colour,
                                         std::int32_t bayerCode, gpu::UserValue user);
TSL_EXPORT bool cuda_JpegEncode(void* encoder, std::int32_t width, std::int32_t height,
                                std::int32_t quality, const std::uint8_t* pixels,
                                const std::uint8_t* app1, std::int32_t app1Length);
// The pixels come before width, height and quality here, but after them in cuda_JpegEncode.
TSL_EXPORT bool TSL_CudaJpegEncode(void* encoder, const std::uint8_t* pixels, std::int32_t width,
                                   std::int32_t height, std::int32_t quality,
                                   const std::uint8_t* app1, std::int32_t app1Length);
// One count serves all three tables, so they must have the same number of entries.
TSL_EXPORT bool cuda_JpegUpdateLut(void* encoder, const std::uint16_t* first,
                                   const std::uint16_t* second, const std::uint16_t* third,
                                   std::int32_t count);
TSL_EXPORT bool TSL_CudaJpegUpdateLut(void* encoder, const std::uint16_t* first,
                                      const std::uint16_t* second, const std::uint16_t* third,
                                      std::int32_t count);
TSL_EXPORT bool cuda_JpegUpdateMatrix(void* encoder, double m0, double m1, double m2, double m3,
                                      double m4, double m5, double m6, double m7, double m8,
                                      double m9, double m10, double m11);
TSL_EXPORT bool TSL_CudaJpegUpdateMatrix(void* encoder, double m0, double m1, double m2, double m3,
                                         double m4, double m5, double m6, double m7, double m8,
                                         double m9, double m10, double m11);
// An encoder's unit holds a plain pointer to its CudaDeviceProcessor, so end the encoder before
// unloading the device it was made on.
TSL_EXPORT bool cuda_JpegEncoder_UnInit(void* encoder);
TSL_EXPORT bool TSL_CudaJpegEncoderUnInit(void* encoder);
