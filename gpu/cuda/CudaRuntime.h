// The CUDA runtime calls of the library behind one interface, so the same device, table and
// export code runs over the real runtime (libcudart) or over the CPU stand-in of the tests.
// Every call returns the runtime's result code: 0 is success.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace cuda {

using CudaStatus = std::int32_t;
inline constexpr CudaStatus kCudaSuccess = 0;
inline constexpr CudaStatus kCudaErrorInvalidValue = 1;
inline constexpr CudaStatus kCudaErrorMemoryAllocation = 2;
inline constexpr CudaStatus kCudaErrorInsufficientDriver = 35;
inline constexpr CudaStatus kCudaErrorNoDevice = 100;
inline constexpr CudaStatus kCudaErrorInvalidDevice = 101;
inline constexpr CudaStatus kCudaErrorLaunchFailure = 719;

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
