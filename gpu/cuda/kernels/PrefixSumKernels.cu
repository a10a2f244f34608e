// The scan kernels: one group of the work-efficient scan per block, the bodies shared with the
// OpenCL program (gpu/common/JpegDeviceStages.h), group memory sized at launch.
#include <cuda_runtime.h>

#include "gpu/common/JpegDeviceStages.h"
#include "gpu/cuda/kernels/PrefixSumKernels.h"
#include "gpu/reference/PrefixScan.h"

namespace cuda {

#define TSL_SCAN_GROUP(partial_sums, bounded)                                            \
    extern __shared__ jpeg_device::uint shared_data[];                                   \
    jpeg_device::ScanGroup(threadIdx.x, blockDim.x, blockIdx.x, output_data, input_data, \
                           partial_sums, shared_data, group_index, base_index, n, bounded)

__global__ void PreScanKernel(std::int32_t* output_data, const std::int32_t* input_data,
                              std::int32_t group_index, std::int32_t base_index, std::int32_t n) {
    TSL_SCAN_GROUP(nullptr, 0);
}

__global__ void PreScanStoreSumKernel(std::int32_t* output_data, const std::int32_t* input_data,
                                      std::int32_t* partial_sums, std::int32_t group_index,
                                      std::int32_t base_index, std::int32_t n) {
    TSL_SCAN_GROUP(partial_sums, 0);
}

__global__ void PreScanStoreSumNonPowerOfTwoKernel(std::int32_t* output_data,
                                                   const std::int32_t* input_data,
                                                   std::int32_t* partial_sums,
                                                   std::int32_t group_index,
                                                   std::int32_t base_index, std::int32_t n) {
    TSL_SCAN_GROUP(partial_sums, 1);
}

__global__ void PreScanNonPowerOfTwoKernel(std::int32_t* output_data,
                                           const std::int32_t* input_data, std::int32_t group_index,
                                           std::int32_t base_index, std::int32_t n) {
    TSL_SCAN_GROUP(nullptr, 1);
}

__global__ void UniformAddKernel(std::int32_t* output_data, const std::int32_t* input_data,
                                 std::int32_t group_offset, std::int32_t base_index,
                                 std::int32_t n) {
    __shared__ std::int32_t shared_data[1];
    jpeg_device::UniformAdd(threadIdx.x, blockDim.x, blockIdx.x, output_data, input_data,
                            shared_data, group_offset, base_index, n);
}

#undef TSL_SCAN_GROUP

CudaStatus LaunchPrefixSum(CudaStream stream, std::int32_t* output, const std::int32_t* input,
                           const std::vector<void*>& partialSums, std::int32_t n) {
    const auto queue = reinterpret_cast<cudaStream_t>(stream);
    for (const gpu::ScanLaunch& launch : gpu::PlanPrefixSum(n)) {
        const auto level = static_cast<std::size_t>(launch.level);
        // Level 0 scans the caller's buffers, deeper levels their partial sums in place.
        const bool needsSums = launch.kernel != gpu::ScanKernel::PreScan &&
                               launch.kernel != gpu::ScanKernel::PreScanNonPowerOfTwo;
        if (level > partialSums.size() || (needsSums && level >= partialSums.size())) {
            return cudaErrorInvalidValue;
        }
        std::int32_t* data =
            level == 0 ? output : static_cast<std::int32_t*>(partialSums[level - 1]);
        const std::int32_t* source = level == 0 ? input : data;
        auto* sums = needsSums ? static_cast<std::int32_t*>(partialSums[level]) : nullptr;
        const dim3 grid(static_cast<unsigned>(launch.groups));
        const dim3 block(static_cast<unsigned>(launch.workItems));
        const auto shared = static_cast<std::size_t>(launch.localBytes);
        switch (launch.kernel) {
            case gpu::ScanKernel::PreScan:
                PreScanKernel<<<grid, block, shared, queue>>>(data, source, launch.groupIndex,
                                                              launch.base, launch.n);
                break;
            case gpu::ScanKernel::PreScanStoreSum:
                PreScanStoreSumKernel<<<grid, block, shared, queue>>>(
                    data, source, sums, launch.groupIndex, launch.base, launch.n);
                break;
            case gpu::ScanKernel::PreScanStoreSumNonPowerOfTwo:
                PreScanStoreSumNonPowerOfTwoKernel<<<grid, block, shared, queue>>>(
                    data, source, sums, launch.groupIndex, launch.base, launch.n);
                break;
            case gpu::ScanKernel::PreScanNonPowerOfTwo:
                PreScanNonPowerOfTwoKernel<<<grid, block, shared, queue>>>(
                    data, source, launch.groupIndex, launch.base, launch.n);
                break;
            case gpu::ScanKernel::UniformAdd:
                UniformAddKernel<<<grid, block, 0, queue>>>(data, sums, launch.groupIndex,
                                                            launch.base, launch.n);
                break;
        }
        if (const cudaError_t status = cudaGetLastError(); status != cudaSuccess) return status;
    }
    return cudaSuccess;
}

}  // namespace cuda
