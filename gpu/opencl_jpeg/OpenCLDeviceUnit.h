// A calculate unit: one OpenCL device with the program built from the kernel source, the
// JPEG table buffers, the frame buffer set and one worker thread that runs every allocation,
// release and job of the unit's work items, one at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "gpu/common/JpegTables.h"
#include "gpu/opencl_jpeg/JpegBufferSet.h"
#include "gpu/opencl_jpeg/KernelCache.h"
#include "gpu/opencl_jpeg/OpenCL.h"
#include "platform/Event.h"

namespace gpu {

class COpenCLComputDevice;

// A work item of a unit: its job, and its own device buffers, all run on the unit's worker.
class COpenCLCalucateUnit {
  public:
    virtual ~COpenCLCalucateUnit() = default;
    virtual void Run() = 0;
    virtual void Allocate() = 0;
    virtual void Release() = 0;
};

// The tables every encoder of a unit codes with, on the device.
struct UnitTableBuffers {
    cl_mem lumaQuantBuffer = nullptr, chromaQuantBuffer = nullptr;
    cl_mem lumaDcCodes = nullptr, lumaDcSizes = nullptr, lumaAcCodes = nullptr,
           lumaAcSizes = nullptr;
    cl_mem chromaDcCodes = nullptr, chromaDcSizes = nullptr, chromaAcCodes = nullptr,
           chromaAcSizes = nullptr;
    cl_mem matrixBuffer = nullptr;
};

class COpenCLDeviceUnit {
  public:
    COpenCLDeviceUnit(COpenCLComputDevice& manager, cl_context context, cl_device_id device,
                      std::int32_t deviceIndex, bool isCpuDevice);
    // Stops the worker when it still runs.
    ~COpenCLDeviceUnit();
    COpenCLDeviceUnit(const COpenCLDeviceUnit&) = delete;
    COpenCLDeviceUnit& operator=(const COpenCLDeviceUnit&) = delete;

    // Starts the worker and returns after its set-up.
    void Start();
    // Ends the worker loop and joins it; the worker releases the device buffers.
    void Stop();

    // Runs item.Allocate() on the worker; requests of several items follow each other.
    void RequestAllocate(COpenCLCalucateUnit& item);
    // Runs item.Release() on the worker once every queued job has run; `whileHeld` runs under
    // the request lock first.
    void RequestRelease(COpenCLCalucateUnit& item, const std::function<void()>& whileHeld);
    // Waits until the worker accepts jobs and takes its token; a job must follow (QueueJob).
    void AcquireWorker();
    // Queues the item's job; the worker runs it and gives the token back when the list is empty.
    void QueueJob(COpenCLCalucateUnit& item);

    // Uploads the quantisation reciprocals of a quality (worker thread); the DQT values stay in
    // QuantTables() for the stream header.
    void WriteQuantTables(std::int32_t quality, cl_command_queue queue);
    const gpu::QuantTables& QuantTables() const { return quantTables_; }

    bool Ready() const { return ready_; }
    std::int32_t DeviceIndex() const { return deviceIndex_; }
    bool IsCpuDevice() const { return isCpuDevice_; }
    cl_context Context() const { return context_; }
    cl_device_id Device() const { return device_; }
    cl_program Program() const { return program_; }
    // The program's kernels by name (worker thread).
    KernelCache& Kernels() { return kernels_; }
    COpenCLComputDevice& Manager() const { return manager_; }
    JpegBufferSet& BufferSet() { return bufferSet_; }
    const JpegBufferSet& BufferSet() const { return bufferSet_; }
    const UnitTableBuffers& Tables() const { return tables_; }
    // Encoders counted on this unit; changed under the manager's lock.
    std::int32_t encoderCount = 0;

  private:
    void WorkerMain();
    void SetUp();
    void BuildProgram();
    void CreateTableBuffers(cl_command_queue queue);
    void ReleaseDeviceBuffers();
    void RunQueuedJobs();

    COpenCLComputDevice& manager_;
    cl_context context_;
    cl_device_id device_;
    std::int32_t deviceIndex_;
    bool isCpuDevice_;
    std::atomic<bool> ready_ = false;
    std::atomic<bool> running_ = false;

    std::mutex submitLock_;
    // Held for the whole of an allocate or release request, so that two requests of one unit
    // never share the pending slot.
    std::mutex requestSerial_;
    std::mutex requestLock_;
    std::mutex jobListLock_;
    platform::Event workerIdle_{platform::Event::Reset::Auto};
    platform::Event encodeRequest_{platform::Event::Reset::Auto};
    platform::Event setupDone_{platform::Event::Reset::Manual};
    platform::Event setupRequest_{platform::Event::Reset::Auto};
    platform::Event releaseDone_{platform::Event::Reset::Manual};
    platform::Event releaseRequest_{platform::Event::Reset::Auto};
    platform::Event quit_{platform::Event::Reset::Manual};
    std::thread thread_;
    std::deque<COpenCLCalucateUnit*> jobs_;
    COpenCLCalucateUnit* pendingSetup_ = nullptr;
    COpenCLCalucateUnit* pendingRelease_ = nullptr;

    JpegBufferSet bufferSet_;
    gpu::QuantTables quantTables_;
    UnitTableBuffers tables_;
    cl_program program_ = nullptr;
    KernelCache kernels_;
};

}  // namespace gpu
