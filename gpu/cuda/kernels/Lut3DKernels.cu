// The 3D table kernels: one thread per pixel, blocks of 16 x 16, the per-pixel body shared with
// the host apply (Lut3DInterpolation.h). The table is read with plain loads; IriParam holds the
// constant block of the apply.
#include <cuda_runtime.h>

#include "gpu/cuda/Lut3DInterpolation.h"
#include "gpu/cuda/kernels/Lut3DKernels.h"

namespace cuda {
namespace {

__constant__ std::int32_t IriParam[6];

template <typename Sample, int Channels, bool Swap>
__device__ void ApplyPixel(std::int32_t width, std::int32_t height, const Sample* source,
                           Sample* destination, const float* table, std::int32_t size) {
    const std::int32_t x = blockIdx.x * blockDim.x + threadIdx.x;
    const std::int32_t y = blockIdx.y * blockDim.y + threadIdx.y;
    if (x >= width || y >= height) return;
    const std::int64_t offset = (static_cast<std::int64_t>(y) * width + x) * Channels;
    ApplyLut3DToPixel(table, size, IriParam[0], Channels, Swap, source + offset,
                      destination + offset);
}

}  // namespace

#define TSL_LUT_KERNEL(name, Sample, Channels, Swap)                                         \
    __global__ void name(std::int32_t width, std::int32_t height, const Sample* source,      \
                         Sample* destination, const float* table, std::int32_t size) {       \
        ApplyPixel<Sample, Channels, Swap>(width, height, source, destination, table, size); \
    }

TSL_LUT_KERNEL(GetRGBPixelfromIridaLUT3D_8bit, std::uint8_t, 3, false)
TSL_LUT_KERNEL(GetRGBPixelfromIridaLUT3D_16bit, std::uint16_t, 3, false)
TSL_LUT_KERNEL(GetRGBToBGRPixelfromIridaLUT3D_8bit, std::uint8_t, 3, true)
TSL_LUT_KERNEL(GetRGBToBGRPixelfromIridaLUT3D_16bit, std::uint16_t, 3, true)
TSL_LUT_KERNEL(GetRGBxPixelfromIridaLUT3D_8bit, std::uint8_t, 4, false)
TSL_LUT_KERNEL(GetRGBxPixelfromIridaLUT3D_16bit, std::uint16_t, 4, false)
TSL_LUT_KERNEL(GetRGBxToBGRxPixelfromIridaLUT3D_8bit, std::uint8_t, 4, true)
TSL_LUT_KERNEL(GetRGBxToBGRxPixelfromIridaLUT3D_16bit, std::uint16_t, 4, true)

namespace {

template <typename Sample>
void Launch(void (*kernel)(std::int32_t, std::int32_t, const Sample*, Sample*, const float*,
                           std::int32_t),
            const Lut3DLaunch& launch) {
    const dim3 block(16, 16);
    const dim3 grid((launch.width + 15) / 16, (launch.height + 15) / 16);
    kernel<<<grid, block>>>(launch.width, launch.height,
                            static_cast<const Sample*>(launch.deviceSource),
                            static_cast<Sample*>(launch.deviceDestination),
                            static_cast<const float*>(launch.deviceTable), launch.size);
}

}  // namespace

CudaStatus LaunchLut3DKernel(const Lut3DLaunch& launch) {
    const cudaError_t written =
        cudaMemcpyToSymbol(IriParam, launch.parameters.data(), sizeof(IriParam));
    if (written != cudaSuccess) return written;
    const bool four = launch.channels == 4;
    if (launch.eightBit) {
        Launch<std::uint8_t>(four ? (launch.swapRedBlue ? GetRGBxToBGRxPixelfromIridaLUT3D_8bit
                                                        : GetRGBxPixelfromIridaLUT3D_8bit)
                                  : (launch.swapRedBlue ? GetRGBToBGRPixelfromIridaLUT3D_8bit
                                                        : GetRGBPixelfromIridaLUT3D_8bit),
                             launch);
    } else {
        Launch<std::uint16_t>(four ? (launch.swapRedBlue ? GetRGBxToBGRxPixelfromIridaLUT3D_16bit
                                                         : GetRGBxPixelfromIridaLUT3D_16bit)
                                   : (launch.swapRedBlue ? GetRGBToBGRPixelfromIridaLUT3D_16bit
                                                         : GetRGBPixelfromIridaLUT3D_16bit),
                              launch);
    }
    return cudaGetLastError();
}

}  // namespace cuda
