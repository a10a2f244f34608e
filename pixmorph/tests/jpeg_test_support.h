// Shared by the JPEG tests of several folders: smooth test frames, the error between two
// frames, and a GPU device backend that makes the
// imaging library's device manager hand out one loadable device of every GPU type (so that
// encoders get the simulated GPU device).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pixmorph/GPUProcessManager.h"

namespace jpeg_test {

// A frame of smooth gradients, `channels` bytes a pixel (B, G, R[, x] order for colour);
// `seed` shifts the pattern so that frames can be told apart.
inline std::vector<std::uint8_t> Gradient(std::uint32_t width, std::uint32_t height,
                                          std::uint32_t channels, std::uint32_t seed = 0) {
    std::vector<std::uint8_t> pixels(std::size_t{width} * height * channels);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(std::size_t{y} * width + x) * channels];
            for (std::uint32_t c = 0; c < channels; ++c) {
                const std::uint32_t ramp = c % 3 == 0   ? x * 200 / width
                                           : c % 3 == 1 ? y * 200 / height
                                                        : (x + y) * 100 / (width + height);
                p[c] = static_cast<std::uint8_t>(ramp + 20 + seed * 7 % 30);
            }
        }
    }
    return pixels;
}

// Mean absolute difference over the bytes of two equally long frames.
inline double MeanAbsError(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 1e9;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(a.size());
}

// One device of every GPU type, loadable, while the object lives.
class SimulatedGpuBackend : public GpuDeviceBackend {
  public:
    SimulatedGpuBackend() { previous_ = GetGPUProcessManager()->SetBackendForTesting(this); }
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
    bool IsH264EncodeSupported(GPU_DEVICE_TYPE, int) override { return false; }
    bool IsHevcEncodeSupported(GPU_DEVICE_TYPE, int) override { return false; }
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
    GpuDeviceBackend* previous_ = nullptr;
};

}  // namespace jpeg_test
