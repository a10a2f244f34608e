/*
 * Splits an exclusive prefix sum into an ordered list of group launches and can carry that list
 * out on the host. Planning is recursive: a level scans its groups and stores one total per group,
 * the next level scans those totals, and the adds that follow put each scanned total back into its
 * group. A level that fits one group ends the recursion and stores no total. The list has to run
 * in order, because a level's adds read totals that the deeper launches in between have turned
 * into offsets.
 */
#include "gpu/reference/PrefixScan.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace gpu {
namespace {

// Work-items of a lone group over t elements: half of them when t is a power of two, else the
// largest power of two not above t; at least one (a single element would otherwise get none).
std::int32_t LoneGroupWorkItems(std::int32_t t) {
    // Callers pass 1 to 512, and twice the result then covers t: 8 gives 4, 5 also gives 4 with
    // three places spare, and 1 gives 0, which the clamp lifts to 1. The result is a power of two,
    // as the halving loops of ScanGroup require.
    const auto count = static_cast<std::uint32_t>(t);
    const std::uint32_t items = std::has_single_bit(count) ? count / 2 : std::bit_floor(count);
    return static_cast<std::int32_t>(std::clamp<std::uint32_t>(items, 1, kScanMaxWorkItems));
}

// Two 4-byte elements a work-item and one more for every sixteen: 256 work-items give 512 + 32 =
// 544 elements, 2176 bytes.
std::int64_t LocalBytes(std::int32_t workItems) {
    const std::int64_t elements = 2 * std::int64_t{workItems};
    return (elements + (elements >> 4)) * 4;
}

// Appends the launches for n elements, with the deeper levels nested between this level's scans
// and its adds. For n = 1000 at level 0: a full group of 512, a remainder group of 488 with index
// 1 and base 512, a lone group over the 2 totals at level 1, then two adds.
void PlanLevel(std::vector<ScanLaunch>& plan, std::int32_t n, std::int32_t level) {
    const std::int64_t span = 2 * std::int64_t{kScanGroupSize};
    const std::int64_t groups = std::max<std::int64_t>(1, (n + span - 1) / span);
    if (groups == 1) {
        // One group: the power-of-two kernel when it covers n exactly.
        const std::int32_t items = LoneGroupWorkItems(n);
        const ScanKernel kernel =
            2 * items == n ? ScanKernel::PreScan : ScanKernel::PreScanNonPowerOfTwo;
        plan.push_back({kernel, level, 1, items, LocalBytes(items), n, 0, 0});
        return;
    }
    const std::int32_t items = kScanGroupSize;
    const std::int64_t elements = 2 * std::int64_t{items};
    const auto last = static_cast<std::int32_t>(n - (groups - 1) * elements);
    const bool remainder = last != elements;
    const std::int32_t lastItems = remainder ? LoneGroupWorkItems(last) : items;
    const std::int64_t fullGroups = std::max<std::int64_t>(1, groups - (remainder ? 1 : 0));
    const auto lastGroup = static_cast<std::int32_t>(groups - 1);
    plan.push_back({ScanKernel::PreScanStoreSum, level, fullGroups, items, LocalBytes(items),
                    static_cast<std::int32_t>(elements), 0, 0});
    if (remainder) {
        plan.push_back({ScanKernel::PreScanStoreSumNonPowerOfTwo, level, 1, lastItems,
                        LocalBytes(lastItems), last, lastGroup, n - last});
    }
    // This has to sit between the scans above, which store the totals, and the adds below, which
    // read them as offsets. It ends once at most 512 elements are left.
    PlanLevel(plan, static_cast<std::int32_t>(groups), level + 1);
    plan.push_back({ScanKernel::UniformAdd, level, fullGroups, items, 4,
                    static_cast<std::int32_t>(lastGroup * elements), 0, 0});
    if (remainder) {
        plan.push_back({ScanKernel::UniformAdd, level, 1, lastItems, 4, last, lastGroup, n - last});
    }
}

bool IsStoreSum(ScanKernel kernel) {
    return kernel == ScanKernel::PreScanStoreSum ||
           kernel == ScanKernel::PreScanStoreSumNonPowerOfTwo;
}

bool IsNonPowerOfTwo(ScanKernel kernel) {
    return kernel == ScanKernel::PreScanNonPowerOfTwo ||
           kernel == ScanKernel::PreScanStoreSumNonPowerOfTwo;
}

// One scan group as the kernels run it: load (zero beyond n in the non-power-of-two kernels),
// up-sweep, total out, down-sweep, store.
void ScanGroup(const ScanLaunch& launch, std::int64_t group, std::vector<std::uint32_t>& data,
               std::vector<std::uint32_t>* partialSums) {
    const std::int64_t m = launch.workItems;
    // A base of 0 means that the group number gives the position. The remainder group needs an
    // explicit base because its own launch numbers it group 0, and that base is never 0 since at
    // least one full group comes before it.
    const std::int64_t first = launch.base != 0 ? launch.base : 2 * m * group;
    const bool bounded = IsNonPowerOfTwo(launch.kernel);
    const auto inRange = [&](std::int64_t local) { return !bounded || local < launch.n; };
    std::vector<std::uint32_t> shared(static_cast<std::size_t>(2 * m), 0);
    for (std::int64_t local = 0; local < 2 * m; ++local) {
        if (inRange(local)) shared[local] = data[first + local];
    }
    // With m = 2 and 3, 1, 4, 2 loaded, the up-sweep leaves 3, 4, 4, 10, the last place being the
    // total. That place is cleared, and the down-sweep gives 3, 0, 4, 4 and then 0, 3, 4, 8.
    std::int64_t stride = 1;
    for (std::int64_t active = m; active > 0; active >>= 1, stride <<= 1) {
        for (std::int64_t l = 0; l < active; ++l) {
            const std::int64_t a = 2 * stride * l + stride - 1;
            shared[a + stride] += shared[a];
        }
    }
    if (partialSums != nullptr) {
        const std::int64_t slot = launch.groupIndex != 0 ? launch.groupIndex : group;
        (*partialSums)[slot] = shared[2 * m - 1];
    }
    shared[2 * m - 1] = 0;
    for (std::int64_t active = 1; active <= m; active <<= 1) {
        stride >>= 1;
        for (std::int64_t l = 0; l < active; ++l) {
            const std::int64_t a = 2 * stride * l + stride - 1;
            const std::uint32_t held = shared[a];
            shared[a] = shared[a + stride];
            shared[a + stride] += held;
        }
    }
    for (std::int64_t local = 0; local < 2 * m; ++local) {
        if (inRange(local)) data[first + local] = shared[local];
    }
}

void UniformAdd(const ScanLaunch& launch, std::int64_t group, std::vector<std::uint32_t>& data,
                const std::vector<std::uint32_t>& partialSums) {
    const std::int64_t m = launch.workItems;
    const std::uint32_t add = partialSums[launch.groupIndex + group];
    const std::int64_t first = launch.base + 2 * m * group;
    for (std::int64_t l = 0; l < m; ++l) {
        data[first + l] += add;
        // Only the upper half can run past the end, as n is above m or both are 1. With m = 256
        // and n = 488, work-items from 232 on add to one element.
        if (l + m < launch.n) data[first + l + m] += add;
    }
}

}  // namespace

