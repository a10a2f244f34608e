#include "gpu/opencl_jpeg/OpenCLPipelines.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string_view>
#include <vector>

#include "gpu/opencl_jpeg/JPEGCompressor.h"
#include "gpu/opencl_jpeg/OpenCLDeviceUnit.h"
#include "gpu/opencl_jpeg/OpenCLErrorName.h"
#include "gpu/reference/ReferenceEncoder.h"
#include "platform/DebugOutput.h"

namespace gpu {
namespace {

constexpr std::size_t kWorkGroup = 256;

// Moves the picture into the image buffer and reads it back; empty on a device failure.
std::vector<std::uint8_t> StagePicture(COpenCLDeviceUnit& unit, cl_command_queue queue,
                                       cl_mem input, std::size_t bytes) {
    cl_mem image = unit.BufferSet().imageBuffer;
    if (input == nullptr || image == nullptr || unit.Program() == nullptr ||
        bytes > std::numeric_limits<cl_uint>::max()) {
        return {};
    }
    cl_int status = CL_SUCCESS;
    cl_kernel kernel = clCreateKernel(unit.Program(), "CopyPicture", &status);
    if (status != CL_SUCCESS) {
        ReportOpenCLFailure("clCreateKernel", status);
        return {};
    }
    const cl_uint count = static_cast<cl_uint>(bytes);
    std::vector<std::uint8_t> staged(bytes);
    const std::size_t global = (bytes + kWorkGroup - 1) / kWorkGroup * kWorkGroup;
    status = clSetKernelArg(kernel, 0, sizeof input, &input);
    if (status == CL_SUCCESS) status = clSetKernelArg(kernel, 1, sizeof image, &image);
    if (status == CL_SUCCESS) status = clSetKernelArg(kernel, 2, sizeof count, &count);
    if (status == CL_SUCCESS) {
        status = clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, &kWorkGroup, 0, nullptr,
                                        nullptr);
    }
    if (status == CL_SUCCESS) {
        status = clEnqueueReadBuffer(queue, image, CL_TRUE, 0, bytes, staged.data(), 0, nullptr,
                                     nullptr);
    }
    clReleaseKernel(kernel);
    if (status != CL_SUCCESS) {
        ReportOpenCLFailure("CopyPicture", status);
        return {};
    }
    return staged;
}

// The look-up tables as the device holds them now.
bool ReadLuts(COpenCLDeviceUnit& unit, cl_command_queue queue, ChannelLuts& luts) {
    const JpegBufferSet& set = unit.BufferSet();
    const std::array<std::pair<cl_mem, std::int32_t*>, 3> tables = {
        {{set.lutBlue, luts.blue.data()},
         {set.lutGreen, luts.green.data()},
         {set.lutRed, luts.red.data()}}};
    for (const auto& [buffer, host] : tables) {
        if (buffer == nullptr ||
            clEnqueueReadBuffer(queue, buffer, CL_TRUE, 0, kLutEntries * sizeof(std::int32_t), host,
                                0, nullptr, nullptr) != CL_SUCCESS) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::int32_t EncodePicture(COpenCLDeviceUnit& unit, cl_command_queue queue, cl_mem input,
                           const EncoderSettings& settings, CJPEGCompressStreamInfo& info) {
    const std::size_t bytes = static_cast<std::size_t>(info.bytesPerPixel) *
                              static_cast<std::size_t>(info.width) *
                              static_cast<std::size_t>(info.height);
    const std::vector<std::uint8_t> picture = StagePicture(unit, queue, input, bytes);
    ReferenceSettings reference;
    reference.width = info.width;
    reference.height = info.height;
    reference.formatCode = settings.formatCode;
    reference.bitsPerPixel = settings.bitsPerPixel;
    reference.colour = settings.colour;
    reference.bayerCode = settings.bayerCode;
    reference.restartMarkers = settings.restartMarkers;
    reference.matrix = info.colorMatrix;
    if (picture.empty() || !ReadLuts(unit, queue, reference.luts)) return 0;
    const auto encoder = ReferenceEncoder::Create(reference);
    if (!encoder) return 0;
    const std::vector<std::uint8_t> stream =
        encoder->Encode(picture, info.quality, info.app1Data.data(),
                        static_cast<std::int32_t>(info.app1Data.size()));
    if (stream.empty() || stream.size() > info.outputBuffer.size()) return 0;
    std::copy(stream.begin(), stream.end(), info.outputBuffer.begin());
    return static_cast<std::int32_t>(stream.size());
}

}  // namespace gpu
