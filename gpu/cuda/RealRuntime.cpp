// The runtime over libcudart. Built without the CUDA toolkit, every call reports that no
// driver is present, which the callers treat as "no device".
#include "gpu/cuda/CudaRuntime.h"

#include <memory>

#ifdef TSL_HAVE_CUDART
#include <cuda_runtime.h>
#endif
#ifdef TSL_HAVE_CUDA_KERNELS
#include "gpu/cuda/kernels/DeviceTestKernel.h"
#include "gpu/cuda/kernels/JpegKernels.h"
#include "gpu/cuda/kernels/Lut3DKernels.h"
#endif

namespace cuda {
namespace {

#ifdef TSL_HAVE_CUDART

class CudartRuntime final : public CudaRuntime {
  public:
    CudaStatus GetDeviceCount(std::int32_t& count) override {
        int value = 0;
        const CudaStatus status = cudaGetDeviceCount(&value);
        count = status == kCudaSuccess ? value : 0;
        return status;
    }
    CudaStatus GetDeviceProperties(std::int32_t ordinal, CudaDeviceProperties& out) override {
        cudaDeviceProp properties{};
        const CudaStatus status = cudaGetDeviceProperties(&properties, ordinal);
        if (status != kCudaSuccess) return status;
        properties.name[sizeof properties.name - 1] = '\0';
        out.name = properties.name;
        out.major = properties.major;
        out.minor = properties.minor;
        out.multiProcessorCount = properties.multiProcessorCount;
        return status;
    }
    CudaStatus SetDevice(std::int32_t ordinal) override { return cudaSetDevice(ordinal); }
    std::string ErrorText(CudaStatus status) override {
        return cudaGetErrorString(static_cast<cudaError_t>(status));
    }
    CudaStatus Malloc(void** pointer, std::uint64_t bytes) override {
        return cudaMalloc(pointer, bytes);
    }
    CudaStatus Free(void* pointer) override { return cudaFree(pointer); }
    CudaStatus CopyToDevice(void* device, const void* host, std::uint64_t bytes) override {
        return cudaMemcpy(device, host, bytes, cudaMemcpyHostToDevice);
    }
    CudaStatus CopyToHost(void* host, const void* device, std::uint64_t bytes) override {
        return cudaMemcpy(host, device, bytes, cudaMemcpyDeviceToHost);
    }
    CudaStatus Memset(void* device, std::int32_t value, std::uint64_t bytes) override {
        return cudaMemset(device, value, bytes);
    }
    CudaStatus MemGetInfo(std::uint64_t& freeBytes, std::uint64_t& totalBytes) override {
        std::size_t freeValue = 0;
        std::size_t totalValue = 0;
        const CudaStatus status = cudaMemGetInfo(&freeValue, &totalValue);
        freeBytes = freeValue;
        totalBytes = totalValue;
        return status;
    }
    CudaStatus DeviceSynchronize() override { return cudaDeviceSynchronize(); }
    CudaStatus MallocHost(void** pointer, std::uint64_t bytes) override {
        return cudaMallocHost(pointer, bytes);
    }
    CudaStatus FreeHost(void* pointer) override { return cudaFreeHost(pointer); }
    CudaStatus StreamCreate(CudaStream& stream) override {
        cudaStream_t created = nullptr;
        const CudaStatus status = cudaStreamCreate(&created);
        stream = reinterpret_cast<CudaStream>(created);
        return status;
    }
    CudaStatus StreamDestroy(CudaStream stream) override {
        return cudaStreamDestroy(Stream(stream));
    }
    CudaStatus StreamQuery(CudaStream stream) override { return cudaStreamQuery(Stream(stream)); }
    CudaStatus StreamSynchronize(CudaStream stream) override {
        return cudaStreamSynchronize(Stream(stream));
    }
    CudaStatus MemcpyAsync(void* to, const void* from, std::uint64_t bytes,
                           CudaStream stream) override {
        return cudaMemcpyAsync(to, from, bytes, cudaMemcpyDefault, Stream(stream));
    }
    CudaStatus MemsetAsync(void* device, std::int32_t value, std::uint64_t bytes,
                           CudaStream stream) override {
        return cudaMemsetAsync(device, value, bytes, Stream(stream));
    }
    CudaStatus StreamAddCallback(CudaStream stream, CudaStreamCallback callback,
                                 void* user) override {
        auto pending = std::make_unique<PendingCallback>(PendingCallback{callback, user});
        const CudaStatus status =
            cudaStreamAddCallback(Stream(stream), &CallPending, pending.get(), 0);
        if (status == kCudaSuccess) pending.release();  // CallPending owns it now
        return status;
    }
    CudaStatus DeviceReset() override { return cudaDeviceReset(); }

  private:
    struct PendingCallback {
        CudaStreamCallback callback;
        void* user;
    };
    static void CallPending(cudaStream_t, cudaError_t status, void* data) {
        const std::unique_ptr<PendingCallback> pending(static_cast<PendingCallback*>(data));
        pending->callback(status, pending->user);
    }
    static cudaStream_t Stream(CudaStream stream) { return reinterpret_cast<cudaStream_t>(stream); }

