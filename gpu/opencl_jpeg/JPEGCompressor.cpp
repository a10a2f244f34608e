/*
 * Moves pictures from the caller to the unit's worker. Encode waits for one of two input buffers,
 * copies the picture, takes the worker, fills in the job fields and queues itself; Run then codes
 * the picture, calls the callback and frees the buffer. Auto-reset events track which input buffer
 * is free, and matrixLock_ guards the colour matrix, which can change without a job. UnInitialise
 * must come before deletion, because the destructor does not detach from the unit.
 */
#include "gpu/opencl_jpeg/JPEGCompressor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "gpu/common/JpegStreamWriter.h"
#include "gpu/opencl_jpeg/OpenCLComputDevice.h"
#include "gpu/opencl_jpeg/OpenCLPipelines.h"
#include "platform/DebugOutput.h"

namespace gpu {
namespace {

constexpr std::int32_t RoundUp(std::int32_t value, std::int32_t step) {
    return (value + step - 1) / step * step;
}

// Why settings are refused, or null when they are accepted.
const char* RefusalOf(const EncoderSettings& settings, const COpenCLDeviceUnit& unit,
                      InputKind kind, BayerPattern pattern) {
    if (settings.width < kMinimumPictureSide || settings.height < kMinimumPictureSide ||
        settings.width > unit.BufferSet().MaxWidth() ||
        settings.height > unit.BufferSet().MaxHeight()) {
        return "picture size outside the unit's range";
    }
    if (kind == InputKind::Rejected) return "image format not supported";
    if (!BitsAccepted(kind, settings.bitsPerPixel)) return "bits per pixel not supported";
    if (kind == InputKind::Bayer && pattern == BayerPattern::Invalid) return "invalid Bayer code";
    if (!WidthAccepted(kind, settings.width)) return "width not supported by the input format";
    if (!unit.Ready()) return "unit not ready";
    return nullptr;
}

// Property flags of 0 give an in-order queue, so a command can use the results of earlier ones
// without events. Failure yields null, so users of ScopedQueue must test Get().
cl_command_queue CreateQueue(const COpenCLDeviceUnit& unit) {
    cl_int status = CL_SUCCESS;
    cl_command_queue queue = clCreateCommandQueue(unit.Context(), unit.Device(), 0, &status);
    return status == CL_SUCCESS ? queue : nullptr;
}

// A queue for the length of one piece of device work.
class ScopedQueue {
  public:
    explicit ScopedQueue(const COpenCLDeviceUnit& unit) : queue_(CreateQueue(unit)) {}
    ~ScopedQueue() {
        if (queue_ != nullptr) {
            // Waits for everything enqueued, so unmaps and kernels have finished before another
            // queue touches the same buffers.
            clFinish(queue_);
            clReleaseCommandQueue(queue_);
        }
    }
    ScopedQueue(const ScopedQueue&) = delete;
    ScopedQueue& operator=(const ScopedQueue&) = delete;
    cl_command_queue Get() const { return queue_; }

