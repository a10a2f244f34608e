/*
 * Keeps one process-wide copy of the manager's function pointers behind a mutex and forwards each
 * load or release to it, answering false while the pointer is null.
 */
#include "seqlib/GpuDevices.h"

#include <mutex>

namespace seqlib {
namespace {

struct InstalledManager {
    std::mutex lock;
    GpuDeviceManager calls;
};

InstalledManager& Installed() {
    static InstalledManager installed;
    return installed;
}

// Returns a copy, so the lock is dropped before the device call runs and a slow load holds up no
// other caller.
GpuDeviceManager Calls() {
    InstalledManager& installed = Installed();
    std::lock_guard guard(installed.lock);
    return installed.calls;
}

}  // namespace

void InstallGpuDeviceManager(const GpuDeviceManager& manager) {
    InstalledManager& installed = Installed();
    std::lock_guard guard(installed.lock);
    installed.calls = manager;
}

bool LoadGpuDevice(std::int32_t type, std::int32_t index, CGPUProcessStruct** device) {
    const GpuDeviceManager calls = Calls();
    return calls.load != nullptr && calls.load(type, index, device);
}

bool ReleaseGpuDevice(std::int32_t type, std::int32_t index, const CGPUProcessStruct* device) {
    const GpuDeviceManager calls = Calls();
    return calls.release != nullptr && calls.release(type, index, device);
}

}  // namespace seqlib
