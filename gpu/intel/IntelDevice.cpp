// The device class of TslOpenCL_Intel: the Intel(R) Corporation platform, the kernels from resource
// 102.
#include "IntelResources.h"
#include "gpu/opencl_jpeg/VendorDevice.h"

namespace gpu {
namespace {

class CIntelDevice final : public VendorDevice {
  public:
    CIntelDevice() : VendorDevice("Intel(R) Corporation", IntelResources(), 102) {}
};

CIntelDevice globalDevice;

}  // namespace
}  // namespace gpu

TSL_EXPORT void* GetOpenCLComputDevicePtr() {
    return &gpu::globalDevice;
}