  public:
    CudaStatus CreateTextureObject(const void* device, std::uint64_t bytes,
                                   std::uint64_t& texture) override {
        cudaResourceDesc resource{};
        resource.resType = cudaResourceTypeLinear;
        resource.res.linear.devPtr = const_cast<void*>(device);
        resource.res.linear.desc = cudaCreateChannelDesc<std::int32_t>();
        resource.res.linear.sizeInBytes = bytes;
        cudaTextureDesc description{};
        description.readMode = cudaReadModeElementType;
        description.filterMode = cudaFilterModePoint;
        cudaTextureObject_t object = 0;
        const CudaStatus status =
            cudaCreateTextureObject(&object, &resource, &description, nullptr);
        texture = object;
        return status;
    }
    CudaStatus DestroyTextureObject(std::uint64_t texture) override {
        return cudaDestroyTextureObject(texture);
    }
#ifdef TSL_HAVE_CUDA_KERNELS
    CudaStatus LaunchJpegFrame(const JpegFrameLaunch& launch, CudaStream stream) override {
        return LaunchJpegFrameKernels(launch, stream);
    }
    CudaStatus LoadJpegTables() override {
        return LoadJpegTablesToDevice();
    }
    CudaStatus LaunchLut3D(const Lut3DLaunch& launch) override {
        return LaunchLut3DKernel(launch);
    }
    CudaStatus LaunchKernelTest(std::int32_t first, std::int32_t second) override {
        return LaunchKernelTestKernel(first, second);
    }
#else
    // The kernels are not part of this build: a launch fails.
    CudaStatus LaunchJpegFrame(const JpegFrameLaunch&, CudaStream) override {
        return kCudaErrorLaunchFailure;
    }
    CudaStatus LoadJpegTables() override {
        return kCudaErrorLaunchFailure;
    }
    CudaStatus LaunchLut3D(const Lut3DLaunch&) override {
        return kCudaErrorLaunchFailure;
    }
    CudaStatus LaunchKernelTest(std::int32_t, std::int32_t) override {
        return kCudaErrorLaunchFailure;
    }
#endif
};

#else

class CudartRuntime final : public CudaRuntime {
  public:
    CudaStatus GetDeviceCount(std::int32_t& count) override {
        count = 0;
        return kCudaErrorInsufficientDriver;
    }
    CudaStatus GetDeviceProperties(std::int32_t, CudaDeviceProperties&) override {
        return kCudaErrorInsufficientDriver;
    }
    CudaStatus SetDevice(std::int32_t) override { return kCudaErrorInsufficientDriver; }
    std::string ErrorText(CudaStatus) override {
        return "CUDA driver version is insufficient for CUDA runtime version";
    }
    CudaStatus Malloc(void** pointer, std::uint64_t) override {
        *pointer = nullptr;
        return kCudaErrorInsufficientDriver;
    }
    CudaStatus Free(void*) override { return kCudaErrorInsufficientDriver; }
    CudaStatus CopyToDevice(void*, const void*, std::uint64_t) override {
        return kCudaErrorInsufficientDriver;
    }
    CudaStatus CopyToHost(void*, const void*, std::uint64_t) override {
        return kCudaErrorInsufficientDriver;
    }
    CudaStatus Memset(void*, std::int32_t, std::uint64_t) override {
        return kCudaErrorInsufficientDriver;
    }
    CudaStatus MemGetInfo(std::uint64_t& freeBytes, std::uint64_t& totalBytes) override {
        freeBytes = totalBytes = 0;
        return kCudaErrorInsufficientDriver;
    }
    CudaStatus DeviceSynchronize() override { return kCudaErrorInsufficientDriver; }
    CudaStatus MallocHost(void** pointer, std::uint64_t) override {
        *pointer = nullptr;
        return kCudaErrorInsufficientDriver;
    }
    CudaStatus FreeHost(void*) override { return kCudaErrorInsufficientDriver; }
    CudaStatus StreamCreate(CudaStream& stream) override {
        stream = 0;
        return kCudaErrorInsufficientDriver;
    }
    CudaStatus StreamDestroy(CudaStream) override { return kCudaErrorInsufficientDriver; }
    CudaStatus StreamQuery(CudaStream) override { return kCudaErrorInsufficientDriver; }
    CudaStatus StreamSynchronize(CudaStream) override { return kCudaErrorInsufficientDriver; }
    CudaStatus MemcpyAsync(void*, const void*, std::uint64_t, CudaStream) override {
        return kCudaErrorInsufficientDriver;
    }
    CudaStatus MemsetAsync(void*, std::int32_t, std::uint64_t, CudaStream) override {
        return kCudaErrorInsufficientDriver;
    }
    CudaStatus StreamAddCallback(CudaStream, CudaStreamCallback, void*) override {
        return kCudaErrorInsufficientDriver;
    }
    CudaStatus DeviceReset() override { return kCudaErrorInsufficientDriver; }
    CudaStatus LaunchJpegFrame(const JpegFrameLaunch&, CudaStream) override {
        return kCudaErrorInsufficientDriver;
    }
    CudaStatus LoadJpegTables() override { return kCudaErrorInsufficientDriver; }
    CudaStatus CreateTextureObject(const void*, std::uint64_t, std::uint64_t& texture) override {
        texture = 0;
        return kCudaErrorInsufficientDriver;
    }
    CudaStatus DestroyTextureObject(std::uint64_t) override { return kCudaErrorInsufficientDriver; }
    CudaStatus LaunchLut3D(const Lut3DLaunch&) override { return kCudaErrorInsufficientDriver; }
    CudaStatus LaunchKernelTest(std::int32_t, std::int32_t) override {
        return kCudaErrorInsufficientDriver;
    }
};

#endif

}  // namespace

CudaRuntime& RealRuntime() {
    static CudartRuntime runtime;
    return runtime;
}

}  // namespace cuda
