// The C exports every OpenCL library carries, bound to the manager each caller passes in. Each
// library adds GetOpenCLComputDevicePtr for its own global manager (VendorDevice.h).
#pragma once

#include <cstdint>

#include "gpu/common/Export.h"
#include "gpu/opencl_jpeg/JPEGCompressor.h"

// Exposes the encoder through opaque handles: a manager yields device units, and a unit yields
// encoders. A caller initialises the manager, loads a device, creates an encoder on it, encodes
// any number of pictures, and then undoes these steps in reverse order. As every handle is a plain
// void pointer, the compiler cannot tell a manager from a unit or an encoder, so callers must keep
// them apart. Streams are delivered through the callback given when the encoder is created.
TSL_EXPORT bool OpenCL_Intialize(void* manager);
TSL_EXPORT bool OpenCL_UnIntialize(void* manager);
TSL_EXPORT std::int32_t OpenCL_GetDeviceCount(void* manager);
TSL_EXPORT bool OpenCL_GetDeviceInfo(void* manager, std::int32_t index, char* name,
                                     std::int32_t* major, std::int32_t* minor);
TSL_EXPORT std::int32_t OpenCL_GetDeviceProcessor(void* manager, std::int32_t index);
TSL_EXPORT void* Opencl_DeviceLoad(void* manager, std::int32_t index);
TSL_EXPORT bool Opencl_DeviceUnload(void* unit);
// user comes back as the callback's first argument, so it can carry a pointer, whose object must
// stay valid until the last result has arrived.
TSL_EXPORT void* Opencl_JpegEncoder_Init(void* unit, std::int32_t width, std::int32_t height,
                                         std::int32_t formatCode, std::int32_t ignored,
                                         std::int32_t bitsPerPixel, std::int32_t colour,
                                         std::int32_t bayerCode, gpu::UserValue user,
                                         gpu::JpegResultCallback callback,
                                         std::int32_t restartMarkers);
TSL_EXPORT bool Opencl_JpegEncode(void* encoder, std::int32_t width, std::int32_t height,
                                  std::int32_t quality, const std::uint8_t* picture,
                                  const std::uint8_t* app1, std::int32_t app1Length);
TSL_EXPORT bool Opencl_JpegUpdateLut(void* encoder, const std::uint16_t* first,
                                     const std::uint16_t* second, const std::uint16_t* third,
                                     std::int32_t count);
TSL_EXPORT bool Opencl_JpegUpdateMatrix(void* encoder, double d0, double d1, double d2, double d3,
                                        double d4, double d5, double d6, double d7, double d8,
                                        double d9, double d10, double d11);
TSL_EXPORT bool Opencl_JpegEncoder_UnInit(void* encoder);
