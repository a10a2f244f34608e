// The frame buffers of a calculate unit, sized once for the largest picture the unit accepts
// (the registry's "GPUJpegWidth" and "GPUJpegHeight"), with the three channel look-up buffers and
// the partial-sum levels of the prefix sum.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "gpu/opencl_jpeg/OpenCL.h"

namespace gpu {

// The sizes of every buffer, from the largest picture; all in 64 bits.
struct BufferSetGeometry {
    std::uint32_t maxWidth = 0;
    std::uint32_t maxHeight = 0;
    std::uint64_t allocationWidth = 0;
    std::uint64_t allocationHeight = 0;
    std::uint64_t channelSize = 0;  // allocation width x height
    std::uint64_t bitElements = 0;  // ceil(channelSize / 64), raised to a multiple of 256
    std::vector<std::uint64_t> partialSumElements;  // one entry per prefix-sum level

    static BufferSetGeometry For(std::uint32_t maxWidth, std::uint32_t maxHeight);
};

// The largest picture from the registry: a DWORD above 2048 replaces the default (4096 x 3014)
// up to kMaximumUnitSide; a missing value or one of another type is written back as the
// default.
struct UnitPictureLimit {
    std::uint32_t width;
    std::uint32_t height;
};
UnitPictureLimit ReadUnitPictureLimit();
inline constexpr std::uint32_t kMaximumUnitSide = 16384;

class JpegBufferSet {
  public:
    JpegBufferSet();
    ~JpegBufferSet();
    JpegBufferSet(const JpegBufferSet&) = delete;
    JpegBufferSet& operator=(const JpegBufferSet&) = delete;

    const BufferSetGeometry& Geometry() const { return geometry_; }
    std::int32_t MaxWidth() const { return static_cast<std::int32_t>(geometry_.maxWidth); }
    std::int32_t MaxHeight() const { return static_cast<std::int32_t>(geometry_.maxHeight); }

    // Creates the buffers on the first allocation (identity look-up tables written through the
    // queue); later ones only count. False when a buffer could not be created.
    bool Allocate(cl_context context, cl_command_queue queue);
    // Releases the buffers with the last allocation.
    void Release();

    cl_mem imageBuffer = nullptr;
    cl_mem bitsY = nullptr, bitsU = nullptr, bitsV = nullptr;
    cl_mem scanA = nullptr, scanB = nullptr;
    cl_mem planeBuffer = nullptr, coefBuffer = nullptr;
    cl_mem lutBlue = nullptr, lutGreen = nullptr, lutRed = nullptr;
    // One integer the coding kernels set when a unit's words would pass the end of a buffer.
    cl_mem overflowFlag = nullptr;
    std::vector<cl_mem> partialSums;

  private:
    void ReleaseBuffers();

    BufferSetGeometry geometry_;
    std::int32_t referenceCount_ = 0;
    std::mutex lock_;
};

}  // namespace gpu
