// What a vendor library of the OpenCL JPEG encoder supplies: its device class on the shared
// manager (vendor text, kernel source resource, build options) and the export of its global
// manager.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "gpu/common/Export.h"
#include "gpu/opencl_jpeg/OpenCLComputDevice.h"
#include "platform/Resource.h"

namespace gpu {

// The build options of every vendor's kernels.
inline constexpr char kKernelBuildOptions[] = "-cl-unsafe-math-optimizations -cl-mad-enable";

// A production vendor class: GPU devices only, the kernels from the library's own resource.
class VendorDevice : public COpenCLComputDevice {
  public:
    VendorDevice(std::string vendorName, std::span<const platform::Resource> resources,
                 std::int32_t kernelResource)
        : vendorName_(std::move(vendorName)),
          resources_(resources),
          kernelResource_(kernelResource) {
        gpuOnly_ = true;
    }
    std::string GetVendorName() const override { return vendorName_; }
    std::span<const std::uint8_t> GetKernelSource() const override {
        return platform::LoadResourceOrExit(resources_, kernelResource_);
    }
    std::string GetBuildOptions() const override { return kKernelBuildOptions; }

  private:
    std::string vendorName_;
    std::span<const platform::Resource> resources_;
    std::int32_t kernelResource_;
};

}  // namespace gpu
