/*
 * Turns encode calls into jobs for a shared device processor and launches each one when its batch
 * runs. Encode builds the header and copies the current settings into the job; Run later adds the
 * batch's device addresses and starts the kernels; Deliver hands the coded bytes to the callback.
 * Initialize must come first, since it claims the channel-table slot and fixes the size and format
 * that later calls rely on.
 */
#include "gpu/cuda/JpegCompressor.h"

#include <algorithm>
#include <numeric>

#include "gpu/common/JpegStreamWriter.h"
#include "gpu/common/JpegTables.h"
#include "platform/DebugOutput.h"

namespace cuda {
namespace {

// Room for the segments around the caller's APP1 bytes.
constexpr std::int32_t kHeaderRoom = 1024;

}  // namespace

// A picture of 100 x 50 at 3 bytes per pixel counts 64 rows and reserves 100 * 3 * 64 = 19200
// bytes. The casts come before the products, so large frames are computed in 64 bits throughout.
std::uint64_t FrameReserve(gpu::InputKind kind, std::int32_t width, std::int32_t height) {
    const std::uint64_t rows = (static_cast<std::uint64_t>(height) + 31) / 32 * 32;
    const std::uint64_t bytes = static_cast<std::uint64_t>(gpu::BytesPerPixel(kind)) *
                                static_cast<std::uint64_t>(width) * rows;
    return (bytes + 3) / 4 * 4;
}

bool CJPEGCompressor::Initialize(std::int32_t width, std::int32_t height, bool restartMarkers,
                                 gpu::InputKind kind, gpu::BayerPattern pattern,
                                 gpu::UserValue user, JpegResultCallback callback) {
    // The slot is claimed before the settings are stored, so a failure leaves the size, format and
    // callback untouched.
    lutTables_ = processor->Pool().AcquireLutTables(lutSlot_);
    if (lutTables_ == nullptr) return false;
    width_ = width;
    height_ = height;
    restartMarkers_ = restartMarkers;
    kind_ = kind;
    pattern_ = pattern;
    user_ = user;
    callback_ = callback;
    // Identity tables: entry i holds i, so samples keep their values until UpdateLut replaces the
    // tables.
    for (auto& table : luts_)
        std::iota(table.begin(), table.end(), 0);
    return true;
}

bool CJPEGCompressor::Encode(std::int32_t width, std::int32_t height, std::int32_t quality,
                             const std::uint8_t* pixels, const std::uint8_t* app1,
                             std::int32_t app1Length) {
    if (width != width_ || height != height_ || pixels == nullptr) return false;
    // A null APP1 pointer is fine with length 0; a positive length needs the bytes.
    if (!gpu::App1LengthAccepted(app1Length) || (app1Length > 0 && app1 == nullptr)) {
        platform::DebugOutput("CUDA JPEG encoder: APP1 length refused: " +
                              std::to_string(app1Length));
        return false;
    }
    const std::uint64_t reserve = FrameReserve(kind_, width, height);
    // A reserve equal to the batch capacity is refused as well.
    if (reserve >= processor->BatchCapacity()) return false;

    auto job = std::make_unique<CudaJob>();
    job->unit = this;
    // Sized for the largest header first and cut to the written length below. The cursor points
    // into this storage, so the vector must not grow while the header is being written.
    job->header.resize(static_cast<std::size_t>(app1Length) + kHeaderRoom);
    gpu::JpegStreamCursor cursor{job->header.data(), 0,
                                 static_cast<std::int32_t>(job->header.size())};
    const gpu::JpegHeaderSettings header{gpu::JpegLayoutOf(kind_), width, height,
                                         restartMarkers_,          app1,  app1Length};
    gpu::JpegWriteHeader(cursor, header, gpu::QuantTables::ForQuality(quality));
    job->header.resize(static_cast<std::size_t>(cursor.written));
    // Only the first two bytes, the EOI marker, count as trailer; the zeros lie beyond
    // trailerLength.
    job->trailer = {0xFF, 0xD9, 0, 0};
    job->trailerLength = 2;

    JpegFrameLaunch& frame = job->frame;
    frame.width = width;
    frame.height = height;
    frame.kind = kind_;
    frame.pattern = pattern_;
    frame.restartMarkers = restartMarkers_;
    frame.quality = quality;
    {
        // The job gets its own copies under the lock, so a later settings change affects only
        // frames encoded after it, and no frame sees a half-written table.
        std::lock_guard guard(settingsLock_);
        frame.luts = luts_;
        frame.matrix = matrix_;
    }
    // Counts the real rows only, unlike the reserve: the 100 x 50 picture has 15000 bytes to copy
    // in a reserve of 19200.
    const std::uint64_t pictureBytes = static_cast<std::uint64_t>(width) * height *
                                       static_cast<std::uint64_t>(gpu::BytesPerPixel(kind_));
    return processor->Stage(std::move(job), pixels, pictureBytes, reserve);
}

void CJPEGCompressor::UpdateLut(const std::uint16_t* first, const std::uint16_t* second,
                                const std::uint16_t* third) {
    // Blue reads the first table, green the second, red the third.
    std::lock_guard guard(settingsLock_);
    for (std::int32_t i = 0; i < gpu::kLutEntries; ++i) {
        luts_[0][i] = third[i];
        luts_[1][i] = second[i];
        luts_[2][i] = first[i];
    }
}

void CJPEGCompressor::SetColorMatrix(const gpu::ColourMatrix& matrix) {
    std::lock_guard guard(settingsLock_);
    matrix_ = matrix;
}

void CJPEGCompressor::UnInitialize() {
    // Must come first: pending jobs point to this unit and Run uses its table slot, which another
    // encoder could claim once it is released.
    WaitForPendingJobs();
    processor->Pool().ReleaseLutTables(lutTables_, lutSlot_);
    lutTables_ = nullptr;
}

void CJPEGCompressor::Run(CudaBatch& batch, CudaJob& job, std::int32_t position) {
    const CudaBufferPool& pool = processor->Pool();
    JpegFrameLaunch launch = job.frame;
    // The offset counts 4-byte words: 4800 means byte 19200.
    launch.deviceInput = static_cast<const std::uint8_t*>(batch.deviceInput) + job.inputOffset * 4;
    launch.deviceOutput = static_cast<std::uint8_t*>(batch.deviceOutput);
    // The smaller of the two limits applies, so the output stays within both.
    launch.outputCapacity = std::min(pool.Sizes().outputBytes, batch.capacity);
    launch.work = pool.Work();
    launch.sizeTable = static_cast<std::int32_t*>(launch.work->sizeTable);
    launch.position = position;
    launch.planeElements = pool.Sizes().pixels;
    launch.blockEntries = pool.Sizes().blocks;
    launch.lutTables = lutTables_;
    launch.lutSlot = lutSlot_;
    if (const CudaStatus status = Runtime().LaunchJpegFrame(launch, processor->ComputeStream());
        status != kCudaSuccess) {
        platform::DebugOutput("CUDA JPEG encoder: launch failed: " + Runtime().ErrorText(status));
    }
}

void CJPEGCompressor::Deliver(const std::uint8_t* data, std::int32_t size,
                              const std::uint8_t* header, std::int32_t headerLength,
                              const std::uint8_t* trailer, std::int32_t trailerLength) {
    // Without a callback the coded frame is dropped; the callback's return value is ignored.
    if (callback_ != nullptr) {
        callback_(user_, data, size, header, headerLength, trailer, trailerLength);
    }
}

}  // namespace cuda
