// The launches of the JPEG stages on a device, built by nvcc where it is found.
#pragma once

#include "gpu/cuda/CudaRuntime.h"

namespace cuda {

// The four standard Huffman code tables into the device's constants (synchronous copies).
CudaStatus LoadJpegTablesToDevice();

// Queues the frame's stages on the stream: its quantisation reciprocals, channel tables and
// colour matrix, the kernels of its input kind, and CalculateOutbufferOffset, which writes the
// frame's end into the size table. The status of the first call that fails; the stages after
// it are left out and the frame keeps its start as its end (size 0).
CudaStatus LaunchJpegFrameKernels(const JpegFrameLaunch& launch, CudaStream stream);

}  // namespace cuda
