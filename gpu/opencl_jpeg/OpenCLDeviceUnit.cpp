/*
 * Drives one OpenCL device through a single worker thread: callers leave an item behind and signal
 * an event, and the worker does the device work. Start returns once the worker has run its set-up;
 * the worker then sleeps on events for jobs, an allocation, a release and the end. workerIdle_ is
 * a token: AcquireWorker takes it, QueueJob must follow, and the worker gives it back when the job
 * list is empty. A release takes the same token, so it does not overlap jobs. Stop ends the loop,
 * and the worker frees the buffers on its way out.
 */
#include "gpu/opencl_jpeg/OpenCLDeviceUnit.h"

#include <pthread.h>
#include <sched.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "gpu/common/GpuFormats.h"
#include "gpu/opencl_jpeg/OpenCLComputDevice.h"
#include "platform/DebugOutput.h"

namespace gpu {
namespace {

constexpr std::size_t kTableBytes = 256 * sizeof(std::int32_t);
constexpr std::size_t kQuantBytes = 1024;
constexpr std::size_t kMatrixBytes = kMatrixEntries * sizeof(float);

// The highest normal priority where the system allows it; otherwise the thread keeps its own.
void RaiseWorkerPriority(std::thread& thread) {
    int policy = 0;
    sched_param parameters{};
    if (pthread_getschedparam(thread.native_handle(), &policy, &parameters) != 0) return;
    parameters.sched_priority = sched_get_priority_max(policy);
    pthread_setschedparam(thread.native_handle(), policy, &parameters);
}

cl_mem CreateReadOnly(cl_context context, std::size_t bytes) {
    cl_int status = CL_SUCCESS;
    cl_mem buffer = clCreateBuffer(context, CL_MEM_READ_ONLY, bytes, nullptr, &status);
    return status == CL_SUCCESS ? buffer : nullptr;
}

void WriteBlocking(cl_command_queue queue, cl_mem buffer, const void* data, std::size_t bytes) {
    if (queue != nullptr && buffer != nullptr) {
        clEnqueueWriteBuffer(queue, buffer, CL_TRUE, 0, bytes, data, 0, nullptr, nullptr);
    }
}

}  // namespace

COpenCLDeviceUnit::COpenCLDeviceUnit(COpenCLComputDevice& manager, cl_context context,
                                     cl_device_id device, std::int32_t deviceIndex,
                                     bool isCpuDevice)
    : manager_(manager),
      context_(context),
      device_(device),
      deviceIndex_(deviceIndex),
      isCpuDevice_(isCpuDevice) {
    // The unit takes its own references, so both handles stay valid until the destructor, even if
    // the manager releases its own earlier.
    clRetainDevice(device_);
    clRetainContext(context_);
}

COpenCLDeviceUnit::~COpenCLDeviceUnit() {
    // The worker uses the kernels, the program and the context, so it must have been joined before
    // any of them goes.
    Stop();
    kernels_.Reset(nullptr);
    if (program_ != nullptr) clReleaseProgram(program_);
    clReleaseContext(context_);
    clReleaseDevice(device_);
}

void COpenCLDeviceUnit::Start() {
    thread_ = std::thread([this] { WorkerMain(); });
    RaiseWorkerPriority(thread_);
    // The worker sets workerIdle_ after SetUp. A passed wait resets this event, so the token must
    // be set again here, or the first AcquireWorker would block.
    workerIdle_.Wait();
    workerIdle_.Set();
}

void COpenCLDeviceUnit::Stop() {
    if (!thread_.joinable()) return;
    // running_ falls before quit_ is set, so the woken worker sees it and leaves. RunQueuedJobs
    // does not check it and finishes its list first.
    running_ = false;
    ready_ = false;
    quit_.Set();
    thread_.join();
}

void COpenCLDeviceUnit::WorkerMain() {
    SetUp();
    ready_ = true;
    // Clearing happens before workerIdle_ lets Start return; done later, it could wipe a request
    // or a quit made right after Start.
    encodeRequest_.Clear();
    quit_.Clear();
    releaseRequest_.Clear();
    setupRequest_.Clear();
    running_ = true;
    workerIdle_.Set();
    setupDone_.Set();
    releaseDone_.Set();
    // The position in this array is the case number below. quit_ is 3 and lands in default, after
    // which the loop condition ends the loop.
    const std::array<platform::Event*, 4> requests = {&encodeRequest_, &setupRequest_,
                                                      &releaseRequest_, &quit_};
    while (running_) {
        const auto which = platform::WaitAny(requests, std::chrono::milliseconds::max());
        if (!which) continue;
        switch (*which) {
            case 0:
                RunQueuedJobs();
                break;
            case 1:
                if (pendingSetup_ != nullptr) pendingSetup_->Allocate();
                setupDone_.Set();
                break;
            case 2:
                if (pendingRelease_ != nullptr) pendingRelease_->Release();
                releaseDone_.Set();
                break;
            default:
                break;
        }
    }
    ReleaseDeviceBuffers();
}

void COpenCLDeviceUnit::RunQueuedJobs() {
    for (;;) {
        COpenCLCalucateUnit* item = nullptr;
        {
            std::lock_guard hold(jobListLock_);
            if (jobs_.empty()) break;
            item = jobs_.front();
            jobs_.pop_front();
        }
        item->Run();
    }
    workerIdle_.Set();
}

void COpenCLDeviceUnit::SetUp() {
    BuildProgram();
    cl_int status = CL_SUCCESS;
    cl_command_queue queue = clCreateCommandQueue(context_, device_, 0, &status);
    if (status != CL_SUCCESS) {
        platform::DebugOutput(std::string_view("OpenCL: the unit's command queue failed"));
        return;
    }
    bufferSet_.Allocate(context_, queue);
    CreateTableBuffers(queue);
    clFinish(queue);
    clReleaseCommandQueue(queue);
}

void COpenCLDeviceUnit::BuildProgram() {
    const auto source = manager_.GetKernelSource();
    // The source has no terminator, so its exact length is passed; with a null length OpenCL would
    // read on to a zero byte.
    const char* text = reinterpret_cast<const char*>(source.data());
    const std::size_t length = source.size();
    cl_int status = CL_SUCCESS;
    program_ = clCreateProgramWithSource(context_, 1, &text, &length, &status);
    if (status != CL_SUCCESS) {
        program_ = nullptr;
        return;
    }
    const std::string options = manager_.GetBuildOptions();
    if (clBuildProgram(program_, 0, nullptr, options.c_str(), nullptr, nullptr) == CL_SUCCESS) {
        kernels_.Reset(program_);
        return;
    }
    // The first call asks for the log's size, the second fills the string. The size counts the
    // terminator, which the view built from c_str() leaves out.
    std::size_t logSize = 0;
    clGetProgramBuildInfo(program_, device_, CL_PROGRAM_BUILD_LOG, 0, nullptr, &logSize);
    std::string log(logSize, '\0');
    if (logSize > 0) {
        clGetProgramBuildInfo(program_, device_, CL_PROGRAM_BUILD_LOG, logSize, log.data(),
                              nullptr);
    }
    platform::DebugOutput(std::string_view(log.c_str()));
}

void COpenCLDeviceUnit::CreateTableBuffers(cl_command_queue queue) {
    const HuffmanTables& huffman = HuffmanTables::Standard();
    const std::array<std::pair<cl_mem*, const std::int32_t*>, 8> huffmanBuffers = {{
        {&tables_.lumaDcCodes, huffman.lumaDc.codes.data()},
        {&tables_.lumaDcSizes, huffman.lumaDc.sizes.data()},
        {&tables_.lumaAcCodes, huffman.lumaAc.codes.data()},
        {&tables_.lumaAcSizes, huffman.lumaAc.sizes.data()},
        {&tables_.chromaDcCodes, huffman.chromaDc.codes.data()},
        {&tables_.chromaDcSizes, huffman.chromaDc.sizes.data()},
        {&tables_.chromaAcCodes, huffman.chromaAc.codes.data()},
        {&tables_.chromaAcSizes, huffman.chromaAc.sizes.data()},
    }};
    for (const auto& [buffer, host] : huffmanBuffers) {
        *buffer = CreateReadOnly(context_, kTableBytes);
        WriteBlocking(queue, *buffer, host, kTableBytes);
    }
    tables_.lumaQuantBuffer = CreateReadOnly(context_, kQuantBytes);
    tables_.chromaQuantBuffer = CreateReadOnly(context_, kQuantBytes);
    tables_.matrixBuffer = CreateReadOnly(context_, kMatrixBytes);
}

// The unit holds one set of quantisation tables, so the last quality written counts for every
// encoder on it; a job of another quality must write its own first.
void COpenCLDeviceUnit::WriteQuantTables(std::int32_t quality, cl_command_queue queue) {
    quantTables_ = QuantTables::ForQuality(quality);
    WriteBlocking(queue, tables_.lumaQuantBuffer, quantTables_.lumaQuantRecip.data(),
                  sizeof quantTables_.lumaQuantRecip);
    WriteBlocking(queue, tables_.chromaQuantBuffer, quantTables_.chromaQuantRecip.data(),
                  sizeof quantTables_.chromaQuantRecip);
}

void COpenCLDeviceUnit::ReleaseDeviceBuffers() {
    // The handles are listed by hand, so a new member of UnitTableBuffers must be added here too.
    for (cl_mem* buffer : {&tables_.lumaQuantBuffer, &tables_.chromaQuantBuffer,
                           &tables_.lumaDcCodes, &tables_.lumaDcSizes, &tables_.lumaAcCodes,
                           &tables_.lumaAcSizes, &tables_.chromaDcCodes, &tables_.chromaDcSizes,
                           &tables_.chromaAcCodes, &tables_.chromaAcSizes, &tables_.matrixBuffer}) {
        if (*buffer != nullptr) clReleaseMemObject(*buffer);
        *buffer = nullptr;
    }
    bufferSet_.Release();
}

void COpenCLDeviceUnit::RequestAllocate(COpenCLCalucateUnit& item) {
    std::lock_guard serial(requestSerial_);
    setupDone_.Wait();
    // setupDone_ stays set after the previous request. Without this clear, the last wait would
    // pass before Allocate had run. The worker itself must not call this, as it would wait for
    // itself.
    setupDone_.Clear();
    {
        std::lock_guard hold(requestLock_);
        pendingSetup_ = &item;
        setupRequest_.Set();
    }
    setupDone_.Wait();
}

void COpenCLDeviceUnit::RequestRelease(COpenCLCalucateUnit& item,
                                       const std::function<void()>& whileHeld) {
    std::lock_guard serial(requestSerial_);
    // Taking the token lets the queued jobs finish and holds back callers of AcquireWorker, so
    // whileHeld and Release run with no job under way. The worker's release case does not set
    // workerIdle_, so this method gives it back itself.
    workerIdle_.Wait();
    releaseDone_.Wait();
    releaseDone_.Clear();
    {
        std::lock_guard hold(requestLock_);
        if (whileHeld) whileHeld();
        pendingRelease_ = &item;
        releaseRequest_.Set();
    }
    releaseDone_.Wait();
    workerIdle_.Set();
}

void COpenCLDeviceUnit::AcquireWorker() {
    std::lock_guard hold(submitLock_);
    // The lock is dropped on return but the token stays taken; without a QueueJob, the next
    // AcquireWorker or RequestRelease would wait for good.
    workerIdle_.Wait();
}

void COpenCLDeviceUnit::QueueJob(COpenCLCalucateUnit& item) {
    {
        std::lock_guard hold(jobListLock_);
        // The list does not own the item, which must live until it has run. Pushing before the
        // signal lets the woken worker find it.
        jobs_.push_back(&item);
    }
    encodeRequest_.Set();
}

}  // namespace gpu
