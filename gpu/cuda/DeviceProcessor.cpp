/*
 * Encodes frames on one device by moving batches through a chain of lists: free, filling,
 * uploading, uploaded, computing, finished and back to free. Stage copies frames into a batch's
 * host buffer, CopytoDevice uploads it, the compute thread encodes it and queues the download, and
 * the delivery thread hands the results to the units. Runtime callbacks take the front batch of
 * the uploading and computing lists, so list order must match stream order. deliveryLock_ guards
 * the jobs' cancelled flags and the delivery counts, which let a unit leave while its frames are
 * still in a batch.
 */
#include "gpu/cuda/DeviceProcessor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gpu/cuda/CudaError.h"
#include "platform/DebugOutput.h"

namespace cuda {
namespace {

using std::chrono::milliseconds;

constexpr const char* kSource = "CudaDeviceManager";
constexpr const char* kJpegSource = "JPEGCompressor";
// How long a stager waits for a free batch before it gives the frame up.
constexpr milliseconds kStageTimeout{5000};
constexpr std::int32_t kPendingWaitSleeps = 10;
constexpr milliseconds kComputePoll{5};

void Debug(const std::string& line) {
    platform::DebugOutput(std::string_view(line));
}

// Waits without limit for the first of the events that is set; its index.
std::size_t WaitForever(std::initializer_list<platform::Event*> events) {
    const std::vector<platform::Event*> list(events);
    for (;;) {
        // A timeout just starts the wait again. The index follows the order of the arguments,
        // which is how DeliveryThread tells stop from results.
        if (const auto index = platform::WaitAny(list, milliseconds(1000))) return *index;
    }
}

}  // namespace

// The unit keeps a bare pointer while the batch owns the job, so the job has to leave this list
// before the batch destroys it.
bool CudaCalculateUnit::AddJob(CudaJob* job) {
    std::lock_guard guard(lock_);
    job->cancelled = false;
    pending_.push_back(job);
    return true;
}

std::int32_t CudaCalculateUnit::PendingJobs() const {
    std::lock_guard guard(lock_);
    return static_cast<std::int32_t>(pending_.size());
}

void CudaCalculateUnit::RemovePending(CudaJob* job) {
    std::lock_guard guard(lock_);
    const auto found = std::find(pending_.begin(), pending_.end(), job);
    if (found != pending_.end()) pending_.erase(found);
}

// Gives the pending jobs about 100 ms to finish (10 sleeps of 10 ms), then cancels those that
// remain; the result is true either way. It must not be called from inside the unit's own Deliver,
// because the delivery count it waits for could not reach zero there.
bool CudaCalculateUnit::WaitForPendingJobs() {
    for (std::int32_t sleeps = 0;; ++sleeps) {
        const std::int32_t count = PendingJobs();
        if (count == 0) break;
        Debug("****Waiting for processing frames:  " + std::to_string(count) + "***");
        if (sleeps == kPendingWaitSleeps) break;
        std::this_thread::sleep_for(milliseconds(10));
    }
    if (processor == nullptr) return true;
    std::unique_lock delivery(processor->deliveryLock_);
    // A delivery already under way can't be called back, so it is waited for. The wait returns
    // with deliveryLock_ held, so no other delivery can begin before the remaining jobs are marked
    // cancelled.
    processor->deliveryEnded_.wait(delivery, [&] { return deliveries_ == 0; });
    // The order is deliveryLock_ first, then the unit's lock_, as in DropJob and Deliver; taking
    // them the other way round could deadlock.
    std::lock_guard guard(lock_);
    for (CudaJob* job : pending_)
        job->cancelled = true;
    pending_.clear();
    return true;
}

void CudaDeviceProcessor::BatchList::PushBack(CudaBatch* batch) {
    std::lock_guard guard(lock);
    batches.push_back(batch);
}

CudaBatch* CudaDeviceProcessor::BatchList::PopFront() {
    std::lock_guard guard(lock);
    if (batches.empty()) return nullptr;
    CudaBatch* batch = batches.front();
    batches.pop_front();
    return batch;
}

bool CudaDeviceProcessor::BatchList::Empty() {
    std::lock_guard guard(lock);
    return batches.empty();
}

// The capacity is computed from pool_, so pool_ has to be declared before batchCapacity_ in the
// class.
CudaDeviceProcessor::CudaDeviceProcessor()
    : batchCapacity_(cuda::BatchCapacity(pool_.MaxFrame())) {}

// Destroying a std::thread that is still joinable terminates the process, so a processor that was
// not stopped is stopped here.
CudaDeviceProcessor::~CudaDeviceProcessor() {
    if (computeThread_.joinable()) Stop();
}

void CudaDeviceProcessor::Start(std::int32_t deviceIndex) {
    deviceIndex_ = deviceIndex;
    initReadyEvent_.Clear();
    computeThread_ = std::thread([this] { ComputeThread(); });
    // Set by the compute thread after StartDevice, so the batches and streams exist before the
    // delivery thread starts and before Start returns.
    initReadyEvent_.Wait();
    // Cleared here, not by the thread, so that a Stop right after Start is never lost.
    deliveryStopEvent_.Clear();
    deliveryThread_ = std::thread([this] { DeliveryThread(); });
    std::this_thread::sleep_for(milliseconds(2));
}

// The delivery thread ends before the compute thread frees the batches it walks.
void CudaDeviceProcessor::Stop() {
    deviceIndex_ = -1;
    multiProcessorCount_ = 0;
    deliveryStopEvent_.Set();
    if (deliveryThread_.joinable()) deliveryThread_.join();
    // The flag is lowered before the event is set, so the woken compute thread sees it and leaves
    // its loop.
    running_ = false;
    stopEvent_.Set();
    if (computeThread_.joinable()) computeThread_.join();
}

std::int32_t CudaDeviceProcessor::BatchList::Size() {
    std::lock_guard guard(lock);
    return static_cast<std::int32_t>(batches.size());
}

std::int32_t CudaDeviceProcessor::FreeBatchCount() {
    return freeBatches_.Size();
}

// Each list is counted under its own lock, so the numbers are not one snapshot: a batch on the
// move can be missed or counted twice.
CudaDeviceProcessor::ListCounts CudaDeviceProcessor::BatchListCounts() {
    return ListCounts{freeBatches_.Size(),     fillingBatches_.Size(),   uploadingBatches_.Size(),
                      uploadedBatches_.Size(), computingBatches_.Size(), finishedBatches_.Size()};
}

bool CudaDeviceProcessor::StartDevice() {
    CudaRuntime& runtime = Runtime();
    CudaDeviceProperties properties;
    if (runtime.GetDeviceProperties(deviceIndex_, properties) == kCudaSuccess) {
        multiProcessorCount_ = properties.multiProcessorCount;
    }
    // CUDA's device selection belongs to the calling host thread, which is why StartDevice runs on
    // the compute thread. A failure here is reported but does not end the start-up.
    ReportCudaError(kSource, __LINE__, runtime.SetDevice(deviceIndex_));
    pool_.Allocate();
    for (std::int32_t i = 0; i < kBatchCount; ++i) {
        auto batch = std::make_unique<CudaBatch>();
        void* host = nullptr;
        // Failing to get pinned memory for a batch ends the process, unlike the other failures in
        // this function, which are only reported.
        if (const CudaStatus status = runtime.MallocHost(&host, batchCapacity_);
            status != kCudaSuccess) {
            std::fputs(CudaErrorLine("BufferAlloctor", __LINE__, status).c_str(), stderr);
            std::fflush(stderr);
            std::exit(1);
        }
        batch->hostBuffer = static_cast<std::uint8_t*>(host);
        batch->capacity = batchCapacity_;
        // The lists hold bare pointers and batches_ owns the objects. As each batch is allocated
        // separately, the pointers stay valid while the vector grows.
        freeBatches_.PushBack(batch.get());
        batches_.push_back(std::move(batch));
    }
    for (CudaStream* stream : {&uploadStream_, &downloadStream_, &computeStream_}) {
        ReportCudaError(kSource, __LINE__, runtime.StreamCreate(*stream));
    }
    // The JPEG part: the Huffman tables into the device's constants, and one kernel runs now,
    // so that the first frame does not wait for the device's warm-up.
    ReportCudaError(kJpegSource, __LINE__, runtime.LoadJpegTables());
    // The tables are in place before the test kernel is launched; the second synchronise keeps
    // that kernel's run inside the start-up.
    ReportCudaError(kJpegSource, __LINE__, runtime.DeviceSynchronize());
    ReportCudaError(kJpegSource, __LINE__, runtime.LaunchKernelTest(10, 10));
    ReportCudaError(kJpegSource, __LINE__, runtime.DeviceSynchronize());
    Debug("**IntializeJPEG****");
    return true;
}

// Runs on the compute thread after its loop, when Stop has already joined the delivery thread. The
// streams are drained first, because their callbacks still move batches between the lists; only
// then are buffers and batches freed.
void CudaDeviceProcessor::ShutdownDevice() {
    CudaRuntime& runtime = Runtime();
    for (CudaStream stream : {uploadStream_, downloadStream_, computeStream_}) {
        // A zero handle is a stream that was never created.
        if (stream != 0) runtime.StreamSynchronize(stream);
    }
    for (CudaStream* stream : {&uploadStream_, &downloadStream_, &computeStream_}) {
        if (*stream != 0) ReportCudaError(kSource, __LINE__, runtime.StreamDestroy(*stream));
        *stream = 0;
    }
    for (auto& batch : batches_) {
        pool_.ReturnInput(batch->deviceInput);
        pool_.ReturnOutput(batch->deviceOutput);
        ReportCudaError(kSource, __LINE__, runtime.FreeHost(batch->hostBuffer));
    }
    batches_.clear();
    for (BatchList* list : {&freeBatches_, &fillingBatches_, &uploadedBatches_, &finishedBatches_,
                            &uploadingBatches_, &computingBatches_}) {
        std::lock_guard guard(list->lock);
        list->batches.clear();
    }
    pool_.Free();
    runtime.DeviceReset();
    Debug("***CudaDevice Unload***");
}

void CudaDeviceProcessor::ComputeThread() {
    Debug("***CudaDevice initialization starting***");
    StartDevice();
    Debug("***CudaDevice initialization ready***");
    // Both events are cleared before initReadyEvent_ is set, so a Stop that follows Start can't
    // have its signal wiped out.
    workEvent_.Clear();
    stopEvent_.Clear();
    running_ = true;
    initReadyEvent_.Set();
    // The thread looks again after a short wait, so no uploaded or filling batch is left behind.
    platform::Event* const wakers[] = {&stopEvent_, &workEvent_};
    while (running_) {
        platform::WaitAny(wakers, kComputePoll);
        if (!running_) break;
        Compute();
    }
    ShutdownDevice();
}

// Queues a copy and the callback that moves the batch on. If either call fails, the callback is
// run here with the failing status, so the batch still leaves its list.
void CudaDeviceProcessor::QueueCopy(CudaStream stream, void* to, const void* from,
                                    std::uint64_t bytes, CudaStreamCallback done) {
    CudaRuntime& runtime = Runtime();
    CudaStatus status = runtime.MemcpyAsync(to, from, bytes, stream);
    if (status == kCudaSuccess) status = runtime.StreamAddCallback(stream, done, this);
    if (status == kCudaSuccess) return;
    ReportCudaError(kSource, __LINE__, status);
    // Earlier callbacks must run first: `done` takes the front batch of its list, and without this
    // wait that could be one whose copy is still running.
    runtime.StreamSynchronize(stream);
    done(status, this);
}

// Tries to start the upload of the oldest filling batch. When the stream is busy or buffers are
// short, the batch stays in the filling list, where Stage can go on adding frames to it, and the
// compute thread's regular pass tries again.
bool CudaDeviceProcessor::CopytoDevice() {
    if (fillingBatches_.Empty()) return true;
    // One upload starts at a time, so the uploading list and the stream's callbacks stay in
    // the same order when the caller's threads and the compute thread both try.
    std::lock_guard upload(uploadLock_);
    CudaRuntime& runtime = Runtime();
    if (runtime.StreamQuery(uploadStream_) != kCudaSuccess) return false;
    CudaBatch* batch = nullptr;
    {
        std::lock_guard guard(fillingBatches_.lock);
        // Looked at again under the locks, since another thread may have taken the batch after the
        // first test.
        if (fillingBatches_.batches.empty()) return false;
        // Both buffers are borrowed before the batch leaves the list. If only one is free it goes
        // back, and the batch keeps its place.
        void* input = pool_.BorrowInput();
        void* output = pool_.BorrowOutput();
        if (input == nullptr || output == nullptr) {
            pool_.ReturnInput(input);
            pool_.ReturnOutput(output);
            Debug("***CCudaDeviceProcesser::CopytoDevice: no enough buffer***");
            return false;
        }
        batch = fillingBatches_.batches.front();
        fillingBatches_.batches.pop_front();
        batch->deviceInput = input;
        batch->deviceOutput = output;
    }
    // The batch must be in the list before the copy is queued, because the callback may run at
    // once and takes it from there.
    uploadingBatches_.PushBack(batch);
    QueueCopy(uploadStream_, batch->deviceInput, batch->hostBuffer, batch->fill, &UploadDone);
    return true;
}

void CudaDeviceProcessor::UploadDone(CudaStatus status, void* user) {
    auto* self = static_cast<CudaDeviceProcessor*>(user);
    // Uploads start one at a time under uploadLock_, so the front of the list is the batch whose
    // copy has just ended.
    CudaBatch* batch = self->uploadingBatches_.PopFront();
    if (batch == nullptr) return;
    if (status != kCudaSuccess) {
        ReportCudaError(kSource, __LINE__, status);
        self->Recycle(batch);
        return;
    }
    self->uploadedBatches_.PushBack(batch);
    self->workEvent_.Set();
}

void CudaDeviceProcessor::DownloadDone(CudaStatus status, void* user) {
    auto* self = static_cast<CudaDeviceProcessor*>(user);
    CudaBatch* batch = self->computingBatches_.PopFront();
    if (batch == nullptr) return;
    if (status != kCudaSuccess) {
        ReportCudaError(kSource, __LINE__, status);
        self->Recycle(batch);
    } else {
        // The device buffers go back before delivery, which reads only the host buffer, so the
        // next upload need not wait for the units.
        self->pool_.ReturnInput(batch->deviceInput);
        self->pool_.ReturnOutput(batch->deviceOutput);
        batch->deviceInput = batch->deviceOutput = nullptr;
        self->finishedBatches_.PushBack(batch);
        self->resultEvent_.Set();
    }
    // An upload that finished while this download ran is computed now.
    self->workEvent_.Set();
}

// Encodes each uploaded batch in turn: every job is queued on the compute stream, the table of end
// positions is read back, offsets and sizes are worked out from it, and the download is queued. A
// failure on the way recycles the batch and drops its frames.
void CudaDeviceProcessor::Compute() {
    CudaRuntime& runtime = Runtime();
    const CudaJpegWorkBuffers* work = pool_.Work();
    // Each pass starts once the download stream is idle. A download still running (its callback
    // may be what sent the wake-up) is waited for, not left to a later wake-up.
    while (!uploadedBatches_.Empty()) {
        runtime.StreamSynchronize(downloadStream_);
        CudaBatch* batch = uploadedBatches_.PopFront();
        if (batch == nullptr) break;
        if (work == nullptr || work->sizeTable == nullptr) {
            Recycle(batch);
            continue;
        }
        ReportCudaError(kSource, __LINE__,
                        runtime.MemsetAsync(work->sizeTable, 0, kSizeTableBytes, computeStream_));
        std::int32_t position = 0;
        auto* sizeTable = static_cast<std::int32_t*>(work->sizeTable);
        for (auto& job : batch->jobs) {
            // A cancelled job's unit may be gone: its frame is left out, with an empty entry.
            std::lock_guard guard(deliveryLock_);
            if (job->cancelled) {
                // Copying the previous end forward gives this job size 0 and the next job the
                // right start. With job 0 ending at word 100 and job 1 cancelled, the table reads
                // 0, 100, 100, and job 2 starts at 100.
                ReportCudaError(kSource, __LINE__,
                                runtime.MemcpyAsync(sizeTable + position + 1, sizeTable + position,
                                                    sizeof(std::int32_t), computeStream_));
            } else {
                job->unit->Run(*batch, *job, position);
            }
            ++position;
        }
        if (!ReportCudaError(kSource, __LINE__, runtime.StreamSynchronize(computeStream_))) {
            Recycle(batch);
            continue;
        }
        // Entries 0 .. jobs: the start of every job and the end of the last.
        const std::uint64_t entries =
            std::min<std::uint64_t>((batch->jobs.size() + 1 + 31) / 32 * 32, 1024);
        std::int32_t table[1024] = {};
        if (!ReportCudaError(kSource, __LINE__,
                             runtime.CopyToHost(table, work->sizeTable, entries * 4))) {
            Recycle(batch);
            continue;
        }
        // Ends read back from the device count only inside the output buffer and never
        // before their start.
        const std::int64_t limitWords =
            static_cast<std::int64_t>(std::min(pool_.Sizes().outputBytes, batch->capacity) / 4);
        std::uint64_t total = 0;
        std::int32_t index = 0;
        for (auto& job : batch->jobs) {
            const std::int64_t start =
                index == 0 ? 0 : std::clamp<std::int64_t>(table[index], 0, limitWords);
            // With table entries 100 and 80, the end is raised to 100 and the size becomes 0
            // instead of negative.
            const std::int64_t end = std::clamp<std::int64_t>(table[index + 1], start, limitWords);
            // The table counts 32-bit words and the job counts bytes: words 100 to 180 become
            // offset 400 and size 320.
            job->outputOffset = static_cast<std::int32_t>(4 * start);
            job->outputSize = static_cast<std::int32_t>(4 * (end - start));
            total = std::max<std::uint64_t>(total, static_cast<std::uint64_t>(4 * end));
            ++index;
        }
        computingBatches_.PushBack(batch);
        // The coded data overwrites the staged pixels, which are already on the device. The copy
        // is queued even when `total` is 0, since its callback is what moves the batch on.
        QueueCopy(downloadStream_, batch->hostBuffer, batch->deviceOutput, total, &DownloadDone);
    }
    CopytoDevice();
}

void CudaDeviceProcessor::DropJob(CudaJob& job) {
    std::lock_guard guard(deliveryLock_);
    // The unit is touched only while the job is not cancelled; after that it may no longer exist.
    if (!job.cancelled) job.unit->RemovePending(&job);
    job.cancelled = true;
}

void CudaDeviceProcessor::Recycle(CudaBatch* batch) {
    // Clearing the list destroys the jobs, so the units have to forget their pointers to them
    // first.
    for (auto& job : batch->jobs)
        DropJob(*job);
    batch->jobs.clear();
    pool_.ReturnInput(batch->deviceInput);
    pool_.ReturnOutput(batch->deviceOutput);
    batch->deviceInput = batch->deviceOutput = nullptr;
    batch->fill = 0;
    std::lock_guard guard(freeBatches_.lock);
    freeBatches_.batches.push_back(batch);
    // Set after the batch is back in the list, so a stager woken by it can find the batch.
    batchFreedEvent_.Set();
}

void CudaDeviceProcessor::Deliver(CudaBatch& batch) {
    for (auto& job : batch.jobs) {
        {
            std::lock_guard guard(deliveryLock_);
            if (job->cancelled) continue;
            // The unit's Deliver runs without the lock, so this count is what keeps
            // WaitForPendingJobs, and with it the unit, waiting until the call is over.
            ++job->unit->deliveries_;
        }
        if (job->outputSize > 0) {
            job->unit->Deliver(batch.hostBuffer + job->outputOffset, job->outputSize,
                               job->header.data(), static_cast<std::int32_t>(job->header.size()),
                               job->trailer.data(), job->trailerLength);
        } else {
            Debug("***CudaDevice: a frame's coded data did not fit the output buffer***");
        }
        {
            std::lock_guard guard(deliveryLock_);
            job->unit->RemovePending(job.get());
            // Marks the job as done with, so the Recycle that follows leaves the unit alone; once
            // the count below drops, the unit may be gone.
            job->cancelled = true;
            --job->unit->deliveries_;
        }
        deliveryEnded_.notify_all();
    }
}

void CudaDeviceProcessor::DeliveryThread() {
    for (;;) {
        if (WaitForever({&deliveryStopEvent_, &resultEvent_}) == 0) return;
        // One wake-up may stand for several finished batches, so the list is emptied before
        // waiting again.
        while (CudaBatch* batch = finishedBatches_.PopFront()) {
            Deliver(*batch);
            Recycle(batch);
        }
    }
}

// Puts one frame into a batch, waiting up to 5 seconds for room. `reserve` must be at least
// `bytes`, no larger than a batch's capacity and a multiple of 4, because offsets are kept in
// words: after a first frame that reserves 1000 bytes, the next inputOffset is 250.
bool CudaDeviceProcessor::Stage(std::unique_ptr<CudaJob> job, const std::uint8_t* pixels,
                                std::uint64_t bytes, std::uint64_t reserve) {
    const auto deadline = std::chrono::steady_clock::now() + kStageTimeout;
    for (;;) {
        {
            std::lock_guard guard(fillingBatches_.lock);
            CudaBatch* batch = nullptr;
            if (!fillingBatches_.batches.empty()) {
                // Only the newest batch is considered, which keeps frames in the order they were
                // staged.
                CudaBatch* last = fillingBatches_.batches.back();
                if (last->fill + reserve <= last->capacity &&
                    last->jobs.size() < static_cast<std::size_t>(kMaxJobsPerBatch)) {
                    batch = last;
                }
            }
            if (batch == nullptr) {
                batch = freeBatches_.PopFront();
                if (batch != nullptr) fillingBatches_.batches.push_back(batch);
            }
            if (batch != nullptr) {
                // Copied under the list's lock, so CopytoDevice can't take the batch before the
                // pixels and the new fill are in place.
                std::copy(pixels, pixels + bytes, batch->hostBuffer + batch->fill);
                job->inputOffset = batch->fill / 4;
                batch->fill += reserve;
                // The job becomes pending before the batch can be uploaded, so a result can't
                // arrive for a job the unit doesn't know. The move below leaves `job` null, which
                // is what `staged` tests.
                job->unit->AddJob(job.get());
                batch->jobs.push_back(std::move(job));
            }
        }
        const bool staged = job == nullptr;
        // Called after the filling lock is released, because CopytoDevice takes that lock itself.
        CopytoDevice();
        if (staged) return true;
        // Reset, then look again, so a batch freed in between is not missed.
        batchFreedEvent_.Clear();
        if (FreeBatchCount() > 0) continue;
        if (std::chrono::steady_clock::now() >= deadline) {
            Debug("***************WaitReadyForRead*************************** 1");
            // The frame was never added to its unit's pending list, so destroying the job on
            // return leaves nothing behind.
            return false;
        }
        batchFreedEvent_.WaitFor(milliseconds(10));
    }
}

}  // namespace cuda
