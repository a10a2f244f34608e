#include "gpu/cuda/SimulatedRuntime.h"

#include <cstring>
#include <iterator>

#include "gpu/cuda/HostJpegStage.h"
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
    while (!streams_.empty())
        StreamDestroy(streams_.begin()->first);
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

CudaStatus SimulatedRuntime::Allocate(const std::string& operation, void** pointer,
                                      std::uint64_t bytes) {
    std::lock_guard guard(lock_);
    *pointer = nullptr;
    if (const CudaStatus status = Enter(operation); status != kCudaSuccess) return status;
    auto block = std::make_unique_for_overwrite<std::uint8_t[]>(bytes == 0 ? 1 : bytes);
    *pointer = block.get();
    allocationSizes_[block.get()] = bytes;
    allocatedBytes_ += bytes;
    allocations_[block.get()] = std::move(block);
    return kCudaSuccess;
}

CudaStatus SimulatedRuntime::Release(const std::string& operation, void* pointer) {
    std::lock_guard guard(lock_);
    if (const CudaStatus status = Enter(operation); status != kCudaSuccess) return status;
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

CudaStatus SimulatedRuntime::Malloc(void** pointer, std::uint64_t bytes) {
    return Allocate("Malloc", pointer, bytes);
}

CudaStatus SimulatedRuntime::Free(void* pointer) {
    return Release("Free", pointer);
}

CudaStatus SimulatedRuntime::MallocHost(void** pointer, std::uint64_t bytes) {
    const CudaStatus status = Allocate("MallocHost", pointer, bytes);
    if (status == kCudaSuccess) std::memset(*pointer, 0, bytes);
    return status;
}

CudaStatus SimulatedRuntime::FreeHost(void* pointer) {
    return Release("FreeHost", pointer);
}

void SimulatedRuntime::RunStream(Stream& stream) {
    std::unique_lock guard(stream.lock);
    for (;;) {
        stream.changed.wait(
            guard, [&] { return stream.stopping || (!stream.held && !stream.work.empty()); });
        if (stream.work.empty() || stream.held) {
            if (stream.stopping) return;
            continue;
        }
        std::function<void()> item = std::move(stream.work.front());
        stream.work.pop_front();
        stream.running = true;
        guard.unlock();
        item();
        guard.lock();
        stream.running = false;
        stream.changed.notify_all();
    }
}

SimulatedRuntime::Stream* SimulatedRuntime::FindStream(CudaStream stream) {
    std::lock_guard guard(lock_);
    const auto found = streams_.find(stream);
    return found == streams_.end() ? nullptr : found->second.get();
}

CudaStatus SimulatedRuntime::StreamCreate(CudaStream& stream) {
    std::lock_guard guard(lock_);
    stream = 0;
    if (const CudaStatus status = Enter("StreamCreate"); status != kCudaSuccess) return status;
    auto created = std::make_unique<Stream>();
    created->creationIndex = streamsCreated_++;
    Stream& running = *created;
    created->thread = std::thread([this, &running] { RunStream(running); });
    stream = nextStream_++;
    streams_[stream] = std::move(created);
    return kCudaSuccess;
}

CudaStatus SimulatedRuntime::StreamDestroy(CudaStream stream) {
    std::unique_ptr<Stream> destroyed;
    {
        std::lock_guard guard(lock_);
        if (const CudaStatus status = Enter("StreamDestroy"); status != kCudaSuccess) {
            return status;
        }
        const auto found = streams_.find(stream);
        if (found == streams_.end()) return kCudaErrorInvalidValue;
        destroyed = std::move(found->second);
        streams_.erase(found);
    }
    {
        std::lock_guard guard(destroyed->lock);
        destroyed->held = false;
        destroyed->stopping = true;
        destroyed->changed.notify_all();
    }
    destroyed->thread.join();
    return kCudaSuccess;
}

void SimulatedRuntime::HoldStream(std::int32_t creationIndex, bool held) {
    std::lock_guard guard(lock_);
    for (auto& [handle, stream] : streams_) {
        if (stream->creationIndex != creationIndex) continue;
        std::lock_guard streamGuard(stream->lock);
        stream->held = held;
        stream->changed.notify_all();
    }
}

std::int32_t SimulatedRuntime::LiveStreams() const {
    std::lock_guard guard(lock_);
    return static_cast<std::int32_t>(streams_.size());
}

CudaStatus SimulatedRuntime::StreamQuery(CudaStream stream) {
    Stream* found = FindStream(stream);
    if (found == nullptr) return kCudaErrorInvalidValue;
    std::lock_guard guard(found->lock);
    return found->work.empty() && !found->running ? kCudaSuccess : kCudaErrorNotReady;
}

CudaStatus SimulatedRuntime::StreamSynchronize(CudaStream stream) {
    Stream* found = FindStream(stream);
    if (found == nullptr) return kCudaErrorInvalidValue;
    std::unique_lock guard(found->lock);
    found->changed.wait(guard, [&] { return found->work.empty() && !found->running; });
    const CudaStatus status = found->status;
    found->status = kCudaSuccess;
    return status;
}

CudaStatus SimulatedRuntime::Queue(CudaStream stream, const std::string& operation,
                                   std::function<CudaStatus()> body) {
    Stream* found = FindStream(stream);
    if (found == nullptr) return kCudaErrorInvalidValue;
    std::lock_guard guard(found->lock);
    found->work.push_back([this, found, operation, body = std::move(body)] {
        CudaStatus status;
        {
            std::lock_guard runtimeGuard(lock_);
            status = Enter(operation);
        }
        if (status == kCudaSuccess) status = body();
        std::lock_guard streamGuard(found->lock);
        if (found->status == kCudaSuccess) found->status = status;
    });
    found->changed.notify_all();
    return kCudaSuccess;
}

CudaStatus SimulatedRuntime::MemcpyAsync(void* to, const void* from, std::uint64_t bytes,
                                         CudaStream stream) {
    return Queue(stream, "MemcpyAsync", [this, to, from, bytes] {
        std::lock_guard guard(lock_);
        if (!InsideAllocation(to, bytes) || !InsideAllocation(from, bytes)) {
            return kCudaErrorInvalidValue;
        }
        if (bytes != 0) std::memmove(to, from, bytes);
        return kCudaSuccess;
    });
}

CudaStatus SimulatedRuntime::MemsetAsync(void* device, std::int32_t value, std::uint64_t bytes,
                                         CudaStream stream) {
    return Queue(stream, "MemsetAsync", [this, device, value, bytes] {
        std::lock_guard guard(lock_);
        if (!InsideAllocation(device, bytes)) return kCudaErrorInvalidValue;
        if (bytes != 0) std::memset(device, value, bytes);
        return kCudaSuccess;
    });
}

CudaStatus SimulatedRuntime::StreamAddCallback(CudaStream stream, CudaStreamCallback callback,
                                               void* user) {
    {
        std::lock_guard guard(lock_);
        if (const CudaStatus status = Enter("StreamAddCallback"); status != kCudaSuccess) {
            return status;
        }
    }
    Stream* found = FindStream(stream);
    if (found == nullptr) return kCudaErrorInvalidValue;
    std::lock_guard guard(found->lock);
    found->work.push_back([found, callback, user] {
        CudaStatus status;
        {
            std::lock_guard streamGuard(found->lock);
            status = found->status;
            found->status = kCudaSuccess;
        }
        callback(status, user);
    });
    found->changed.notify_all();
    return kCudaSuccess;
}

CudaStatus SimulatedRuntime::DeviceReset() {
    std::lock_guard guard(lock_);
    return Enter("DeviceReset");
}

CudaStatus SimulatedRuntime::LaunchJpegFrame(const JpegFrameLaunch& launch, CudaStream stream) {
    return Queue(stream, "LaunchJpegFrame", [this, launch] {
        {
            std::lock_guard guard(lock_);
            if (!InsideAllocation(launch.deviceInput, JpegFrameInputBytes(launch)) ||
                !InsideAllocation(launch.deviceOutput, launch.outputCapacity) ||
                !InsideAllocation(launch.sizeTable,
                                  (static_cast<std::uint64_t>(launch.position) + 2) * 4)) {
                return kCudaErrorInvalidValue;
            }
        }
        RunJpegFrameOnHost(launch);
        return kCudaSuccess;
    });
}

CudaStatus SimulatedRuntime::LaunchKernelTest(std::int32_t, std::int32_t) {
    std::lock_guard guard(lock_);
    return Enter("LaunchKernelTest");
}

// The host stages take the tables from the host: only the call is recorded.
CudaStatus SimulatedRuntime::LoadJpegTables() {
    std::lock_guard guard(lock_);
    return Enter("LoadJpegTables");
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
