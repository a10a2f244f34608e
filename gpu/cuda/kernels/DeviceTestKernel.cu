// The warm-up kernel of a device's JPEG start-up: the first launch on a device pays for loading
// the module and setting up the context, so the start-up runs one small kernel before any frame.
#include <cuda_runtime.h>

#include "gpu/cuda/kernels/DeviceTestKernel.h"

namespace cuda {
namespace {

__device__ std::int32_t warmUpResult;

}  // namespace

__global__ void CUDAkernelTest(std::int32_t first, std::int32_t second) {
    warmUpResult = first * second;
}

CudaStatus LaunchKernelTestKernel(std::int32_t first, std::int32_t second) {
    CUDAkernelTest<<<1, 1>>>(first, second);
    return cudaGetLastError();
}

}  // namespace cuda