  private:
    cl_command_queue queue_;
};

// rowBytesPadded counts pixels here, hence the factor bytesPerPixel. A 1900 x 1070 picture with 3
// bytes per pixel needs 1088 * 3 * 2048 = 6,684,672 bytes.
std::size_t InputBytes(const CJPEGCompressStreamInfo& info) {
    return static_cast<std::size_t>(info.tileHeight) *
           static_cast<std::size_t>(info.bytesPerPixel) *
           static_cast<std::size_t>(info.rowBytesPadded);
}

}  // namespace

// Width, height and inputKind must be set before. A 1900 x 1070 picture is padded to 1904 x 1072,
// with a row of 2048, a tile height of 1088 and 1904 * 1072 / 64 = 31,892 blocks.
void CJPEGCompressStreamInfo::ComputeGeometry() {
    paddedWidth = RoundUp(width, 8);
    paddedHeight = RoundUp(height, 8);
    rowBytesPadded = RoundUp(paddedWidth, 256);
    tileHeight = RoundUp(paddedHeight, 32);
    blockCount = paddedWidth * paddedHeight / 64;
    bytesPerPixel = BytesPerPixel(inputKind);
    componentCount = ComponentCount(inputKind);
    for (auto& size : componentSizes)
        size = {paddedWidth, tileHeight};
}

CJPEGCompressor* CJPEGCompressor::Initialise(COpenCLDeviceUnit& unit,
                                             const EncoderSettings& settings) {
    COpenCLComputDevice& manager = unit.Manager();
    // The encoder is counted on the unit first, which keeps UnloadUnit from destroying the unit.
    // Each failure below must give the count back, directly or through UnInitialise.
    if (!manager.AttachEncoder(&unit)) return nullptr;
    std::unique_ptr<CJPEGCompressor> encoder(new CJPEGCompressor(unit, settings));
    char line[256];
    std::snprintf(line, sizeof line, "OPenCL Jpeg init (%s #%d),GPU %s",
                  manager.GetVendorName().c_str(), unit.DeviceIndex(),
                  unit.IsCpuDevice() ? "false" : "true");
    platform::DebugOutput(std::string_view(line));
    const InputKind kind = ApplyColourFlag(InputKindOf(settings.formatCode), settings.colour);
    const BayerPattern pattern = BayerPatternOf(settings.bayerCode);
    if (const char* refusal = RefusalOf(settings, unit, kind, pattern)) {
        std::snprintf(line, sizeof line, "OPenCL Jpeg init refused: %s", refusal);
        platform::DebugOutput(std::string_view(line));
        manager.ReleaseEncoder(&unit);
        return nullptr;
    }
    CJPEGCompressStreamInfo& info = encoder->info_;
    info.inputKind = kind;
    info.bayerCode = pattern;
    info.width = settings.width;
    info.height = settings.height;
    info.outputBuffer.assign(
        static_cast<std::size_t>(settings.width) * static_cast<std::size_t>(settings.height) * 3,
        0);
    // Set before the request because Allocate reports a failed buffer by clearing it; setting it
    // afterwards would hide that failure.
    encoder->ready_ = true;
    unit.RequestAllocate(*encoder);
    if (!encoder->ready_) {  // the input buffers could not be created
        encoder->UnInitialise();
        return nullptr;
    }
    return encoder.release();
}

CJPEGCompressor::~CJPEGCompressor() {
    ReleaseInputs();
}

void CJPEGCompressor::Allocate() {
    info_.ComputeGeometry();
    const std::size_t bytes = InputBytes(info_);
    ScopedQueue queue(*unit_);
    for (InputBuffer& input : inputs_) {
        cl_int status = CL_SUCCESS;
        input.buffer = clCreateBuffer(unit_->Context(), CL_MEM_READ_WRITE | CL_MEM_ALLOC_HOST_PTR,
                                      bytes, nullptr, &status);
        if (status != CL_SUCCESS) {
            input.buffer = nullptr;
            ready_ = false;
            platform::DebugOutput(std::string_view("OPenCL Jpeg: input buffer failed"));
            continue;
        }
        void* mapped = queue.Get() == nullptr
                           ? nullptr
                           : clEnqueueMapBuffer(queue.Get(), input.buffer, CL_TRUE, CL_MAP_WRITE, 0,
                                                bytes, 0, nullptr, nullptr, &status);
        // Encode overwrites only the unpadded picture bytes, so the zeros written here remain
        // behind them. Without a queue or a mapping the buffer is kept, with undefined contents.
        if (mapped != nullptr) {
            std::memset(mapped, 0, bytes);
            clEnqueueUnmapMemObject(queue.Get(), input.buffer, mapped, 0, nullptr, nullptr);
        }
        input.free.Set();
    }
}

void CJPEGCompressor::Release() {
    ready_ = false;
    info_.bytesPerPixel = 0;
    info_.componentCount = 0;
    info_.componentSizes = {};
    ReleaseInputs();
}

void CJPEGCompressor::ReleaseInputs() {
    for (InputBuffer& input : inputs_) {
        if (input.buffer != nullptr) clReleaseMemObject(input.buffer);
        // Nulling the handle makes a second call harmless, as when the destructor follows Release.
        input.buffer = nullptr;
    }
}

// Returns true once the job is queued; the result arrives through the callback, if one is set. The
// picture and the app1 data are copied before the return, so the caller may reuse both.
bool CJPEGCompressor::Encode(std::int32_t width, std::int32_t height, std::int32_t quality,
                             const std::uint8_t* picture, const std::uint8_t* app1,
                             std::int32_t app1Length) {
    if (!ready_ || unit_ == nullptr || width != info_.width || height != info_.height ||
        picture == nullptr || !App1LengthAccepted(app1Length) ||
        (app1Length > 0 && app1 == nullptr)) {
        return false;
    }
    std::array<platform::Event*, 2> frees = {&inputs_[0].free, &inputs_[1].free};
    // The wait has no practical time limit. It consumes the auto-reset event of one buffer, which
    // reserves that buffer until Set is called again. With two buffers, one picture can be copied
    // while another is being coded.
    const auto taken = platform::WaitAny(frees, std::chrono::milliseconds::max());
    if (!taken) return false;
    const std::int32_t index = static_cast<std::int32_t>(*taken);
    InputBuffer& input = inputs_[static_cast<std::size_t>(index)];
    const std::size_t bytes = static_cast<std::size_t>(info_.bytesPerPixel) *
                              static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    bool copied = false;
    {
        // This block ends before the job is queued, so the destructor's clFinish completes the
        // unmap before the worker's own queue reads the buffer.
        ScopedQueue queue(*unit_);
        cl_int status = CL_SUCCESS;
        void* mapped = queue.Get() == nullptr || input.buffer == nullptr
                           ? nullptr
                           : clEnqueueMapBuffer(queue.Get(), input.buffer, CL_TRUE, CL_MAP_WRITE, 0,
                                                bytes, 0, nullptr, nullptr, &status);
        if (mapped != nullptr) {
            std::memcpy(mapped, picture, bytes);
            clEnqueueUnmapMemObject(queue.Get(), input.buffer, mapped, 0, nullptr, nullptr);
            copied = true;
        }
    }
    // ready_ may have been cleared during the wait or the copy. The buffer goes back here because
    // no job will return it.
    if (!copied || !ready_) {
        input.free.Set();
        return false;
    }
    // job_, jobInput_ and info_ are shared with Run, so the worker is taken before they change and
    // the job is queued after.
    unit_->AcquireWorker();
    job_ = Job::Encode;
    jobInput_ = index;
    // With length 0 this is an empty range even for a null app1, and it clears the data of the
    // previous picture.
    info_.app1Data.assign(app1, app1 + (app1Length > 0 ? app1Length : 0));
    // The flag starts true, so the first job writes the tables whatever its quality; later jobs do
    // so after a change.
    if (quality != info_.quality) {
        info_.quality = quality;
        info_.qualityChanged = true;
    }
    unit_->QueueJob(*this);
    return true;
}

// Each table must hold kLutEntries values. They are widened to 32 bits here, the element size of
// the device buffers, and copied before the return.
bool CJPEGCompressor::UpdateLut(const std::uint16_t* first, const std::uint16_t* second,
                                const std::uint16_t* third) {
    if (unit_ == nullptr || first == nullptr || second == nullptr || third == nullptr) {
        return false;
    }
    unit_->AcquireWorker();
    const std::array<const std::uint16_t*, 3> tables = {first, second, third};
    for (std::size_t t = 0; t < tables.size(); ++t) {
        lookUp_[t].assign(tables[t], tables[t] + kLutEntries);
    }
    job_ = Job::LookUp;
    unit_->QueueJob(*this);
    return true;
}

// Queues nothing: the matrix is uploaded by the next encode job, and of several updates before it
// the last one counts.
void CJPEGCompressor::UpdateMatrix(const ColourMatrix& matrix) {
    std::lock_guard hold(matrixLock_);
    info_.colorMatrix = matrix;
    info_.matrixChanged = true;
}

void CJPEGCompressor::UnInitialise() {
    if (unit_ == nullptr) return;
    // The unit is left only after the release request, since a count of zero allows UnloadUnit to
    // destroy it. A second call finds unit_ null and does nothing.
    unit_->RequestRelease(*this, [this] {
        info_.outputBuffer = {};
        settings_.callback = nullptr;
    });
    unit_->Manager().ReleaseEncoder(unit_);
    unit_ = nullptr;
}

void CJPEGCompressor::Run() {
    if (job_ == Job::Encode) RunEncode();
    if (job_ == Job::LookUp) RunLookUp();
    job_ = Job::None;
}

void CJPEGCompressor::RunEncode() {
    std::int32_t length = 0;
    {
        ScopedQueue queue(*unit_);
        if (info_.qualityChanged) {
            unit_->WriteQuantTables(info_.quality, queue.Get());
            info_.qualityChanged = false;
        }
        {
            // The write is blocking and the lock covers it, so UpdateMatrix cannot alter the
            // matrix while it is being read.
            std::lock_guard hold(matrixLock_);
            if (info_.matrixChanged && queue.Get() != nullptr &&
                unit_->Tables().matrixBuffer != nullptr) {
                clEnqueueWriteBuffer(queue.Get(), unit_->Tables().matrixBuffer, CL_TRUE, 0,
                                     sizeof info_.colorMatrix, info_.colorMatrix.data(), 0, nullptr,
                                     nullptr);
            }
            info_.matrixChanged = false;
        }
        if (queue.Get() != nullptr) {
            const PipelineJob job{*unit_, queue.Get(),
                                  inputs_[static_cast<std::size_t>(jobInput_)].buffer, info_};
            length = EncodePicture(job, settings_);
        }
    }
    // The queue is already closed, so the device work has finished. Without a queue the length
    // stays 0 and the callback is still called.
    if (settings_.callback != nullptr) {
        settings_.callback(settings_.user, info_.outputBuffer.data(), length, 0, 0, 0, 0);
    }
    inputs_[static_cast<std::size_t>(jobInput_)].free.Set();
}

void CJPEGCompressor::RunLookUp() {
    ScopedQueue queue(*unit_);
    JpegBufferSet& set = unit_->BufferSet();
    // The first, second and third table of UpdateLut go to blue, green and red in that order.
    const std::array<cl_mem, 3> targets = {set.lutBlue, set.lutGreen, set.lutRed};
    for (std::size_t t = 0; t < targets.size(); ++t) {
        if (queue.Get() != nullptr && targets[t] != nullptr && lookUp_[t].size() == kLutEntries) {
            clEnqueueWriteBuffer(queue.Get(), targets[t], CL_TRUE, 0,
                                 kLutEntries * sizeof(std::int32_t), lookUp_[t].data(), 0, nullptr,
                                 nullptr);
        }
        lookUp_[t] = {};
    }
}

}  // namespace gpu
