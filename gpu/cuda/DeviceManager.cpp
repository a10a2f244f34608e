/*
 * Shares one running processor per device index between callers by counting loads. LoadDevice
 * finds or starts the processor, and the UnloadDevice call that leaves no loads and no registered
 * units stops and destroys it. UnRegisterUnit lowers the unit count but destroys nothing, so units
 * have to be unregistered before the last unload.
 */
#include "gpu/cuda/DeviceManager.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/DebugOutput.h"

namespace cuda {
namespace {

struct Manager {
    std::mutex lock;
    std::vector<std::unique_ptr<CudaDeviceProcessor>> processors;

    auto Find(const CudaDeviceProcessor* processor) {
        return std::find_if(processors.begin(), processors.end(),
                            [&](const auto& owned) { return owned.get() == processor; });
    }
};

Manager& TheManager() {
    static Manager manager;
    return manager;
}

}  // namespace

CudaDeviceProcessor* LoadDevice(std::int32_t deviceIndex) {
    Manager& manager = TheManager();
    std::lock_guard guard(manager.lock);
    CudaDeviceProcessor* processor = nullptr;
    for (const auto& owned : manager.processors) {
        if (owned->DeviceIndex() == deviceIndex) processor = owned.get();
    }
    if (processor == nullptr) {
        auto started = std::make_unique<CudaDeviceProcessor>();
        // Start returns once the device is initialised, and the manager's lock is held throughout.
        // Other callers wait that long, but two threads can't start two processors for one index.
        started->Start(deviceIndex);
        processor = started.get();
        manager.processors.push_back(std::move(started));
    }
    ++processor->loadCount;
    return processor;
}

bool UnloadDevice(CudaDeviceProcessor* processor) {
    Manager& manager = TheManager();
    std::lock_guard guard(manager.lock);
    // The pointer is only compared until it is found in the list, so null or an already destroyed
    // processor returns false without being read.
    const auto found = manager.Find(processor);
    if (found == manager.processors.end()) return false;
    // The load is given back even when the call goes on to return false.
    --processor->loadCount;
    if (processor->registeredUnits != 0 || processor->loadCount > 0) return false;
    // Stop joins both threads before the erase destroys the object they run on.
    processor->Stop();
    manager.processors.erase(found);
    platform::DebugOutput(std::string_view("****CCudaDeviceManager:: Success unload device ***"));
    return true;
}

void RegisterUnit(CudaCalculateUnit& unit, CudaDeviceProcessor* processor) {
    Manager& manager = TheManager();
    std::lock_guard guard(manager.lock);
    // The processor is not looked up here, so it must be one that is still loaded.
    unit.processor = processor;
    ++processor->registeredUnits;
}

void UnRegisterUnit(CudaCalculateUnit& unit) {
    Manager& manager = TheManager();
    std::lock_guard guard(manager.lock);
    if (manager.Find(unit.processor) == manager.processors.end()) return;
    if (--unit.processor->registeredUnits < 0) {
        platform::DebugOutput(std::string_view("****CCudaDeviceManager:: UnRegister failed***"));
    }
    unit.processor = nullptr;
}

}  // namespace cuda
