// Shared by the JPEG sequencer tests on the simulated GPU device: the device chosen, a fixture
// whose program manager lists one simulated device of every GPU type (the JPEG sequencers reach
// it through RegisterVideoSequenceClasses), and the wait for frames the queue's worker stores.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/testing/TestSupport.h"
#include "seqlib/Sequencer.h"
#include "tests/support/SimulatedGpu.h"
#include "video/GPUManager.h"
#include "video/VideoSequenceClasses.h"

namespace jpeg_gpu_test {

// Device 0 of this type, in the GPU encoding mode.
constexpr std::int32_t kGpuType = 2;
constexpr std::int32_t kGpuMode = 1;

class SimulatedDeviceTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { RegisterVideoSequenceClasses(); }
    SimulatedDeviceTest() {
        theGPUManager.UnInitialize();
        theGPUManager.EnumerateDevices();
    }
    ~SimulatedDeviceTest() override { theGPUManager.UnInitialize(); }

    jpeg_test::SimulatedGpuBackend backend_;
    testing_support::TempDir dir_;
};

// Waits until the sequencer holds `frames` frames (the queue's worker stores them).
inline bool WaitForFrames(YSequencer& sequencer, std::uint32_t frames) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (sequencer.GetFrameCount() < frames) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace jpeg_gpu_test
