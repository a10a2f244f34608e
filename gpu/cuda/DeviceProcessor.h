// One worker per loaded CUDA device: three streams (upload, download, compute), four pinned
// host batches moving free -> filling -> uploading -> uploaded -> computing -> finished -> free
// through six locked lists, a compute thread that owns the device, and a delivery thread that
// hands finished frames to their units. Units of work (the JPEG encoders) stage jobs into the
// filling batch and are called back to queue their kernels (Run) and to take results (Deliver).
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "gpu/cuda/BufferPool.h"
#include "gpu/cuda/CudaRuntime.h"
#include "platform/Event.h"

namespace cuda {

class CudaCalculateUnit;

// The most jobs of one batch: the per-pass size table has 1024 entries, one more than jobs.
inline constexpr std::int32_t kMaxJobsPerBatch = 1023;
inline constexpr std::int32_t kBatchCount = 4;

struct CudaJob {
    bool cancelled = true;  // guarded by the processor's delivery lock
    CudaCalculateUnit* unit = nullptr;
    std::vector<std::uint8_t> header;
    std::array<std::uint8_t, 4> trailer{};
    std::int32_t trailerLength = 0;
    std::uint64_t inputOffset = 0;  // in 32-bit words
    std::int32_t outputSize = 0;
    std::int32_t outputOffset = 0;
    JpegFrameLaunch frame;  // the unit's settings of the frame
};

struct CudaBatch {
    std::deque<std::unique_ptr<CudaJob>> jobs;
    std::uint8_t* hostBuffer = nullptr;
    std::uint64_t capacity = 0;
    std::uint64_t fill = 0;
    void* deviceInput = nullptr;
    void* deviceOutput = nullptr;
};

class CudaDeviceProcessor;

class CudaCalculateUnit {
  public:
    virtual ~CudaCalculateUnit() = default;
    // On the compute thread: queues the job's kernels on the compute stream.
    virtual void Run(CudaBatch& batch, CudaJob& job, std::int32_t position) = 0;
    // On the delivery thread, once per finished job that was not cancelled.
    virtual void Deliver(const std::uint8_t* data, std::int32_t size, const std::uint8_t* header,
                         std::int32_t headerLength, const std::uint8_t* trailer,
                         std::int32_t trailerLength) = 0;

    bool AddJob(CudaJob* job);
    // Waits about 100 ms for the pending jobs, then cancels those left; a delivery in progress
    // ends first, and no callback follows.
    bool WaitForPendingJobs();
    std::int32_t PendingJobs() const;

    CudaDeviceProcessor* processor = nullptr;

  private:
    friend class CudaDeviceProcessor;
    void RemovePending(CudaJob* job);

    mutable std::mutex lock_;
    std::deque<CudaJob*> pending_;
    std::int32_t deliveries_ = 0;  // in progress; under the processor's delivery lock
};

class CudaDeviceProcessor {
  public:
    CudaDeviceProcessor();
    ~CudaDeviceProcessor();
    CudaDeviceProcessor(const CudaDeviceProcessor&) = delete;
    CudaDeviceProcessor& operator=(const CudaDeviceProcessor&) = delete;

    // Returns once the compute thread has finished the device start-up.
    void Start(std::int32_t deviceIndex);
    void Stop();

    // Starts the upload of the filling batch; false when the upload stream is busy or no frame
    // buffer is free.
    bool CopytoDevice();

    // Stages a frame into the filling batch (a free one when none has room): `bytes` of pixels
    // copied, `reserve` bytes (a multiple of 4, at least `bytes`) taken. Hands the job to its
    // unit; false when no batch became free within five seconds.
    bool Stage(std::unique_ptr<CudaJob> job, const std::uint8_t* pixels, std::uint64_t bytes,
               std::uint64_t reserve);

    std::int32_t DeviceIndex() const { return deviceIndex_.load(); }
    std::int32_t MultiProcessorCount() const { return multiProcessorCount_.load(); }
    CudaBufferPool& Pool() { return pool_; }
    CudaStream ComputeStream() const { return computeStream_; }
    std::uint64_t BatchCapacity() const { return batchCapacity_; }
    std::int32_t FreeBatchCount();

    // The batches each list holds; one that a thread is moving is in none of them.
    struct ListCounts {
        std::int32_t free = 0, filling = 0, uploading = 0, uploaded = 0, computing = 0,
                     finished = 0;
        bool operator==(const ListCounts&) const = default;
    };
    ListCounts BatchListCounts();

    std::int32_t registeredUnits = 0;  // under the manager lock
    std::int32_t loadCount = 0;

  private:
    struct BatchList {
        std::mutex lock;
        std::deque<CudaBatch*> batches;
        void PushBack(CudaBatch* batch);
        CudaBatch* PopFront();
        bool Empty();
        std::int32_t Size();
    };

    void ComputeThread();
    void DeliveryThread();
    bool StartDevice();
    void ShutdownDevice();
    void Compute();
    void Deliver(CudaBatch& batch);
    // Back to the free list with its frame buffers returned and its jobs dropped (delivered or
    // not), waking a stager.
    void Recycle(CudaBatch* batch);
    void DropJob(CudaJob& job);
    // Queues a copy on `stream` followed by `done`; when either cannot be queued, the stream
    // is waited for and `done` is called at once with the failure, so no batch is left behind.
    void QueueCopy(CudaStream stream, void* to, const void* from, std::uint64_t bytes,
                   CudaStreamCallback done);
    static void UploadDone(CudaStatus status, void* user);
    static void DownloadDone(CudaStatus status, void* user);

    friend class CudaCalculateUnit;
    // Guards the jobs' cancelled flags and the units' deliveries in progress: a job is checked
    // and its delivery counted under it, the callback itself runs outside it, and a unit's
    // cancellation waits for the deliveries of that unit to end.
    std::mutex deliveryLock_;
    std::condition_variable deliveryEnded_;

    std::atomic<std::int32_t> deviceIndex_{-1};
    std::atomic<std::int32_t> multiProcessorCount_{0};
    platform::Event workEvent_{platform::Event::Reset::Auto};
    platform::Event initReadyEvent_{platform::Event::Reset::Manual};
    platform::Event stopEvent_{platform::Event::Reset::Manual};
    platform::Event deliveryStopEvent_{platform::Event::Reset::Manual};
    platform::Event resultEvent_{platform::Event::Reset::Auto};
    platform::Event batchFreedEvent_{platform::Event::Reset::Manual};
    std::atomic<bool> running_{false};
    std::mutex uploadLock_;  // CopytoDevice
    std::thread computeThread_;
    std::thread deliveryThread_;
    CudaBufferPool pool_;
    std::uint64_t batchCapacity_ = 0;
    CudaStream uploadStream_ = 0;
    CudaStream downloadStream_ = 0;
    CudaStream computeStream_ = 0;
    BatchList freeBatches_, fillingBatches_, uploadedBatches_, finishedBatches_, uploadingBatches_,
        computingBatches_;
    std::vector<std::unique_ptr<CudaBatch>> batches_;
};

}  // namespace cuda
