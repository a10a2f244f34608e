// The process-wide list of loaded device processors, at most one per device index, each with a
// load count and a count of the units registered on it. Every operation runs under one lock.
#pragma once

#include <cstdint>

#include "gpu/cuda/DeviceProcessor.h"

namespace cuda {

// The processor of the index, started on its first load.
CudaDeviceProcessor* LoadDevice(std::int32_t deviceIndex);
// True when this unload stopped and destroyed the processor (no units, no loads left).
bool UnloadDevice(CudaDeviceProcessor* processor);
void RegisterUnit(CudaCalculateUnit& unit, CudaDeviceProcessor* processor);
void UnRegisterUnit(CudaCalculateUnit& unit);

}  // namespace cuda
