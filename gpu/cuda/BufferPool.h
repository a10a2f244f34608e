// The device memory of one CUDA device's JPEG encoders, allocated once when the device starts
// and lent out afterwards: six input and six output frame buffers that a batch borrows for one
// pass, one set of work buffers shared by the encoders, and 32 sets of per-encoder channel
// tables, each with the slot of its colour matrix. Sizes follow from the maximum frame size and
// are computed in 64 bits.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "gpu/cuda/FrameSize.h"

namespace cuda {

inline constexpr std::int32_t kFrameBufferCount = 6;
inline constexpr std::int32_t kLutTableSetCount = 32;
inline constexpr std::uint64_t kSizeTableBytes = 4096;
inline constexpr std::int32_t kFramePadding = 256;
inline constexpr std::uint64_t kScanGroup = 512;

struct PoolSizes {
    std::int32_t poolWidth = 0;  // the maximum plus 256
    std::int32_t poolHeight = 0;
    std::uint64_t pixels = 0;                      // P
    std::uint64_t inputBytes = 0;                  // S = 3 P
    std::uint64_t outputBytes = 0;                 // S / 6
    std::uint64_t blocks = 0;                      // ceil(P / 64) raised to a multiple of 256
    std::uint64_t planeBytes = 0;                  // 12 P
    std::vector<std::uint64_t> partialSumEntries;  // per scan level

    static PoolSizes For(FrameSize maximum);
};

struct CudaFrameBuffers {
    std::vector<void*> inputs, outputs;
    std::deque<void*> freeInputs, freeOutputs;
};

struct CudaJpegWorkBuffers {
    std::array<void*, 2> planes{};  // colour-converted and coefficient planes
    std::array<void*, 3> componentBits{};
    std::array<void*, 2> scans{};
    void* sizeTable = nullptr;
    std::vector<void*> partialSums;
};

struct CudaLutTables {
    std::array<void*, 3> tables{};  // 256 signed 32-bit entries each
    std::array<std::uint64_t, 3> textures{};
};

class CudaBufferPool {
  public:
    // Reads the maximum frame size (registry or caller's setting) and writes the sizing line.
    CudaBufferPool();
    ~CudaBufferPool();
    CudaBufferPool(const CudaBufferPool&) = delete;
    CudaBufferPool& operator=(const CudaBufferPool&) = delete;

    const PoolSizes& Sizes() const { return sizes_; }
    FrameSize MaxFrame() const { return maxFrame_; }

    // On the device's thread, once the device is selected; the memory stays until Free.
    bool Allocate();
    void Free();

    // Null when none is free; a null pointer given back is ignored.
    void* BorrowInput();
    void* BorrowOutput();
    bool ReturnInput(void* buffer);
    bool ReturnOutput(void* buffer);

    // Null when all 32 are in use.
    CudaLutTables* AcquireLutTables(std::int32_t& slot);
    bool ReleaseLutTables(CudaLutTables* tables, std::int32_t slot);

    const CudaJpegWorkBuffers* Work() const { return work_.get(); }

  private:
    void AllocateFrames();
    void AllocateWork();
    void AllocateLutTables();
    void WriteMemoryLine(const char* format);

    FrameSize maxFrame_;
    PoolSizes sizes_;
    std::mutex allocationLock_;
    std::int32_t allocationCount_ = 0;
    std::mutex inputLock_, outputLock_, lutLock_;
    std::unique_ptr<CudaFrameBuffers> frames_;
    std::unique_ptr<CudaJpegWorkBuffers> work_;
    std::vector<std::unique_ptr<CudaLutTables>> lutTables_;
    std::deque<CudaLutTables*> freeLutTables_;
    std::deque<std::int32_t> freeSlots_;
};

}  // namespace cuda
