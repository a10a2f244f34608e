// The pure rules of OpenCL device discovery: the device version parse and acceptance, the
// platform choice by vendor text, the fixed-capacity device list, the largest picture a device
// must hold and the suitability test.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "gpu/opencl_jpeg/OpenCL.h"

namespace gpu {

struct OpenCLVersion {
    std::int32_t major = 0;
    std::int32_t minor = 0;
};

// "OpenCL <major>.<minor> <vendor text>": the digits from position 7 up to the first full stop,
// then the digits after it up to the next blank. A missing part reads as 0.
OpenCLVersion ParseOpenCLVersion(std::string_view text);

// OpenCL 1.2 and later.
constexpr bool VersionAccepted(OpenCLVersion version) {
    return version.major > 1 || version.minor > 1;
}

// The first platform whose vendor text holds `vendor` (exact bytes); -1 when none does.
std::int32_t ChoosePlatform(std::span<const std::string> platformVendors, std::string_view vendor);

// Up to ten devices in the order they were appended.
class DeviceList {
  public:
    static constexpr std::size_t kCapacity = 10;
    // The code and text of an append to a full list.
    static constexpr cl_int kCapacityError = -4;
    static constexpr const char* kCapacityErrorText = "Vector capacity error";

    // CL_SUCCESS, or kCapacityError with the list unchanged.
    cl_int Append(cl_device_id device);
    void Clear() { count_ = 0; }
    std::size_t Count() const { return count_; }
    bool Empty() const { return count_ == 0; }
    cl_device_id operator[](std::size_t index) const { return devices_[index]; }

  private:
    std::array<cl_device_id, kCapacity> devices_{};
    std::size_t count_ = 0;
};

// The largest picture a suitable device must hold: the registry's "OpenCLJpegWidth" and
// "OpenCLJpegHeight" where present, DWORDs and above 2048, else 2048.
struct PictureLimit {
    std::uint32_t width = 2048;
    std::uint32_t height = 2048;
};
PictureLimit ReadPictureLimit();

// More than 9000 bytes of local memory and room for three pictures with a margin of 512 on
// each side.
bool DeviceSuitable(std::uint64_t localMemory, std::uint64_t globalMemory, PictureLimit limit);

// "<name>(#<index>)" into a buffer of `capacity` bytes, cut to fit and always terminated.
void WriteIndexedName(char* buffer, std::size_t capacity, std::string_view name,
                      std::int32_t index);

// The settings key of every GPU library.
inline constexpr wchar_t kSettingsKey[] = L"Software\\Tessal";

}  // namespace gpu
