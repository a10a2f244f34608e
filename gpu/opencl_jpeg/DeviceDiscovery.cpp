/*
 * Decides from plain values whether an OpenCL platform and device can be used, and keeps the
 * devices found. The checks work on text and sizes passed in; only ReadPictureLimit reaches
 * outside, to the current user's registry, and its result feeds DeviceSuitable.
 */
#include "gpu/opencl_jpeg/DeviceDiscovery.h"

#include <algorithm>
#include <cstdio>

#include "platform/Registry.h"

namespace gpu {
namespace {

// The length of "OpenCL " with its blank.
constexpr std::size_t kVersionNumberStart = 7;
constexpr std::int32_t kNumberCeiling = 1'000'000;  // a saturated count of too many digits

// The decimal digits from `position` up to `stop` (or a non-digit); moves past them.
std::int32_t ReadNumber(std::string_view text, std::size_t& position, char stop) {
    std::int32_t value = 0;
    while (position < text.size() && text[position] != stop) {
        const char c = text[position];
        if (c < '0' || c > '9') break;
        // Clamping after each digit keeps the next step in range: at most 1,000,000 * 10 + 9,
        // which fits 32 bits however long the number is.
        value = std::min(value * 10 + (c - '0'), kNumberCeiling);
        ++position;
    }
    return value;
}

constexpr std::uint32_t kDefaultPictureSide = 2048;

// The registry can only raise a side: a missing value, another type or anything up to 2048 gives
// 2048.
std::uint32_t ReadSide(const platform::Registry& registry, std::wstring_view name) {
    const auto query = registry.QueryDword(kSettingsKey, name);
    if (query.state == platform::Registry::DwordQuery::State::Present &&
        query.value > kDefaultPictureSide) {
        return query.value;
    }
    return kDefaultPictureSide;
}

}  // namespace

OpenCLVersion ParseOpenCLVersion(std::string_view text) {
    OpenCLVersion version;
    // Text shorter than this skips the loops and gives 0.0. For "OpenCL 1.2 x" the major stops at
    // the full stop, index 8, and the minor is read from index 9.
    std::size_t position = kVersionNumberStart;
    version.major = ReadNumber(text, position, '.');
    if (position < text.size() && text[position] == '.') {
        ++position;
        version.minor = ReadNumber(text, position, ' ');
    }
    return version;
}

std::int32_t ChoosePlatform(std::span<const std::string> platformVendors, std::string_view vendor) {
    for (std::size_t i = 0; i < platformVendors.size(); ++i) {
        if (platformVendors[i].find(vendor) != std::string::npos) {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

cl_int DeviceList::Append(cl_device_id device) {
    if (count_ == kCapacity) return kCapacityError;
    devices_[count_++] = device;
    return CL_SUCCESS;
}

PictureLimit ReadPictureLimit() {
    auto registry = platform::Registry::CurrentUser();
    // The key is created before the values are read, so asking for the limit can write to the
    // registry.
    registry.CreateKey(kSettingsKey);
    return {ReadSide(registry, L"OpenCLJpegWidth"), ReadSide(registry, L"OpenCLJpegHeight")};
}

bool DeviceSuitable(std::uint64_t localMemory, std::uint64_t globalMemory, PictureLimit limit) {
    constexpr std::uint64_t kMinimumLocalMemory = 9000;
    constexpr std::uint64_t kMargin = 512;
    // The sides are widened before the sums, so large registry values don't wrap at 32 bits. For
    // 2048 x 2048 this is 3 * 2560 * 2560 = 19,660,800 bytes, and the device must have more than
    // that.
    const std::uint64_t needed =
        3 * (std::uint64_t{limit.width} + kMargin) * (std::uint64_t{limit.height} + kMargin);
    return localMemory > kMinimumLocalMemory && globalMemory > needed;
}

void WriteIndexedName(char* buffer, std::size_t capacity, std::string_view name,
                      std::int32_t index) {
    if (buffer == nullptr || capacity == 0) return;
    // Without the copy snprintf would read and write overlapping memory, which is undefined.
    const std::string copy(name);  // the name may be the buffer itself
    std::snprintf(buffer, capacity, "%s(#%d)", copy.c_str(), index);
}

}  // namespace gpu
