// The coding of one queued picture on the device: the driver chosen by input kind and restart
// setting, which writes the stream into the encoder's output buffer.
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
