// The C exports of TslCuda: the device list, the frame-size setting and the 3D tables.
#pragma once

#include <cstdint>

#include "gpu/common/Export.h"

TSL_EXPORT std::int32_t cuda_GetCudaDevice();
TSL_EXPORT std::int32_t TSL_CudaGetCudaDevice();
TSL_EXPORT bool cuda_GetCudaDeviceInfo(std::int32_t index, char* name, std::int32_t* major,
                                       std::int32_t* minor);
TSL_EXPORT bool TSL_CudaGetCudaDeviceInfo(std::int32_t index, char* name, std::int32_t* major,
                                          std::int32_t* minor);
TSL_EXPORT bool cuda_InitCudaDevice(std::int32_t index);
TSL_EXPORT bool cuda_UnInitCudaDevice(std::int32_t index);
TSL_EXPORT bool cuda_IsFermiSupport(std::int32_t index);
TSL_EXPORT bool cuda_GetmultiProcessorCount(std::int32_t index, std::int32_t* count);
TSL_EXPORT void TSL_CudaSetBufferSize(std::int32_t maxWidth, std::int32_t maxHeight);

TSL_EXPORT void* cuda_SetIdi3DLUT(const float* table, std::int32_t size);
TSL_EXPORT bool cuda_AddRefIdi3DLUT(void* handle);
TSL_EXPORT bool cuda_ReleaseIdi3DLUT(void* handle);
TSL_EXPORT bool cuda_ForceUpdateIdi3DLUT(void* handle, const float* table, std::int32_t size);
TSL_EXPORT bool cuda_ReleaseAllLut();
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
