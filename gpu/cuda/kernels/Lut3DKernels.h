// The launch of the 3D table kernels, built by nvcc where it is found.
#pragma once

#include "gpu/cuda/CudaRuntime.h"

namespace cuda {

// Writes IriParam and launches the layout's kernel on the default stream; the status of the
// launch (cudaGetLastError).
CudaStatus LaunchLut3DKernel(const Lut3DLaunch& launch);

}  // namespace cuda
