// The device class of TslOpenCL_ATI: the Advanced Micro Devices, Inc. platform, the kernels from
// resource 104, each device named after its AMD display adapter.
#include "AtiResources.h"
#include "gpu/amd/AdapterNamedDevice.h"
#include "gpu/opencl_jpeg/VendorDevice.h"

namespace gpu {
namespace {

class CATIDevice final : public AdapterNamedDevice<VendorDevice> {
  public:
    CATIDevice() : AdapterNamedDevice("Advanced Micro Devices, Inc.", AtiResources(), 104) {}
};

CATIDevice globalDevice;

}  // namespace
}  // namespace gpu

TSL_EXPORT void* GetOpenCLComputDevicePtr() {
    return &gpu::globalDevice;
}
