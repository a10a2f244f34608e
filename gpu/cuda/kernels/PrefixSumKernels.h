// The exclusive prefix sum of the JPEG pipelines on the device, built by nvcc where it is found.
#pragma once

#include <vector>

#include "gpu/cuda/CudaRuntime.h"

namespace cuda {

// Queues the scan of n elements (output[i] = input[0] + ... + input[i - 1]) on the stream: the
// launches of the shared plan, the partial sums of level k in partialSums[k]; the status of
// the first launch that fails (cudaGetLastError), or of a plan deeper than the buffers.
CudaStatus LaunchPrefixSum(CudaStream stream, std::int32_t* output, const std::int32_t* input,
                           const std::vector<void*>& partialSums, std::int32_t n);

}  // namespace cuda
