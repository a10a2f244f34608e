/*
 * Picks one OpenCL platform, builds a context and a list of accepted devices for GPUs and, unless
 * restricted to GPUs, for CPUs, and then hands out one unit per device index. Initialize must come
 * first, because the index methods look into the list in use. Encoders attach to and leave a
 * loaded unit under lock_, and UnloadUnit refuses a unit whose encoder count is not zero. Units
 * stay owned by this class; callers get plain pointers.
 */
#include "gpu/opencl_jpeg/OpenCLComputDevice.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "gpu/opencl_jpeg/OpenCLDeviceUnit.h"
#include "gpu/opencl_jpeg/OpenCLErrorName.h"
#include "platform/DebugOutput.h"

namespace gpu {
namespace {

constexpr cl_uint kPlatformCapacity = 10;
constexpr std::size_t kInfoTextCapacity = 1024;

std::string PlatformVendor(cl_platform_id platform) {
    // The array starts zeroed and its last byte is held back, so the text is terminated. A vendor
    // string that does not fit makes the query fail and gives an empty string.
    std::array<char, kInfoTextCapacity> text{};
    if (clGetPlatformInfo(platform, CL_PLATFORM_VENDOR, text.size() - 1, text.data(), nullptr) !=
        CL_SUCCESS) {
        return {};
    }
    return text.data();
}

std::string DeviceText(cl_device_id device, cl_device_info what) {
    std::array<char, kInfoTextCapacity> text{};
    if (clGetDeviceInfo(device, what, text.size() - 1, text.data(), nullptr) != CL_SUCCESS) {
        return {};
    }
    return text.data();
}

template <typename Value>
Value DeviceValue(cl_device_id device, cl_device_info what) {
    // A failed query gives zero, which callers then see as no memory or no compute units.
    Value value{};
    if (clGetDeviceInfo(device, what, sizeof value, &value, nullptr) != CL_SUCCESS) return {};
    return value;
}

}  // namespace

COpenCLComputDevice::COpenCLComputDevice() = default;

COpenCLComputDevice::~COpenCLComputDevice() {
    units_.clear();  // each unit stops its worker first
    // The contexts go last because the units were created on one of them.
    ReleaseContexts();
}

bool COpenCLComputDevice::Initialize() {
    if (initialised_) return true;
    initialised_ = true;
    std::array<cl_platform_id, kPlatformCapacity> platforms{};
    cl_uint platformCount = 0;
    if (clGetPlatformIDs(kPlatformCapacity, platforms.data(), &platformCount) != CL_SUCCESS ||
        platformCount == 0) {
        return false;
    }
    // The API reports how many platforms exist, not how many it stored: with 12 installed, the
    // loop would run past the 10 entries of the array.
    platformCount = std::min(platformCount, kPlatformCapacity);
    const std::string vendor = GetVendorName();
    std::vector<std::string> vendors;
    for (cl_uint i = 0; i < platformCount; ++i) {
        vendors.push_back(PlatformVendor(platforms[i]));
        const std::string line = "OpenCL: installed platform " + vendors.back() + "\r\n";
        platform::DebugOutput(std::string_view(line));
    }
    // The result is used as an index into platforms, so vendors must keep the same order,
    // including an empty text for a failed query.
    const std::int32_t chosen = ChoosePlatform(vendors, vendor);
    if (chosen < 0) return false;
    platformIndex_ = static_cast<std::uint32_t>(chosen);
    platform_ = platforms[static_cast<std::size_t>(chosen)];
    hasGpuDevices_ = false;
    hasCpuDevices_ = false;
    hasGpuDevices_ = CollectDevices(CL_DEVICE_TYPE_GPU, gpuContext_, gpuDevices_);
    if (!gpuOnly_) hasCpuDevices_ = CollectDevices(CL_DEVICE_TYPE_CPU, cpuContext_, cpuDevices_);
    return hasGpuDevices_ || hasCpuDevices_;
}

bool COpenCLComputDevice::CollectDevices(cl_device_type type, cl_context& context,
                                         DeviceList& devices) {
    const cl_context_properties properties[] = {
        CL_CONTEXT_PLATFORM, reinterpret_cast<cl_context_properties>(platform_), 0};
    cl_int status = CL_SUCCESS;
    // A platform without devices of this type fails here, which is an ordinary result: it is
    // reported, and the other type can still succeed.
    context = clCreateContextFromType(properties, type, nullptr, nullptr, &status);
    if (status != CL_SUCCESS) {
        context = nullptr;
        ReportOpenCLFailure("clCreateContextFromType", status);
        return false;
    }
    cl_uint count = 0;
    if (clGetContextInfo(context, CL_CONTEXT_NUM_DEVICES, sizeof count, &count, nullptr) !=
            CL_SUCCESS ||
        count == 0) {
        // The context is kept on this and the later failures; ReleaseContexts frees it.
        return false;
    }
    std::vector<cl_device_id> found(count);
    if (clGetContextInfo(context, CL_CONTEXT_DEVICES, count * sizeof(cl_device_id), found.data(),
                         nullptr) != CL_SUCCESS) {
        return false;
    }
    for (cl_uint j = 0; j < count; ++j) {
        const OpenCLVersion version = ParseOpenCLVersion(DeviceText(found[j], CL_DEVICE_VERSION));
        const bool accepted = VersionAccepted(version);
        char line[128];
        std::snprintf(line, sizeof line, "****OpenCL:device %u,version %d.%d [%s]***", j,
                      version.major, version.minor, accepted ? "Support" : "Unsupport");
        platform::DebugOutput(std::string_view(line));
        // Skipped devices take no place in the list, so a device index counts accepted devices and
        // can differ from j. If device 0 is skipped, device 1 gets index 0.
        if (!accepted) continue;
        if (devices.Append(found[j]) != CL_SUCCESS) {
            ReportOpenCLFailure(DeviceList::kCapacityErrorText, DeviceList::kCapacityError);
            return false;
        }
    }
    return !devices.Empty();
}

void COpenCLComputDevice::ReleaseContexts() {
    for (cl_context* context : {&gpuContext_, &cpuContext_}) {
        if (*context != nullptr) clReleaseContext(*context);
        *context = nullptr;
    }
}

bool COpenCLComputDevice::UnInitialize() {
    ReleaseContexts();
    gpuDevices_.Clear();
    cpuDevices_.Clear();
    platformIndex_ = 0;
    platform_ = nullptr;
    hasGpuDevices_ = false;
    hasCpuDevices_ = false;
    // With the flag cleared, the next Initialize enumerates the platforms afresh.
    initialised_ = false;
    return true;
}

// name is both source and destination, and must have room for kDeviceNameCapacity characters.
bool COpenCLComputDevice::FormatDeviceName(char* name, cl_uint /*vendorId*/, std::int32_t index) {
    WriteIndexedName(name, kDeviceNameCapacity, name, index);
    return true;
}

std::int32_t COpenCLComputDevice::DeviceCount() const {
    return static_cast<std::int32_t>(ListInUse().Count());
}

cl_device_id COpenCLComputDevice::DeviceAt(std::int32_t index) const {
    const DeviceList& list = ListInUse();
    if (index < 0 || static_cast<std::size_t>(index) >= list.Count()) return nullptr;
    return list[static_cast<std::size_t>(index)];
}

// The result tells whether the device is suitable, not whether the queries worked. For a valid
// index the outputs are filled even when it is false; for an invalid one they stay untouched. Null
// outputs are skipped.
bool COpenCLComputDevice::DeviceInfo(std::int32_t index, char* name, std::int32_t* major,
                                     std::int32_t* minor) {
    const cl_device_id device = DeviceAt(index);
    if (device == nullptr) return false;
    const std::string deviceName = DeviceText(device, CL_DEVICE_NAME);
    std::array<char, kDeviceNameCapacity> decorated{};
    std::snprintf(decorated.data(), decorated.size(), "%s", deviceName.c_str());
    FormatDeviceName(decorated.data(), DeviceValue<cl_uint>(device, CL_DEVICE_VENDOR_ID), index);
    // Copies the whole array, so the caller's buffer must hold kDeviceNameCapacity bytes whatever
    // the length of the name.
    if (name != nullptr) std::memcpy(name, decorated.data(), decorated.size());
    const OpenCLVersion version = ParseOpenCLVersion(DeviceText(device, CL_DEVICE_VERSION));
    if (major != nullptr) *major = version.major;
    if (minor != nullptr) *minor = version.minor;
    const auto localMemory = DeviceValue<cl_ulong>(device, CL_DEVICE_LOCAL_MEM_SIZE);
    const auto computeUnits = DeviceValue<cl_uint>(device, CL_DEVICE_MAX_COMPUTE_UNITS);
    const auto globalMemory = DeviceValue<cl_ulong>(device, CL_DEVICE_GLOBAL_MEM_SIZE);
    const PictureLimit limit = ReadPictureLimit();
    char line[kDeviceNameCapacity + 128];
    std::snprintf(line, sizeof line,
                  "OpenCl device %s: LOCAL_MEM_SIZE %llu ,MAX_COMPUTE_UNITS %d ,GLOBAL_MEM_SIZE "
                  "%llu",
                  decorated.data(), static_cast<unsigned long long>(localMemory),
                  static_cast<int>(computeUnits), static_cast<unsigned long long>(globalMemory));
    platform::DebugOutput(std::string_view(line));
    return DeviceSuitable(localMemory, globalMemory, limit);
}

std::int32_t COpenCLComputDevice::ComputeUnits(std::int32_t index) const {
    const cl_device_id device = DeviceAt(index);
    if (device == nullptr) return 0;
    return static_cast<std::int32_t>(DeviceValue<cl_uint>(device, CL_DEVICE_MAX_COMPUTE_UNITS));
}

COpenCLDeviceUnit* COpenCLComputDevice::LoadUnit(std::int32_t index) {
    const cl_device_id device = DeviceAt(index);
    if (device == nullptr) return nullptr;
    std::lock_guard hold(lock_);
    // A second request for the same index returns the existing unit. Loading does not raise
    // encoderCount; AttachEncoder does.
    for (const auto& unit : units_) {
        if (unit->DeviceIndex() == index) return unit.get();
    }
    auto unit =
        std::make_unique<COpenCLDeviceUnit>(*this, ContextInUse(), device, index, UsesCpuList());
    unit->Start();
    // Units are held by pointer, so the address returned stays valid when the vector grows.
    units_.push_back(std::move(unit));
    return units_.back().get();
}

bool COpenCLComputDevice::UnloadUnit(COpenCLDeviceUnit* unit) {
    std::lock_guard hold(lock_);
    const auto found = std::find_if(units_.begin(), units_.end(),
                                    [unit](const auto& held) { return held.get() == unit; });
    // unit is dereferenced only after it was found in the list, so an unknown or null pointer is
    // refused without being read.
    if (found == units_.end() || unit->encoderCount != 0) return false;
    // lock_ stays held from the check to the erase, so no encoder can attach to a unit that is
    // going away.
    unit->Stop();
    units_.erase(found);
    return true;
}

bool COpenCLComputDevice::AttachEncoder(COpenCLDeviceUnit* unit) {
    std::lock_guard hold(lock_);
    const bool loaded = std::any_of(units_.begin(), units_.end(),
                                    [unit](const auto& held) { return held.get() == unit; });
    if (loaded) ++unit->encoderCount;
    return loaded;
}

// An unknown unit is ignored and the count stops at zero, so an extra call cannot turn it
// negative.
void COpenCLComputDevice::ReleaseEncoder(COpenCLDeviceUnit* unit) {
    std::lock_guard hold(lock_);
    for (const auto& held : units_) {
        if (held.get() == unit && unit->encoderCount > 0) --unit->encoderCount;
    }
}

}  // namespace gpu
