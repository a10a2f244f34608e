// The imaging library's GPU device manager: it lists the compute devices of each GPU device type,
// loads a device into a CGPUProcessStruct for an encoder and unloads it again. This machine has
// no device the library could drive, so the manager reports none; tests install a
// GpuDeviceBackend that stands in for the devices.
#pragma once

#include <cstdint>

// GPU device types as plain integers: 1 is the CPU path, 2 to 5 the GPU kinds.
using GPU_DEVICE_TYPE = std::int32_t;
inline constexpr GPU_DEVICE_TYPE kGpuDeviceCpu = 1;

// Narrow device names are at most this many bytes, NUL included.
inline constexpr int kGpuDeviceNameBytes = 260;

// A loaded device as the encoders receive it: six words, the fifth nonzero while loaded.
struct CGPUProcessStruct {
    std::uint32_t words[6] = {};

    bool IsLoaded() const { return words[4] != 0; }
};
static_assert(sizeof(CGPUProcessStruct) == 24);

// What stands behind the manager's calls; every answer of the manager without one is "no device".
class GpuDeviceBackend {
  public:
    virtual ~GpuDeviceBackend() = default;
    virtual int DeviceCount(GPU_DEVICE_TYPE type) = 0;
    virtual bool DeviceInfo(GPU_DEVICE_TYPE type, int index, char (&name)[kGpuDeviceNameBytes],
                            int& value1, int& value2) = 0;
    virtual bool IsH264EncodeSupported(GPU_DEVICE_TYPE type, int index) = 0;
    virtual bool IsHevcEncodeSupported(GPU_DEVICE_TYPE type, int index) = 0;
    virtual bool Load(GPU_DEVICE_TYPE type, int index, CGPUProcessStruct& device) = 0;
    virtual bool Unload(CGPUProcessStruct& device) = 0;
    virtual void UnInitialize() = 0;
};

class CGPUProcessManager {
  public:
    int GetGPUComputeDeviceCount(GPU_DEVICE_TYPE type);
    // Copies the device's NUL-terminated name (at most 259 bytes) and its two values.
    bool GetGPUComputeDeviceInfo(GPU_DEVICE_TYPE type, int index, char* name, int& value1,
                                 int& value2);
    bool IsH264EncodeSupport(GPU_DEVICE_TYPE type, int index);
    bool IsHEVCEncodeSupport(GPU_DEVICE_TYPE type, int index);
    // Fills `device` (its fifth word becomes nonzero) when the device could be loaded.
    bool LoadDevice(GPU_DEVICE_TYPE type, int index, CGPUProcessStruct* device);
    bool UnLoadDevice(CGPUProcessStruct* device);
    void UnInitialize();

    // Test hook: routes every call to `backend` (null: no devices again). Returns the old one.
    GpuDeviceBackend* SetBackendForTesting(GpuDeviceBackend* backend);

  private:
    GpuDeviceBackend* backend_ = nullptr;
};

// The one manager of the process.
CGPUProcessManager* GetGPUProcessManager();