const char* ScanKernelName(ScanKernel kernel) {
    switch (kernel) {
        case ScanKernel::PreScan:
            return "PreScanKernel";
        case ScanKernel::PreScanStoreSum:
            return "PreScanStoreSumKernel";
        case ScanKernel::PreScanStoreSumNonPowerOfTwo:
            return "PreScanStoreSumNonPowerOfTwoKernel";
        case ScanKernel::PreScanNonPowerOfTwo:
            return "PreScanNonPowerOfTwoKernel";
        case ScanKernel::UniformAdd:
            return "UniformAddKernel";
    }
    return "";
}

std::vector<ScanLaunch> PlanPrefixSum(std::int32_t n) {
    std::vector<ScanLaunch> plan;
    if (n >= 1) PlanLevel(plan, n, 0);
    return plan;
}

std::int64_t PartialSumCount(std::int32_t n, std::int32_t level) {
    const std::int64_t span = 2 * std::int64_t{kScanGroupSize};
    std::int64_t count = n;
    for (std::int32_t k = 0; k <= level; ++k)
        count = (count + span - 1) / span;
    // A count of 1 is a lone group, which stores no total: n = 1000 needs 2 elements at level 0
    // and none at level 1.
    return count > 1 ? count : 0;
}

void RunPrefixSumOnHost(std::span<std::int32_t> output, std::span<const std::int32_t> input) {
    const auto n = static_cast<std::int32_t>(input.size());
    if (n == 0) return;
    // Level 0 works in the output buffer; deeper levels in their partial-sum buffers. The
    // kernels read the input while they write the output, which the copy models.
    std::vector<std::vector<std::uint32_t>> levels(1);
    levels[0].assign(input.begin(), input.end());
    for (const ScanLaunch& launch : PlanPrefixSum(n)) {
        // The growth comes before the references below are taken, since a resize can move the
        // inner vectors and leave them dangling.
        if (levels.size() <= static_cast<std::size_t>(launch.level) + 1) {
            levels.resize(launch.level + 2);
        }
        std::vector<std::uint32_t>& data = levels[launch.level];
        std::vector<std::uint32_t>& sums = levels[launch.level + 1];
        // The first store-sum launch of a level makes the buffer; the remainder launch then adds
        // its slot without clearing the others.
        if (IsStoreSum(launch.kernel) && sums.empty()) {
            sums.assign(static_cast<std::size_t>(PartialSumCount(n, launch.level)), 0);
        }
        for (std::int64_t group = 0; group < launch.groups; ++group) {
            if (launch.kernel == ScanKernel::UniformAdd) {
                UniformAdd(launch, group, data, sums);
            } else {
                ScanGroup(launch, group, data, IsStoreSum(launch.kernel) ? &sums : nullptr);
            }
        }
    }
    std::transform(levels[0].begin(), levels[0].end(), output.begin(),
                   [](std::uint32_t value) { return static_cast<std::int32_t>(value); });
}

}  // namespace gpu
