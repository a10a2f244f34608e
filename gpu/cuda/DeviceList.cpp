/*
 * Answers queries about the CUDA devices from one list, filled by the first query and reused by
 * later ones. Each query hands a small function to WithDevices, which takes the lock, enumerates
 * if that has not been done, and runs the function on the list. The runtime behind it can be
 * swapped, and a swap empties the list so that the next query enumerates through the new runtime.
 */
#include "gpu/cuda/DeviceList.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "gpu/cuda/CudaRuntime.h"
#include "platform/DebugOutput.h"

namespace cuda {
namespace {

struct ListedDevice {
    CudaDeviceProperties properties;
    bool initialised = false;
};

struct DeviceListState {
    std::mutex lock;
    bool enumerated = false;
    std::vector<ListedDevice> devices;
};

DeviceListState& State() {
    static DeviceListState state;
    return state;
}

// Null stands for the real runtime. It is atomic because Runtime() reads it without taking the
// list's lock.
std::atomic<CudaRuntime*> runtimeOverride{nullptr};

// Runs `body` on the enumerated list under its lock.
template <typename Body>
auto WithDevices(Body&& body) {
    DeviceListState& state = State();
    // The lock is held while `body` runs and is not recursive, so a body must not call another
    // function that goes through WithDevices.
    std::lock_guard guard(state.lock);
    if (!state.enumerated) {
        // Set before the runtime is asked, so a failed enumeration also counts as done: the list
        // then stays empty until ResetDeviceList.
        state.enumerated = true;
        CudaRuntime& runtime = Runtime();
        std::int32_t count = 0;
        const CudaStatus status = runtime.GetDeviceCount(count);
        char line[96];
        std::snprintf(line, sizeof line, "*****cudaGetDeviceCount :: Error %d count %d***********",
                      status, count);
        platform::DebugOutput(std::string_view(line));
        if (status != kCudaSuccess) count = 0;
        for (std::int32_t ordinal = 0; ordinal < count; ++ordinal) {
            ListedDevice device;
            if (runtime.GetDeviceProperties(ordinal, device.properties) == kCudaSuccess) {
                state.devices.push_back(std::move(device));
            }
        }
    }
    return body(state.devices);
}

bool InList(const std::vector<ListedDevice>& devices, std::int32_t index) {
    return index >= 0 && static_cast<std::size_t>(index) < devices.size();
}

}  // namespace

CudaRuntime& Runtime() {
    CudaRuntime* runtime = runtimeOverride.load();
    return runtime ? *runtime : RealRuntime();
}

CudaRuntime* SetRuntimeForTesting(CudaRuntime* runtime) {
    // The swap comes before the reset. The other way round, a query between the two steps could
    // fill the list from the old runtime again.
    CudaRuntime* previous = runtimeOverride.exchange(runtime);
    ResetDeviceList();
    return previous;
}

void ResetDeviceList() {
    DeviceListState& state = State();
    std::lock_guard guard(state.lock);
    state.enumerated = false;
    state.devices.clear();
}

std::int32_t DeviceCount() {
    return WithDevices([](auto& devices) { return static_cast<std::int32_t>(devices.size()); });
}

bool DeviceInfo(std::int32_t index, char* name, std::size_t nameBytes, std::int32_t& major,
                std::int32_t& minor) {
    return WithDevices([&](auto& devices) {
        if (!InList(devices, index) || name == nullptr || nameBytes == 0) return false;
        const CudaDeviceProperties& properties = devices[index].properties;
        // A name of "X" at index 1 gives "X(#1)"; text too long for the buffer is cut. The
        // debugger line below uses the full name, without the index.
        std::snprintf(name, nameBytes, "%s(#%d)", properties.name.c_str(), index);
        major = properties.major;
        minor = properties.minor;
        const std::string line = "Nvidia card : " + properties.name +
                                 ". Version : " + std::to_string(major) + ", " +
                                 std::to_string(minor);
        platform::DebugOutput(std::string_view(line));
        return true;
    });
}

bool InitialiseDevice(std::int32_t index) {
    return WithDevices([&](auto& devices) {
        if (!InList(devices, index)) return false;
        ListedDevice& device = devices[index];
        if (device.initialised) return true;
        if (device.properties.major < 1 || device.properties.major >= 999) return false;
        if (Runtime().SetDevice(index) != kCudaSuccess) return false;
        // Set only after a successful selection, so a failed one is tried again on the next call.
        device.initialised = true;
        return true;
    });
}

bool DeviceCapable(std::int32_t index) {
    return WithDevices([&](auto& devices) {
        // Stricter than InitialiseDevice: a device of major 1 is accepted there and refused here.
        return InList(devices, index) && devices[index].properties.major > 1;
    });
}

bool MultiProcessorCount(std::int32_t index, std::int32_t& count) {
    return WithDevices([&](auto& devices) {
        if (!InList(devices, index)) return false;
        count = devices[index].properties.multiProcessorCount;
        return true;
    });
}

bool ValidDeviceIndex(std::int32_t index) {
    return WithDevices([&](auto& devices) { return InList(devices, index); });
}

}  // namespace cuda
