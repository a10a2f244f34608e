// Installs the CPU stand-in of the CUDA runtime for one test and checks at the end that the
// test left no device memory allocated and freed nothing twice.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "gpu/cuda/SimulatedRuntime.h"

namespace cuda_test {

class ScopedStandIn {
  public:
    explicit ScopedStandIn(std::vector<cuda::CudaDeviceProperties> devices =
                               {cuda::SimulatedRuntime::Device("Stand-in GPU")})
        : runtime_(std::move(devices)) {
        previous_ = cuda::SetRuntimeForTesting(&runtime_);
    }
    ~ScopedStandIn() {
        EXPECT_EQ(runtime_.BadFrees(), 0);
        cuda::SetRuntimeForTesting(previous_);
    }
    ScopedStandIn(const ScopedStandIn&) = delete;
    ScopedStandIn& operator=(const ScopedStandIn&) = delete;

    cuda::SimulatedRuntime& Runtime() { return runtime_; }

  private:
    cuda::SimulatedRuntime runtime_;
    cuda::CudaRuntime* previous_ = nullptr;
};

}  // namespace cuda_test
