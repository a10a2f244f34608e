// An OpenCL device class that names its devices after the AMD display adapters: device i takes
// the description of the i-th AMD adapter when there is one (the lists match by position).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gpu/amd/media/AmdAdapters.h"
#include "gpu/amd/media/MediaPlatform.h"
#include "gpu/opencl_jpeg/DeviceDiscovery.h"
#include "gpu/opencl_jpeg/OpenCLComputDevice.h"

namespace gpu {

template <typename Device>
class AdapterNamedDevice : public Device {
  public:
    using Device::Device;

    bool Initialize() override {
        if (!Device::Initialize()) return false;
        adapterNames.clear();
        if (auto direct3d = CurrentMediaPlatform().CreateDirect3D9Ex()) {
            for (AmdAdapter& adapter : CollectAmdAdapters(*direct3d)) {
                adapterNames.push_back(std::move(adapter.description));
            }
        }
        return true;
    }

    bool UnInitialize() override {
        adapterNames.clear();
        return Device::UnInitialize();
    }

    bool FormatDeviceName(char* name, cl_uint vendorId, std::int32_t index) override {
        if (index >= 0 && static_cast<std::size_t>(index) < adapterNames.size()) {
            WriteIndexedName(name, kDeviceNameCapacity,
                             adapterNames[static_cast<std::size_t>(index)], index);
            return true;
        }
        return Device::FormatDeviceName(name, vendorId, index);
    }

  protected:
    std::vector<std::string> adapterNames;
};

}  // namespace gpu
