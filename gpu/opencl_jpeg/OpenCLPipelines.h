// The coding of one queued picture: it passes through the unit's image buffer on the device
// (the CopyPicture kernel), and the host coder writes the stream with the unit's look-up tables
// and the encoder's quality, matrix, restart setting and APP1 bytes into the output buffer.
#pragma once

#include <cstdint>

#include "gpu/opencl_jpeg/OpenCL.h"

namespace gpu {

class COpenCLDeviceUnit;
struct CJPEGCompressStreamInfo;
struct EncoderSettings;

// The length of the stream written into info.outputBuffer; 0 when it was not encoded.
std::int32_t EncodePicture(COpenCLDeviceUnit& unit, cl_command_queue queue, cl_mem input,
                           const EncoderSettings& settings, CJPEGCompressStreamInfo& info);

}  // namespace gpu
