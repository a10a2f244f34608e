// The exclusive prefix sum on the device: the launches of the shared scan plan enqueued on a
// queue, over signed 32-bit elements, with the unit's partial-sum buffers for the deeper levels.
#pragma once

#include <cstdint>
#include <vector>

#include "gpu/opencl_jpeg/KernelCache.h"
#include "gpu/opencl_jpeg/OpenCL.h"

namespace gpu {

// output[i] = input[0] + ... + input[i - 1] for n elements (output and input may be the same
// buffer). Enqueues only; negative when a kernel could not be created, set or enqueued.
std::int32_t GpuPrefixSum(cl_command_queue queue, KernelCache& kernels, cl_mem output, cl_mem input,
                          const std::vector<cl_mem>& partialSums, std::int32_t n);

}  // namespace gpu
