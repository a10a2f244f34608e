// The exclusive prefix sum of the GPU encoders (a work-efficient scan in groups of up to 256
// work-items over 512 elements, group totals scanned by the next level and added back): the
// launches a scan of n elements makes, and a host run of those launches with the kernels'
// arithmetic, the oracle for the device scan.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace gpu {

inline constexpr std::int32_t kScanGroupSize = 256;
inline constexpr std::int32_t kScanMaxWorkItems = 256;

// The kernels of the scan, by their names in the program source.
enum class ScanKernel {
    PreScan,                       // "PreScanKernel"
    PreScanStoreSum,               // "PreScanStoreSumKernel"
    PreScanStoreSumNonPowerOfTwo,  // "PreScanStoreSumNonPowerOfTwoKernel"
    PreScanNonPowerOfTwo,          // "PreScanNonPowerOfTwoKernel"
    UniformAdd,                    // "UniformAddKernel"
};
const char* ScanKernelName(ScanKernel kernel);

// One launch: `groups` groups of `workItems` work-items with `localBytes` of local memory, and
// the kernel's n, group index (the group offset of UniformAdd) and base arguments. Level 0 scans
// the caller's buffers; level k > 0 scans partial-sum buffer k - 1 in place, and the store-sum
// kernels of level k write partial-sum buffer k.
struct ScanLaunch {
    ScanKernel kernel;
    std::int32_t level;
    std::int64_t groups;
    std::int32_t workItems;
    std::int64_t localBytes;
    std::int32_t n;
    std::int32_t groupIndex;
    std::int32_t base;
};

// The launches in the order they are enqueued; n >= 1.
std::vector<ScanLaunch> PlanPrefixSum(std::int32_t n);

// Elements of partial-sum buffer `level` that a scan of n elements needs (0: none).
std::int64_t PartialSumCount(std::int32_t n, std::int32_t level);

// Runs the plan on the host: output[i] = input[0] + ... + input[i - 1] in 32-bit wrapping
// arithmetic, output[0] = 0. Both spans hold n elements; they may be the same.
void RunPrefixSumOnHost(std::span<std::int32_t> output, std::span<const std::int32_t> input);

}  // namespace gpu
