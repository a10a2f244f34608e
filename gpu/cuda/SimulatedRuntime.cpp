#include "gpu/cuda/SimulatedRuntime.h"

#include <cstring>
#include <iterator>

#include "gpu/cuda/Lut3DInterpolation.h"
#include "platform/DebugOutput.h"

namespace cuda {
namespace {

// What MemGetInfo reports as the device's memory: 8 GiB.
constexpr std::uint64_t kSimulatedDeviceMemory = std::uint64_t{8} << 30;

}  // namespace

SimulatedRuntime::SimulatedRuntime(std::vector<CudaDeviceProperties> devices)
    : devices_(std::move(devices)) {}

SimulatedRuntime::~SimulatedRuntime() {
    for (const auto& [pointer, bytes] : allocationSizes_) {
        platform::DebugOutput("simulated CUDA runtime: leaked " + std::to_string(bytes) +
                              " bytes of device memory");
    }
}

CudaDeviceProperties SimulatedRuntime::Device(std::string name, std::int32_t major,
                                              std::int32_t minor) {
    return CudaDeviceProperties{std::move(name), major, minor, 40};
}

void SimulatedRuntime::InjectFailure(const std::string& operation, CudaStatus status,
                                     std::int32_t count, std::int32_t skip) {
    std::lock_guard guard(lock_);
    injections_[operation] = Injection{status, count, skip};
}

std::int32_t SimulatedRuntime::LiveAllocations() const {
    std::lock_guard guard(lock_);
    return static_cast<std::int32_t>(allocations_.size());
}

std::int32_t SimulatedRuntime::BadFrees() const {
    std::lock_guard guard(lock_);
    return badFrees_;
}

std::int32_t SimulatedRuntime::Calls(const std::string& operation) const {
    std::lock_guard guard(lock_);
    const auto found = calls_.find(operation);
    return found == calls_.end() ? 0 : found->second;
}

std::int32_t SimulatedRuntime::SelectedDevice() const {
    std::lock_guard guard(lock_);
    return selected_;
}

CudaStatus SimulatedRuntime::Enter(const std::string& operation) {
    ++calls_[operation];
    const auto found = injections_.find(operation);
    if (found == injections_.end()) return kCudaSuccess;
    Injection& injection = found->second;
    if (injection.skip > 0) {
        --injection.skip;
        return kCudaSuccess;
    }
    const CudaStatus status = injection.status;
    if (--injection.count <= 0) injections_.erase(found);
    return status;
}

bool SimulatedRuntime::InsideAllocation(const void* pointer, std::uint64_t bytes) const {
    auto found = allocationSizes_.upper_bound(pointer);
    if (found == allocationSizes_.begin()) return false;
    found = std::prev(found);
    const auto* start = static_cast<const std::uint8_t*>(found->first);
    const auto* at = static_cast<const std::uint8_t*>(pointer);
    const auto offset = static_cast<std::uint64_t>(at - start);
    return at >= start && offset <= found->second && bytes <= found->second - offset;
}

CudaStatus SimulatedRuntime::GetDeviceCount(std::int32_t& count) {
    std::lock_guard guard(lock_);
    const CudaStatus status = Enter("GetDeviceCount");
    count = status == kCudaSuccess ? static_cast<std::int32_t>(devices_.size()) : 0;
    return status;
}

CudaStatus SimulatedRuntime::GetDeviceProperties(std::int32_t ordinal, CudaDeviceProperties& out) {
    std::lock_guard guard(lock_);
    if (const CudaStatus status = Enter("GetDeviceProperties"); status != kCudaSuccess) {
        return status;
    }
    if (ordinal < 0 || static_cast<std::size_t>(ordinal) >= devices_.size()) {
        return kCudaErrorInvalidDevice;
    }
    out = devices_[ordinal];
    return kCudaSuccess;
}

CudaStatus SimulatedRuntime::SetDevice(std::int32_t ordinal) {
    std::lock_guard guard(lock_);
    if (const CudaStatus status = Enter("SetDevice"); status != kCudaSuccess) return status;
    if (ordinal < 0 || static_cast<std::size_t>(ordinal) >= devices_.size()) {
        return kCudaErrorInvalidDevice;
    }
    selected_ = ordinal;
    return kCudaSuccess;
}

std::string SimulatedRuntime::ErrorText(CudaStatus status) {
    return "simulated CUDA error " + std::to_string(status);
}

CudaStatus SimulatedRuntime::Malloc(void** pointer, std::uint64_t bytes) {
    std::lock_guard guard(lock_);
    *pointer = nullptr;
    if (const CudaStatus status = Enter("Malloc"); status != kCudaSuccess) return status;
    auto block = std::make_unique_for_overwrite<std::uint8_t[]>(bytes == 0 ? 1 : bytes);
    *pointer = block.get();
    allocationSizes_[block.get()] = bytes;
    allocatedBytes_ += bytes;
    allocations_[block.get()] = std::move(block);
    return kCudaSuccess;
}

CudaStatus SimulatedRuntime::Free(void* pointer) {
    std::lock_guard guard(lock_);
    if (const CudaStatus status = Enter("Free"); status != kCudaSuccess) return status;
    if (pointer == nullptr) return kCudaSuccess;
    if (allocations_.erase(pointer) == 0) {
        ++badFrees_;
        platform::DebugOutput(
            std::string_view("simulated CUDA runtime: free of memory that is not allocated"));
        return kCudaErrorInvalidValue;
    }
    allocatedBytes_ -= allocationSizes_[pointer];
    allocationSizes_.erase(pointer);
    return kCudaSuccess;
}

CudaStatus SimulatedRuntime::Copy(const std::string& operation, void* to, const void* from,
                                  const void* device, std::uint64_t bytes) {
    std::lock_guard guard(lock_);
    if (const CudaStatus status = Enter(operation); status != kCudaSuccess) return status;
    if (!InsideAllocation(device, bytes)) return kCudaErrorInvalidValue;
    if (bytes != 0) std::memcpy(to, from, bytes);
    return kCudaSuccess;
}

CudaStatus SimulatedRuntime::CopyToDevice(void* device, const void* host, std::uint64_t bytes) {
    return Copy("CopyToDevice", device, host, device, bytes);
}

CudaStatus SimulatedRuntime::CopyToHost(void* host, const void* device, std::uint64_t bytes) {
    return Copy("CopyToHost", host, device, device, bytes);
}

CudaStatus SimulatedRuntime::Memset(void* device, std::int32_t value, std::uint64_t bytes) {
    std::lock_guard guard(lock_);
    if (const CudaStatus status = Enter("Memset"); status != kCudaSuccess) return status;
    if (!InsideAllocation(device, bytes)) return kCudaErrorInvalidValue;
    if (bytes != 0) std::memset(device, value, bytes);
    return kCudaSuccess;
}

CudaStatus SimulatedRuntime::MemGetInfo(std::uint64_t& freeBytes, std::uint64_t& totalBytes) {
    std::lock_guard guard(lock_);
    totalBytes = kSimulatedDeviceMemory;
    freeBytes = allocatedBytes_ < totalBytes ? totalBytes - allocatedBytes_ : 0;
    return Enter("MemGetInfo");
}

CudaStatus SimulatedRuntime::CreateTextureObject(const void* device, std::uint64_t bytes,
                                                 std::uint64_t& texture) {
    std::lock_guard guard(lock_);
    texture = 0;
    if (const CudaStatus status = Enter("CreateTextureObject"); status != kCudaSuccess) {
        return status;
    }
    if (!InsideAllocation(device, bytes)) return kCudaErrorInvalidValue;
    texture = nextTexture_++;
    textures_[texture] = device;
    return kCudaSuccess;
}

CudaStatus SimulatedRuntime::DestroyTextureObject(std::uint64_t texture) {
    std::lock_guard guard(lock_);
    if (const CudaStatus status = Enter("DestroyTextureObject"); status != kCudaSuccess) {
        return status;
    }
    return textures_.erase(texture) == 1 ? kCudaSuccess : kCudaErrorInvalidValue;
}

const void* SimulatedRuntime::TextureMemory(std::uint64_t texture) const {
    std::lock_guard guard(lock_);
    const auto found = textures_.find(texture);
    return found == textures_.end() ? nullptr : found->second;
}

std::int32_t SimulatedRuntime::LiveTextures() const {
    std::lock_guard guard(lock_);
    return static_cast<std::int32_t>(textures_.size());
}

CudaStatus SimulatedRuntime::DeviceSynchronize() {
    std::lock_guard guard(lock_);
    return Enter("DeviceSynchronize");
}

CudaStatus SimulatedRuntime::LaunchLut3D(const Lut3DLaunch& launch) {
    std::lock_guard guard(lock_);
    if (const CudaStatus status = Enter("LaunchLut3D"); status != kCudaSuccess) return status;
    const std::uint64_t tableBytes = Lut3DTableBytes(launch.size);
    const std::uint64_t imageBytes = Lut3DImageBytes(launch);
    if (!InsideAllocation(launch.deviceTable, tableBytes) ||
        !InsideAllocation(launch.deviceSource, imageBytes) ||
        !InsideAllocation(launch.deviceDestination, imageBytes)) {
        return kCudaErrorInvalidValue;
    }
    ApplyLut3DToImage(launch);
    return kCudaSuccess;
}

}  // namespace cuda
