// A vendor class for the tests: it accepts the CPU OpenCL platform of the test machine, so the
// whole encoder runs on it. Its kernels are the library's, or a source that does not compile.
#pragma once

#include <cstdint>
#include <string>

#include "TestKernels.h"
#include "gpu/opencl_jpeg/VendorDevice.h"

namespace gpu {

inline constexpr std::int32_t kLibraryKernels = 102;
inline constexpr std::int32_t kBrokenKernels = 103;
inline constexpr std::int32_t kKernelsWithoutMonoPack = 104;
inline constexpr std::int32_t kMissingKernels = 999;

class CPoclDevice final : public COpenCLComputDevice {
  public:
    explicit CPoclDevice(std::int32_t kernels = kLibraryKernels) : kernels_(kernels) {
        gpuOnly_ = false;  // the test platform has CPU devices only
    }
    std::string GetVendorName() const override { return "The pocl project"; }
    std::span<const std::uint8_t> GetKernelSource() const override {
        return platform::LoadResourceOrExit(TestKernels(), kernels_);
    }
    std::string GetBuildOptions() const override { return kKernelBuildOptions; }

  private:
    std::int32_t kernels_;
};

}  // namespace gpu
