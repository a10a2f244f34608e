// The launch of the JPEG start-up's warm-up kernel, built by nvcc where it is found.
#pragma once

#include "gpu/cuda/CudaRuntime.h"

namespace cuda {

// CUDAkernelTest on one thread of the default stream; the status of the launch
// (cudaGetLastError).
CudaStatus LaunchKernelTestKernel(std::int32_t first, std::int32_t second);

}  // namespace cuda
