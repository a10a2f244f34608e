/*
 * Derives the buffer sizes from the registry limits once, in the constructor, and shares one set
 * of device buffers among its users by counting allocations. The first Allocate creates the
 * buffers, later ones add to the count, and the Release that brings it to zero frees them. lock_
 * guards the count and the creation, not the use of the public handles, so a user must hold an
 * allocation while working with them.
 */
#include "gpu/opencl_jpeg/JpegBufferSet.h"

#include <array>
#include <numeric>
#include <string_view>

#include "gpu/opencl_jpeg/DeviceDiscovery.h"
#include "platform/DebugOutput.h"
#include "platform/Registry.h"

namespace gpu {
namespace {

constexpr std::uint32_t kDefaultMaxWidth = 4096;
constexpr std::uint32_t kDefaultMaxHeight = 3014;
constexpr std::uint32_t kIgnoredUpTo = 2048;
constexpr std::uint64_t kAllocationMargin = 256;
constexpr std::uint64_t kPartialSumBlock = 512;

std::uint64_t RoundUp(std::uint64_t value, std::uint64_t step) {
    return (value + step - 1) / step * step;
}

std::uint32_t ReadUnitSide(platform::Registry& registry, std::wstring_view name,
                           std::uint32_t fallback) {
    const auto query = registry.QueryDword(kSettingsKey, name);
    if (query.state != platform::Registry::DwordQuery::State::Present) {
        registry.SetDword(kSettingsKey, name, fallback);
        return fallback;
    }
    // Small values are ignored but left in the registry: 2048 yields the fallback, 2049 yields
    // 2049, and 20000 yields 16384.
    if (query.value <= kIgnoredUpTo) return fallback;
    if (query.value > kMaximumUnitSide) {
        platform::DebugOutput(std::string_view("OpenCL: picture side limited to 16384"));
        return kMaximumUnitSide;
    }
    return query.value;
}

cl_mem CreateBuffer(cl_context context, cl_mem_flags flags, std::uint64_t bytes, bool& ok) {
    cl_int status = CL_SUCCESS;
    cl_mem buffer = clCreateBuffer(context, flags, bytes, nullptr, &status);
    if (status != CL_SUCCESS) ok = false;
    return buffer;
}

void ReleaseBuffer(cl_mem& buffer) {
    if (buffer != nullptr) clReleaseMemObject(buffer);
    buffer = nullptr;
}

}  // namespace

// For 4096 x 3014 the allocation is 4352 x 3270, which makes channelSize 14,231,040 and
// bitElements 222,360, raised to 222,464.
BufferSetGeometry BufferSetGeometry::For(std::uint32_t maxWidth, std::uint32_t maxHeight) {
    BufferSetGeometry geometry;
    geometry.maxWidth = maxWidth;
    geometry.maxHeight = maxHeight;
    geometry.allocationWidth = maxWidth + kAllocationMargin;
    geometry.allocationHeight = maxHeight + kAllocationMargin;
    geometry.channelSize = geometry.allocationWidth * geometry.allocationHeight;
    geometry.bitElements = RoundUp((geometry.channelSize + 63) / 64, 256);
    std::uint64_t divisor = kPartialSumBlock;
    // A level holds one element per 512 of the level before, and the list ends when one element
    // would be enough. 222,464 elements give 435 and then 1, so one level; 16384 x 16384 gives
    // two, 8,450 and 17. GpuPrefixSum fails when its plan needs more levels than these.
    for (std::uint64_t level = (geometry.bitElements + divisor - 1) / divisor; level > 1;
         divisor *= kPartialSumBlock, level = (geometry.bitElements + divisor - 1) / divisor) {
        geometry.partialSumElements.push_back(level);
    }
    return geometry;
}

UnitPictureLimit ReadUnitPictureLimit() {
    auto registry = platform::Registry::CurrentUser();
    registry.CreateKey(kSettingsKey);
    return {ReadUnitSide(registry, L"GPUJpegWidth", kDefaultMaxWidth),
            ReadUnitSide(registry, L"GPUJpegHeight", kDefaultMaxHeight)};
}

JpegBufferSet::JpegBufferSet() {
    const auto limit = ReadUnitPictureLimit();
    geometry_ = BufferSetGeometry::For(limit.width, limit.height);
}

JpegBufferSet::~JpegBufferSet() {
    ReleaseBuffers();
}

bool JpegBufferSet::Allocate(cl_context context, cl_command_queue queue) {
    std::lock_guard hold(lock_);
    platform::DebugOutput(std::string_view("***OpenCL start allocate buffer *******"));
    bool ok = true;
    // Later calls ignore the context and the queue, so all users must share the context of the
    // first.
    if (referenceCount_ == 0) {
        const auto& g = geometry_;
        constexpr std::uint64_t kWord = sizeof(std::uint32_t);
        imageBuffer = CreateBuffer(context, CL_MEM_READ_WRITE, g.channelSize * 3, ok);
        overflowFlag = CreateBuffer(context, CL_MEM_READ_WRITE, kWord, ok);
        for (cl_mem* bits : {&bitsY, &bitsU, &bitsV, &scanA, &scanB}) {
            *bits = CreateBuffer(context, CL_MEM_READ_WRITE, g.bitElements * kWord, ok);
        }
        planeBuffer = CreateBuffer(context, CL_MEM_READ_WRITE, 3 * g.channelSize * kWord, ok);
        coefBuffer = CreateBuffer(context, CL_MEM_READ_WRITE, 3 * g.channelSize * kWord, ok);
        std::array<std::uint32_t, 256> identity{};
        std::iota(identity.begin(), identity.end(), 0U);
        for (cl_mem* lut : {&lutBlue, &lutGreen, &lutRed}) {
            *lut = CreateBuffer(context, CL_MEM_READ_ONLY, sizeof identity, ok);
            // The write blocks because identity is a local array that must outlive the transfer.
            if (*lut != nullptr &&
                clEnqueueWriteBuffer(queue, *lut, CL_TRUE, 0, sizeof identity, identity.data(), 0,
                                     nullptr, nullptr) != CL_SUCCESS) {
                ok = false;
            }
        }
        for (const std::uint64_t elements : g.partialSumElements) {
            // A failed buffer is still pushed, as null, so that the index stays equal to the
            // level.
            partialSums.push_back(CreateBuffer(context, CL_MEM_READ_WRITE, elements * kWord, ok));
        }
    }
    // Counted even when a buffer failed, so an Allocate that returned false also needs its
    // Release.
    ++referenceCount_;
    platform::DebugOutput(std::string_view("***OpenCL end allocate buffer *******"));
    return ok;
}

void JpegBufferSet::Release() {
    std::lock_guard hold(lock_);
    if (referenceCount_ == 0) return;
    if (--referenceCount_ == 0) ReleaseBuffers();
}

// Takes no lock: Release calls it with lock_ held, and the destructor runs when no user may be
// left. The handles become null and the list empty, ready for a new first Allocate.
void JpegBufferSet::ReleaseBuffers() {
    for (cl_mem* buffer : {&imageBuffer, &bitsY, &bitsU, &bitsV, &scanA, &scanB, &planeBuffer,
                           &coefBuffer, &lutBlue, &lutGreen, &lutRed, &overflowFlag}) {
        ReleaseBuffer(*buffer);
    }
    for (cl_mem& buffer : partialSums)
        ReleaseBuffer(buffer);
    partialSums.clear();
}

}  // namespace gpu
