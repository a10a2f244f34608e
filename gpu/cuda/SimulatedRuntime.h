// The CPU stand-in of the CUDA runtime: devices as configured, device and pinned memory as
// tracked host allocations (a free of an unknown or already freed pointer is reported, what is
// still allocated at the end is reported as a leak), streams as FIFOs on their own threads with
// callbacks and a gate that holds a stream busy, injected failures (an asynchronous operation
// fails when it runs, and the stream's next callback gets the status; a callback fails when it
// is queued), textures as bookkeeping, and the kernels run on the host.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gpu/cuda/CudaRuntime.h"

namespace cuda {

class SimulatedRuntime final : public CudaRuntime {
  public:
    explicit SimulatedRuntime(std::vector<CudaDeviceProperties> devices);
    ~SimulatedRuntime() override;
    SimulatedRuntime(const SimulatedRuntime&) = delete;
    SimulatedRuntime& operator=(const SimulatedRuntime&) = delete;

    // A device of the default kind: capability 7.5, 40 multiprocessors.
    static CudaDeviceProperties Device(std::string name, std::int32_t major = 7,
                                       std::int32_t minor = 5);

    // The next `count` calls of the named operation ("Malloc", "CopyToDevice", "LaunchLut3D",
    // ...) fail with `status` after `skip` calls that succeed.
    void InjectFailure(const std::string& operation, CudaStatus status, std::int32_t count = 1,
                       std::int32_t skip = 0);

    // Streams in the order they were created (0 first); a held stream starts no queued work.
    void HoldStream(std::int32_t creationIndex, bool held);

    std::int32_t LiveAllocations() const;
    std::int32_t LiveStreams() const;
    std::int32_t BadFrees() const;
    std::int32_t Calls(const std::string& operation) const;
    std::int32_t SelectedDevice() const;

    CudaStatus GetDeviceCount(std::int32_t& count) override;
    CudaStatus GetDeviceProperties(std::int32_t ordinal, CudaDeviceProperties& out) override;
    CudaStatus SetDevice(std::int32_t ordinal) override;
    std::string ErrorText(CudaStatus status) override;
    CudaStatus Malloc(void** pointer, std::uint64_t bytes) override;
    CudaStatus Free(void* pointer) override;
    CudaStatus CopyToDevice(void* device, const void* host, std::uint64_t bytes) override;
    CudaStatus CopyToHost(void* host, const void* device, std::uint64_t bytes) override;
    CudaStatus Memset(void* device, std::int32_t value, std::uint64_t bytes) override;
    CudaStatus MemGetInfo(std::uint64_t& freeBytes, std::uint64_t& totalBytes) override;
    CudaStatus DeviceSynchronize() override;
    CudaStatus CreateTextureObject(const void* device, std::uint64_t bytes,
                                   std::uint64_t& texture) override;
    CudaStatus DestroyTextureObject(std::uint64_t texture) override;

    // The memory a texture object reads, or null for one that does not exist.
    const void* TextureMemory(std::uint64_t texture) const;
    std::int32_t LiveTextures() const;
    CudaStatus LaunchLut3D(const Lut3DLaunch& launch) override;
    CudaStatus MallocHost(void** pointer, std::uint64_t bytes) override;
    CudaStatus FreeHost(void* pointer) override;
    CudaStatus StreamCreate(CudaStream& stream) override;
    CudaStatus StreamDestroy(CudaStream stream) override;
    CudaStatus StreamQuery(CudaStream stream) override;
    CudaStatus StreamSynchronize(CudaStream stream) override;
    CudaStatus MemcpyAsync(void* to, const void* from, std::uint64_t bytes,
                           CudaStream stream) override;
    CudaStatus MemsetAsync(void* device, std::int32_t value, std::uint64_t bytes,
                           CudaStream stream) override;
    CudaStatus StreamAddCallback(CudaStream stream, CudaStreamCallback callback,
                                 void* user) override;
    CudaStatus DeviceReset() override;
    CudaStatus LaunchJpegFrame(const JpegFrameLaunch& launch, CudaStream stream) override;
    CudaStatus LaunchKernelTest(std::int32_t first, std::int32_t second) override;
    CudaStatus LoadJpegTables() override;

  private:
    // One stream: its work runs in order on its own thread.
    struct Stream {
        std::mutex lock;
        std::condition_variable changed;
        std::deque<std::function<void()>> work;
        bool running = false;
        bool held = false;
        bool stopping = false;
        CudaStatus status = kCudaSuccess;  // of the work since the last callback
        std::int32_t creationIndex = 0;
        std::thread thread;
    };
    void RunStream(Stream& stream);
    Stream* FindStream(CudaStream stream);
    // Queues an operation whose failure goes to the stream's next callback.
    CudaStatus Queue(CudaStream stream, const std::string& operation,
                     std::function<CudaStatus()> body);
    CudaStatus Allocate(const std::string& operation, void** pointer, std::uint64_t bytes);
    CudaStatus Release(const std::string& operation, void* pointer);

    struct Injection {
        CudaStatus status;
        std::int32_t count;
        std::int32_t skip;
    };
    // Counts the call and gives the injected failure of it, if any.
    CudaStatus Enter(const std::string& operation);
    // The range lies inside one tracked allocation.
    bool InsideAllocation(const void* pointer, std::uint64_t bytes) const;
    // A copy whose `device` end must be tracked memory.
    CudaStatus Copy(const std::string& operation, void* to, const void* from, const void* device,
                    std::uint64_t bytes);

    mutable std::mutex lock_;
    std::vector<CudaDeviceProperties> devices_;
    std::map<std::string, Injection> injections_;
    std::map<std::string, std::int32_t> calls_;
    std::map<const void*, std::unique_ptr<std::uint8_t[]>> allocations_;
    std::map<const void*, std::uint64_t> allocationSizes_;
    std::map<std::uint64_t, const void*> textures_;
    std::map<CudaStream, std::unique_ptr<Stream>> streams_;
    CudaStream nextStream_ = 1;
    std::int32_t streamsCreated_ = 0;
    std::uint64_t nextTexture_ = 1;
    std::uint64_t allocatedBytes_ = 0;
    std::int32_t badFrees_ = 0;
    std::int32_t selected_ = -1;
};

}  // namespace cuda
