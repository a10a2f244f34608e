// A GPU device backend for tests and benchmarks: while it lives, the imaging library's device
// manager hands out one loadable device of every GPU type, so that encoders get the simulated
// GPU device. Made with `videoEncoders`, every device also reports H.264 and HEVC encoding, so
// that the video encoders take their (simulated) hardware path.
#pragma once

#include <cstdint>

#include "pixmorph/GPUProcessManager.h"

namespace jpeg_test {

// One device of every GPU type, loadable, while the object lives.
class SimulatedGpuBackend : public GpuDeviceBackend {
  public:
    explicit SimulatedGpuBackend(bool videoEncoders = false) : videoEncoders_(videoEncoders) {
        previous_ = GetGPUProcessManager()->SetBackendForTesting(this);
    }
    ~SimulatedGpuBackend() override { GetGPUProcessManager()->SetBackendForTesting(previous_); }
    SimulatedGpuBackend(const SimulatedGpuBackend&) = delete;
    SimulatedGpuBackend& operator=(const SimulatedGpuBackend&) = delete;

    int DeviceCount(GPU_DEVICE_TYPE) override { return 1; }
    bool DeviceInfo(GPU_DEVICE_TYPE, int index, char (&name)[kGpuDeviceNameBytes], int& value1,
                    int& value2) override {
        if (index != 0) return false;
        name[0] = 'S';
        name[1] = '\0';
        value1 = value2 = 0;
        return true;
    }
    bool IsH264EncodeSupported(GPU_DEVICE_TYPE, int) override { return videoEncoders_; }
    bool IsHevcEncodeSupported(GPU_DEVICE_TYPE, int) override { return videoEncoders_; }
    bool Load(GPU_DEVICE_TYPE type, int index, CGPUProcessStruct& device) override {
        if (index != 0) return false;
        device.words[0] = static_cast<std::uint32_t>(type);
        device.words[4] = 1;
        return true;
    }
    bool Unload(CGPUProcessStruct& device) override {
        device = {};
        return true;
    }
    void UnInitialize() override {}

    // A device loaded straight through the imaging library's manager.
    static CGPUProcessStruct LoadDevice(GPU_DEVICE_TYPE type = 2) {
        CGPUProcessStruct device;
        GetGPUProcessManager()->LoadDevice(type, 0, &device);
        return device;
    }

  private:
    bool videoEncoders_;
    GpuDeviceBackend* previous_ = nullptr;
};

}  // namespace jpeg_test
