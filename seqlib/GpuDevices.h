// The program's GPU device manager as the sequence library reaches it. The manager lives above
// the library (video/), so the program installs its load and release calls here at start-up
// (RegisterVideoSequenceClasses does); without them no device loads and JPEG frames are encoded
// on the processor.
#pragma once

#include <cstdint>

#include "pixmorph/GPUProcessManager.h"

namespace seqlib {

struct GpuDeviceManager {
    // Loads device `index` of GPU `type` (2 to 5); `device` receives the loaded device.
    bool (*load)(std::int32_t type, std::int32_t index, CGPUProcessStruct** device) = nullptr;
    // Gives back a device that `load` handed out.
    bool (*release)(std::int32_t type, std::int32_t index,
                    const CGPUProcessStruct* device) = nullptr;
};

// Installs the manager's calls; an empty one leaves no device to load.
void InstallGpuDeviceManager(const GpuDeviceManager& manager);

// Through the installed manager; false without one.
bool LoadGpuDevice(std::int32_t type, std::int32_t index, CGPUProcessStruct** device);
bool ReleaseGpuDevice(std::int32_t type, std::int32_t index, const CGPUProcessStruct* device);

}  // namespace seqlib
