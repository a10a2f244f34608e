// The JPEG stages of one frame run on the host, on the stand-in's device memory: the host
// reference of the kernels, so that the stand-in's deliveries are real JPEG data.
#pragma once

#include "gpu/cuda/CudaRuntime.h"

namespace cuda {

// The bytes of the frame's pixels that the stages read.
std::uint64_t JpegFrameInputBytes(const JpegFrameLaunch& launch);

// Codes the frame into the output buffer as the kernels do: the entropy-coded segment from the
// word the size table gives, its last word filled with 0xFF bytes, and the end in words.
void RunJpegFrameOnHost(const JpegFrameLaunch& launch);

}  // namespace cuda
