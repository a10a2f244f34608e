// The device class of TslOpenCL_NVIDIA: the NVIDIA Corporation platform, the kernels from resource
// 102.
#include "NvidiaResources.h"
#include "gpu/opencl_jpeg/VendorDevice.h"

namespace gpu {
namespace {

class CNVidiaDevice final : public VendorDevice {
  public:
    CNVidiaDevice() : VendorDevice("NVIDIA Corporation", NvidiaResources(), 102) {}
};

CNVidiaDevice globalDevice;

}  // namespace
}  // namespace gpu

TSL_EXPORT void* GetOpenCLComputDevicePtr() {
    return &gpu::globalDevice;
}
