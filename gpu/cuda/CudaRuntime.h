// The CUDA runtime calls of the library behind one interface, so the same device, table and
// export code runs over the real runtime (libcudart) or over the CPU stand-in of the tests.
// Every call returns the runtime's result code: 0 is success.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "gpu/common/GpuFormats.h"

namespace cuda {

using CudaStatus = std::int32_t;
inline constexpr CudaStatus kCudaSuccess = 0;
inline constexpr CudaStatus kCudaErrorInvalidValue = 1;
inline constexpr CudaStatus kCudaErrorMemoryAllocation = 2;
inline constexpr CudaStatus kCudaErrorInsufficientDriver = 35;
inline constexpr CudaStatus kCudaErrorNoDevice = 100;
inline constexpr CudaStatus kCudaErrorInvalidDevice = 101;
inline constexpr CudaStatus kCudaErrorNotReady = 600;
inline constexpr CudaStatus kCudaErrorLaunchFailure = 719;

using CudaStream = std::uint64_t;
// Called on a runtime thread once the work queued before it on the stream is done.
using CudaStreamCallback = void (*)(CudaStatus status, void* user);

struct CudaDeviceProperties {
    std::string name;
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t multiProcessorCount = 0;
};

// The constant block the table kernels read (IriParam): see Lut3DParameters (Lut3D.h).
using Lut3DParameterBlock = std::array<std::int32_t, 6>;

// One apply of a 3D table: host images of width x height x channels samples (1 byte each at 8
// bits, else 2), the table in device memory (N^3 RGB float triples, red fastest).
struct Lut3DLaunch {
    const void* deviceTable = nullptr;
    std::int32_t size = 0;
    Lut3DParameterBlock parameters{};
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t channels = 3;
    bool eightBit = true;
    bool swapRedBlue = false;  // the RGB-to-BGR layouts
    const void* deviceSource = nullptr;
    void* deviceDestination = nullptr;
};

struct CudaJpegWorkBuffers;
struct CudaLutTables;

// The JPEG stages of one frame on the compute stream: the frame's pixels in device memory,
// coded into the batch's output buffer from word sizeTable[position] (0 for position 0); the
// end, in words, goes to sizeTable[position + 1]. Coded data that would pass outputCapacity is
// not written and the frame ends where it started (size 0). The kernels work in the device's
// shared work buffers (planes of planeElements samples a channel, block arrays of blockEntries
// entries) and read the channel tables
// of the encoder's set through its textures and its colour matrix from slot lutSlot.
struct JpegFrameLaunch {
    const std::uint8_t* deviceInput = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    gpu::InputKind kind = gpu::InputKind::Mono;
    gpu::BayerPattern pattern = gpu::BayerPattern::Bggr;
    bool restartMarkers = false;
    std::int32_t quality = 0;
    std::array<std::array<std::int32_t, gpu::kLutEntries>, 3> luts{};  // red, green, blue
    gpu::ColourMatrix matrix = gpu::kIdentityMatrix;
    std::uint8_t* deviceOutput = nullptr;
    std::uint64_t outputCapacity = 0;
    std::int32_t* sizeTable = nullptr;
    std::int32_t position = 0;
    const CudaJpegWorkBuffers* work = nullptr;
    std::uint64_t planeElements = 0;
    std::uint64_t blockEntries = 0;
    const CudaLutTables* lutTables = nullptr;
    std::int32_t lutSlot = 0;
};

class CudaRuntime {
  public:
    virtual ~CudaRuntime() = default;

    virtual CudaStatus GetDeviceCount(std::int32_t& count) = 0;
    virtual CudaStatus GetDeviceProperties(std::int32_t ordinal, CudaDeviceProperties& out) = 0;
    virtual CudaStatus SetDevice(std::int32_t ordinal) = 0;
    virtual std::string ErrorText(CudaStatus status) = 0;

    virtual CudaStatus Malloc(void** pointer, std::uint64_t bytes) = 0;
    virtual CudaStatus Free(void* pointer) = 0;
    virtual CudaStatus CopyToDevice(void* device, const void* host, std::uint64_t bytes) = 0;
    virtual CudaStatus CopyToHost(void* host, const void* device, std::uint64_t bytes) = 0;
    virtual CudaStatus Memset(void* device, std::int32_t value, std::uint64_t bytes) = 0;
    virtual CudaStatus MemGetInfo(std::uint64_t& freeBytes, std::uint64_t& totalBytes) = 0;
    virtual CudaStatus DeviceSynchronize() = 0;

    // A texture object over linear device memory of 32-bit signed elements, read without
    // normalisation and with point filtering.
    virtual CudaStatus CreateTextureObject(const void* device, std::uint64_t bytes,
                                           std::uint64_t& texture) = 0;
    virtual CudaStatus DestroyTextureObject(std::uint64_t texture) = 0;

    virtual CudaStatus MallocHost(void** pointer, std::uint64_t bytes) = 0;  // pinned
    virtual CudaStatus FreeHost(void* pointer) = 0;
    virtual CudaStatus StreamCreate(CudaStream& stream) = 0;
    virtual CudaStatus StreamDestroy(CudaStream stream) = 0;
    // Success when everything queued on the stream is done, kCudaErrorNotReady otherwise.
    virtual CudaStatus StreamQuery(CudaStream stream) = 0;
    virtual CudaStatus StreamSynchronize(CudaStream stream) = 0;
    virtual CudaStatus MemcpyAsync(void* to, const void* from, std::uint64_t bytes,
                                   CudaStream stream) = 0;
    virtual CudaStatus MemsetAsync(void* device, std::int32_t value, std::uint64_t bytes,
                                   CudaStream stream) = 0;
    virtual CudaStatus StreamAddCallback(CudaStream stream, CudaStreamCallback callback,
                                         void* user) = 0;
    virtual CudaStatus DeviceReset() = 0;
    virtual CudaStatus LaunchJpegFrame(const JpegFrameLaunch& launch, CudaStream stream) = 0;
    // The JPEG start-up: the four standard Huffman code tables into the device's constants.
    virtual CudaStatus LoadJpegTables() = 0;
    // The warm-up kernel of the JPEG start-up (CUDAkernelTest), one thread on the default
    // stream; the status of the launch.
    virtual CudaStatus LaunchKernelTest(std::int32_t first, std::int32_t second) = 0;

    // Binds the table texture, writes the constant block and launches the layout's kernel on
    // the default stream; the status of the launch.
    virtual CudaStatus LaunchLut3D(const Lut3DLaunch& launch) = 0;
};

// The runtime the library uses: the real one unless a test installed another.
CudaRuntime& Runtime();
// Installs `runtime` (null: the real one again) and forgets the enumerated devices; returns the
// previous override.
CudaRuntime* SetRuntimeForTesting(CudaRuntime* runtime);

// The runtime over libcudart; where the library was built without it, every call reports
// kCudaErrorInsufficientDriver.
CudaRuntime& RealRuntime();

}  // namespace cuda
