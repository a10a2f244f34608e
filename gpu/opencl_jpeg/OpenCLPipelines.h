// The pipeline drivers of the JPEG encoder: one per input kind, each with a restart-marker
// variant. A driver writes the stream header on the host, copies the frame into the unit's
// image buffer, runs its chain of kernels and prefix sums on one in-order queue, reads back the
// segment's size and the entropy-coded bytes, and closes the stream.
#pragma once

#include <cstdint>

#include "gpu/opencl_jpeg/OpenCL.h"

namespace gpu {

class COpenCLDeviceUnit;
struct CJPEGCompressStreamInfo;
struct EncoderSettings;

// What a driver works on: the unit, its queue, the encoder's input buffer with this frame and
// the stream settings; the stream goes to info.outputBuffer.
struct PipelineJob {
    COpenCLDeviceUnit& unit;
    cl_command_queue queue;
    cl_mem input;
    CJPEGCompressStreamInfo& info;
};

// Each returns the stream length, 0 when a stage failed or the coded data does not fit.
std::int32_t EncodeMono(const PipelineJob& job);
std::int32_t EncodeMonoRestart(const PipelineJob& job);
std::int32_t EncodeBayer(const PipelineJob& job);
std::int32_t EncodeBayerRestart(const PipelineJob& job);
std::int32_t EncodeYuv444(const PipelineJob& job);
std::int32_t EncodeYuv444Restart(const PipelineJob& job);
std::int32_t EncodeYuv422(const PipelineJob& job);
std::int32_t EncodeYuv422Restart(const PipelineJob& job);
std::int32_t EncodeBgr(const PipelineJob& job);
std::int32_t EncodeBgrRestart(const PipelineJob& job);

// The driver of the encoder's input kind and restart setting.
std::int32_t EncodePicture(const PipelineJob& job, const EncoderSettings& settings);

}  // namespace gpu
