/*
 * Walks the launches of the scan plan in order and turns each into one enqueued kernel, with level
 * 0 on the caller's buffers and deeper levels on the partial sums. The kernels are fetched before
 * the first launch, so a missing one leaves the queue untouched. Launches carry no wait events, so
 * they rely on an in-order queue to see the results of earlier ones.
 */
#include "gpu/opencl_jpeg/GpuPrefixSum.h"

#include <array>
#include <cstdio>

#include "gpu/reference/PrefixScan.h"

namespace gpu {
namespace {

// The order must match the numeric values of ScanKernel, because GpuPrefixSum fills its kernel
// array in this order and indexes it with launch.kernel.
constexpr std::array<ScanKernel, 5> kScanKernels = {
    ScanKernel::PreScan, ScanKernel::PreScanStoreSum, ScanKernel::PreScanStoreSumNonPowerOfTwo,
    ScanKernel::PreScanNonPowerOfTwo, ScanKernel::UniformAdd};

bool SetArguments(cl_kernel kernel, const ScanLaunch& launch, cl_mem output, cl_mem input,
                  cl_mem sums) {
    const bool storeSum = launch.kernel == ScanKernel::PreScanStoreSum ||
                          launch.kernel == ScanKernel::PreScanStoreSumNonPowerOfTwo;
    const bool add = launch.kernel == ScanKernel::UniformAdd;
    cl_uint index = 0;
    cl_int status = clSetKernelArg(kernel, index++, sizeof output, &output);
    // The add kernel gets the sums in the slot where the scans get their input. The storing scans
    // take them as an extra third argument, which shifts the later arguments by one.
    cl_mem source = add ? sums : input;
    status |= clSetKernelArg(kernel, index++, sizeof source, &source);
    if (storeSum) status |= clSetKernelArg(kernel, index++, sizeof sums, &sums);
    // A null value with a size reserves that many bytes of local memory for the work group.
    status |= clSetKernelArg(kernel, index++, static_cast<std::size_t>(launch.localBytes), nullptr);
    const std::array<cl_int, 3> values = {launch.groupIndex, launch.base, launch.n};
    for (const cl_int value : values)
        status |= clSetKernelArg(kernel, index++, sizeof value, &value);
    return status == CL_SUCCESS;
}

}  // namespace

std::int32_t GpuPrefixSum(cl_command_queue queue, KernelCache& kernels, cl_mem output, cl_mem input,
                          const std::vector<cl_mem>& partialSums, std::int32_t n) {
    std::array<cl_kernel, kScanKernels.size()> scan{};
    for (std::size_t k = 0; k < kScanKernels.size(); ++k) {
        cl_int status = CL_SUCCESS;
        scan[k] = kernels.Get(ScanKernelName(kScanKernels[k]), status);
        if (scan[k] == nullptr) return -1;
    }
    for (const ScanLaunch& launch : PlanPrefixSum(n)) {
        const auto level = static_cast<std::size_t>(launch.level);
        // Level 0 scans the caller's buffers, deeper levels their partial sums in place.
        const bool needsSums = launch.kernel != ScanKernel::PreScan &&
                               launch.kernel != ScanKernel::PreScanNonPowerOfTwo;
        // Level L works on partialSums[L - 1] and passes partialSums[L] as its sums. With one
        // buffer, level 1 may run a plain scan but not a storing scan or an add.
        if (level > partialSums.size() || (needsSums && level >= partialSums.size())) return -1;
        cl_mem data = level == 0 ? output : partialSums[level - 1];
        cl_mem source = level == 0 ? input : data;
        cl_mem sums = needsSums ? partialSums[level] : nullptr;
        const char* name = ScanKernelName(launch.kernel);
        cl_kernel kernel = scan[static_cast<std::size_t>(launch.kernel)];
        if (!SetArguments(kernel, launch, data, source, sums)) {
            std::printf("Error: %s: Failed to set kernel arguments!\n", name);
            return -1;
        }
        const std::size_t local = static_cast<std::size_t>(launch.workItems);
        const std::size_t global = static_cast<std::size_t>(launch.groups) * local;
        if (clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, &local, 0, nullptr,
                                   nullptr) != CL_SUCCESS) {
            std::printf("Error: %s: Failed to execute kernel!\n", name);
            return -1;
        }
    }
    return 0;
}

}  // namespace gpu
