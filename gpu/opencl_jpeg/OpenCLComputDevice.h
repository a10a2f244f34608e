// The device manager of an OpenCL library: finds its vendor's platform, keeps one context and
// the accepted devices, answers the device queries and caches one calculate unit per device.
// Each library holds one global instance of a vendor class derived from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "gpu/opencl_jpeg/DeviceDiscovery.h"
#include "gpu/opencl_jpeg/OpenCL.h"

namespace gpu {

class COpenCLDeviceUnit;

// The caller's name buffer holds at least this many bytes.
inline constexpr std::size_t kDeviceNameCapacity = 256;

class COpenCLComputDevice {
  public:
    COpenCLComputDevice();
    virtual ~COpenCLComputDevice();
    COpenCLComputDevice(const COpenCLComputDevice&) = delete;
    COpenCLComputDevice& operator=(const COpenCLComputDevice&) = delete;

    virtual std::string GetVendorName() const = 0;
    // The OpenCL C text of every kernel; not terminated, used by its exact size.
    virtual std::span<const std::uint8_t> GetKernelSource() const = 0;
    virtual std::string GetBuildOptions() const = 0;
    // Searches once; true when a device was accepted, and on every call until UnInitialize.
    virtual bool Initialize();
    virtual bool UnInitialize();
    // Rewrites the device name in the buffer (kDeviceNameCapacity bytes) as "<name>(#<index>)".
    virtual bool FormatDeviceName(char* name, cl_uint vendorId, std::int32_t index);

    std::int32_t DeviceCount() const;
    // True when the device is suitable for the largest picture; false for a bad index.
    bool DeviceInfo(std::int32_t index, char* name, std::int32_t* major, std::int32_t* minor);
    std::int32_t ComputeUnits(std::int32_t index) const;

    // The cached unit of a device index, created and started on first use; null for a bad index.
    COpenCLDeviceUnit* LoadUnit(std::int32_t index);
    // Stops and deletes a unit without encoders; false when it has some or is not loaded.
    bool UnloadUnit(COpenCLDeviceUnit* unit);
    // Counts an encoder on a loaded unit; false when the unit is not loaded.
    bool AttachEncoder(COpenCLDeviceUnit* unit);
    // Gives back an encoder's place on its unit, when that unit is still loaded.
    void ReleaseEncoder(COpenCLDeviceUnit* unit);

    cl_context ContextInUse() const { return UsesCpuList() ? cpuContext_ : gpuContext_; }

  protected:
    // Set by every production vendor class: the CPU devices are never collected.
    bool gpuOnly_ = true;

  private:
    bool UsesCpuList() const { return hasCpuDevices_ && !gpuOnly_; }
    const DeviceList& ListInUse() const { return UsesCpuList() ? cpuDevices_ : gpuDevices_; }
    cl_device_id DeviceAt(std::int32_t index) const;
    // Creates the context of one device type on the platform and collects its accepted
    // devices; true when at least one was accepted and nothing failed.
    bool CollectDevices(cl_device_type type, cl_context& context, DeviceList& devices);
    void ReleaseContexts();

    cl_platform_id platform_ = nullptr;
    DeviceList gpuDevices_;
    DeviceList cpuDevices_;
    std::uint32_t platformIndex_ = 0;
    bool hasGpuDevices_ = false;
    bool hasCpuDevices_ = false;
    cl_context gpuContext_ = nullptr;
    cl_context cpuContext_ = nullptr;
    std::vector<std::unique_ptr<COpenCLDeviceUnit>> units_;
    std::recursive_mutex lock_;
    bool initialised_ = false;
};

}  // namespace gpu
