#include "gpu/cuda/BufferPool.h"

#include <cstdio>
#include <numeric>

#include "gpu/common/GpuFormats.h"
#include "gpu/cuda/CudaError.h"
#include "platform/DebugOutput.h"

namespace cuda {
namespace {

constexpr const char* kSource = "BufferAlloctor";
#define TSL_REPORT_POOL(call) ReportCudaError(kSource, __LINE__, (call))

constexpr std::uint64_t kLutTableBytes = gpu::kLutEntries * sizeof(std::int32_t);

std::uint64_t CeilDiv(std::uint64_t value, std::uint64_t divisor) {
    return (value + divisor - 1) / divisor;
}

// Device memory, or null (reported) when the allocation failed.
void* AllocateDevice(std::uint64_t bytes, bool cleared) {
    void* pointer = nullptr;
    if (!TSL_REPORT_POOL(Runtime().Malloc(&pointer, bytes))) return nullptr;
    if (cleared) TSL_REPORT_POOL(Runtime().Memset(pointer, 0, bytes));
    return pointer;
}

void FreeDevice(void*& pointer) {
    if (pointer != nullptr) TSL_REPORT_POOL(Runtime().Free(pointer));
    pointer = nullptr;
}

// Borrows the first free buffer of a list under its lock.
void* Borrow(std::mutex& lock, std::deque<void*>& free) {
    std::lock_guard guard(lock);
    if (free.empty()) return nullptr;
    void* buffer = free.front();
    free.pop_front();
    return buffer;
}

bool GiveBack(std::mutex& lock, std::deque<void*>& free, void* buffer) {
    if (buffer == nullptr) return true;
    std::lock_guard guard(lock);
    free.push_back(buffer);
    return true;
}

}  // namespace

PoolSizes PoolSizes::For(FrameSize maximum) {
    PoolSizes sizes;
    sizes.poolWidth = maximum.width + kFramePadding;
    sizes.poolHeight = maximum.height + kFramePadding;
    sizes.pixels = static_cast<std::uint64_t>(sizes.poolWidth) * sizes.poolHeight;
    sizes.inputBytes = sizes.pixels * 3;
    sizes.outputBytes = sizes.inputBytes / kFrameBufferCount;
    sizes.blocks = CeilDiv(CeilDiv(sizes.pixels, 64), 256) * 256;
    sizes.planeBytes = sizes.pixels * 12;
    for (std::uint64_t entries = CeilDiv(sizes.blocks, kScanGroup); entries > 1;
         entries = CeilDiv(entries, kScanGroup)) {
        sizes.partialSumEntries.push_back(entries);
    }
    return sizes;
}

CudaBufferPool::CudaBufferPool()
    : maxFrame_(ReadFrameSizeForPool()), sizes_(PoolSizes::For(maxFrame_)) {}

CudaBufferPool::~CudaBufferPool() = default;

void CudaBufferPool::WriteMemoryLine(const char* format) {
    std::uint64_t freeBytes = 0;
    std::uint64_t totalBytes = 0;
    TSL_REPORT_POOL(Runtime().MemGetInfo(freeBytes, totalBytes));
    char line[128];
    std::snprintf(line, sizeof line, format, static_cast<unsigned long long>(freeBytes),
                  static_cast<unsigned long long>(totalBytes));
    platform::DebugOutput(std::string_view(line));
}

bool CudaBufferPool::Allocate() {
    std::lock_guard guard(allocationLock_);
    WriteMemoryLine("***CUDA allocate buffer before : free %llu and total %llu***");
    if (allocationCount_ == 0) {
        AllocateFrames();
        AllocateWork();
        AllocateLutTables();
    }
    ++allocationCount_;
    WriteMemoryLine("***CUDA allocate buffer after  : free %llu and total %llu***");
    return true;
}

// A buffer whose allocation failed is left out of the free list, so it is never lent.
void CudaBufferPool::AllocateFrames() {
    frames_ = std::make_unique<CudaFrameBuffers>();
    for (std::int32_t i = 0; i < kFrameBufferCount; ++i) {
        if (void* input = AllocateDevice(sizes_.inputBytes, false)) {
            frames_->inputs.push_back(input);
            frames_->freeInputs.push_back(input);
        }
    }
    for (std::int32_t i = 0; i < kFrameBufferCount; ++i) {
        if (void* output = AllocateDevice(sizes_.outputBytes, false)) {
            frames_->outputs.push_back(output);
            frames_->freeOutputs.push_back(output);
        }
    }
}

void CudaBufferPool::AllocateWork() {
    work_ = std::make_unique<CudaJpegWorkBuffers>();
    for (const std::uint64_t entries : sizes_.partialSumEntries) {
        work_->partialSums.push_back(AllocateDevice(entries * sizeof(std::int32_t), false));
    }
    const std::uint64_t blockBytes = sizes_.blocks * sizeof(std::int32_t);
    for (void*& bits : work_->componentBits)
        bits = AllocateDevice(blockBytes, true);
    work_->sizeTable = AllocateDevice(kSizeTableBytes, false);
    for (void*& scan : work_->scans)
        scan = AllocateDevice(blockBytes, true);
    for (void*& plane : work_->planes)
        plane = AllocateDevice(sizes_.planeBytes, false);
}

void CudaBufferPool::AllocateLutTables() {
    std::vector<std::int32_t> identity(gpu::kLutEntries);
    std::iota(identity.begin(), identity.end(), 0);
    std::lock_guard guard(lutLock_);
    for (std::int32_t slot = 0; slot < kLutTableSetCount; ++slot) {
        auto set = std::make_unique<CudaLutTables>();
        for (std::size_t i = 0; i < set->tables.size(); ++i) {
            set->tables[i] = AllocateDevice(kLutTableBytes, true);
            if (set->tables[i] == nullptr) continue;
            TSL_REPORT_POOL(
                Runtime().CreateTextureObject(set->tables[i], kLutTableBytes, set->textures[i]));
            TSL_REPORT_POOL(
                Runtime().CopyToDevice(set->tables[i], identity.data(), kLutTableBytes));
        }
        freeLutTables_.push_back(set.get());
        freeSlots_.push_back(slot);
        lutTables_.push_back(std::move(set));
    }
}

void CudaBufferPool::Free() {
    std::lock_guard guard(allocationLock_);
    if (allocationCount_ == 0 || --allocationCount_ > 0) return;
    WriteMemoryLine("***CUDA free buffer before : free %llu and total %llu***");
    if (frames_) {
        for (void*& input : frames_->inputs)
            FreeDevice(input);
        for (void*& output : frames_->outputs)
            FreeDevice(output);
        frames_.reset();
    }
    if (work_) {
        for (void*& sums : work_->partialSums)
            FreeDevice(sums);
        for (void*& bits : work_->componentBits)
            FreeDevice(bits);
        FreeDevice(work_->sizeTable);
        for (void*& scan : work_->scans)
            FreeDevice(scan);
        for (void*& plane : work_->planes)
            FreeDevice(plane);
        work_.reset();
    }
    platform::DebugOutput(std::string_view("CUDA free JPEG buffer"));
    WriteMemoryLine("***CUDA free buffer after  : free %llu and total %llu***");
    std::lock_guard lutGuard(lutLock_);
    for (auto& set : lutTables_) {
        for (std::size_t i = 0; i < set->tables.size(); ++i) {
            if (set->textures[i] != 0) {
                TSL_REPORT_POOL(Runtime().DestroyTextureObject(set->textures[i]));
            }
            FreeDevice(set->tables[i]);
        }
    }
    lutTables_.clear();
    freeLutTables_.clear();
    freeSlots_.clear();
}

void* CudaBufferPool::BorrowInput() {
    return frames_ ? Borrow(inputLock_, frames_->freeInputs) : nullptr;
}

void* CudaBufferPool::BorrowOutput() {
    return frames_ ? Borrow(outputLock_, frames_->freeOutputs) : nullptr;
}

bool CudaBufferPool::ReturnInput(void* buffer) {
    return frames_ ? GiveBack(inputLock_, frames_->freeInputs, buffer) : true;
}

bool CudaBufferPool::ReturnOutput(void* buffer) {
    return frames_ ? GiveBack(outputLock_, frames_->freeOutputs, buffer) : true;
}

CudaLutTables* CudaBufferPool::AcquireLutTables(std::int32_t& slot) {
    std::lock_guard guard(lutLock_);
    if (freeLutTables_.empty() || freeSlots_.empty()) return nullptr;
    CudaLutTables* set = freeLutTables_.front();
    freeLutTables_.pop_front();
    slot = freeSlots_.front();
    freeSlots_.pop_front();
    return set;
}

bool CudaBufferPool::ReleaseLutTables(CudaLutTables* tables, std::int32_t slot) {
    if (tables == nullptr) return true;
    std::lock_guard guard(lutLock_);
    freeLutTables_.push_back(tables);
    freeSlots_.push_back(slot);
    return true;
}

}  // namespace cuda
