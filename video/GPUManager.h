// CQuorinGPUManager: the process-wide list of the imaging library's GPU compute devices. It lists
// the devices once (EnumerateDevices), hands out loaded devices as CGPUProcessStruct pointers and
// counts references, so that encoders asking for the same device and type share one load and the
// device is unloaded when the last of them lets go.
//
// Device types: 2 and 3 load the devices of the type-2 list (slot B and slot A of a record), 4
// the devices of the type-4 list (slot A), 5 one single device kept in the manager (slot A).
// A handed-out pointer is the address of the slot inside its record; the lists do not change
// between enumeration and UnInitialize, so it stays valid until then.
//
// No operation records an error code. Every operation takes the manager's own lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "pixmorph/GPUProcessManager.h"
#include "seqlib/ErrorDetect.h"

inline constexpr int kGpuDeviceNameUnits = 64;  // NUL included

struct GpuDeviceRecord {
    wchar_t name[kGpuDeviceNameUnits] = {};
    std::int32_t value1 = 0;
    std::int32_t value2 = 0;
    std::uint8_t h264Supported = 0;
    std::uint8_t hevcSupported = 0;
    std::int32_t index = 0;  // the device index asked at enumeration
    std::int32_t countA = 0;
    std::int32_t countB = 0;
    std::uint8_t valid = 0;  // the device's information was read
    CGPUProcessStruct slotA;
    CGPUProcessStruct slotB;
};

class CQuorinGPUManager : public YErrorDetect {
  public:
    CQuorinGPUManager() = default;
    // Frees the lists; unloads nothing.
    ~CQuorinGPUManager() override = default;
    CQuorinGPUManager(const CQuorinGPUManager&) = delete;
    CQuorinGPUManager& operator=(const CQuorinGPUManager&) = delete;

    // Lists the devices once; a second call does nothing until UnInitialize.
    void EnumerateDevices();
    // Uninitialises the imaging library and forgets every device (loaded ones included).
    void UnInitialize();

    // Loads. The out forms set `device` to the slot while its count is above 0, else null; a bad
    // index (or, for type 5, a device that was not listed) leaves it untouched and gives false.
    bool LoadType2Device(int index, CGPUProcessStruct** device);
    bool LoadType3Device(int index, CGPUProcessStruct** device);
    bool LoadType4Device(int index, CGPUProcessStruct** device);
    bool LoadType5Device(CGPUProcessStruct** device);
    bool LoadType2Device(int index);
    bool LoadType3Device(int index);
    bool LoadType4Device(int index);
    bool LoadType5Device();

    // Releases. The pointer forms accept only the very slot that the load handed out; the
    // count then falls by one and the device is unloaded when it drops below 1.
    bool ReleaseType2Device(int index, const CGPUProcessStruct* device);
    bool ReleaseType3Device(int index, const CGPUProcessStruct* device);
    bool ReleaseType4Device(int index, const CGPUProcessStruct* device);
    bool ReleaseType5Device(const CGPUProcessStruct* device);
    bool ReleaseType2Device(int index);
    bool ReleaseType3Device(int index);
    bool ReleaseType4Device(int index);
    bool ReleaseType5Device();

    // The load and release of `type`: 2, 3 and 4 of device `index`, 5 of the single device
    // (`index` unused); false for another type.
    bool LoadDeviceOfType(GPU_DEVICE_TYPE type, int index, CGPUProcessStruct** device);
    bool ReleaseDeviceOfType(GPU_DEVICE_TYPE type, int index, const CGPUProcessStruct* device);

    int GetType2DeviceCount();
    int GetType4DeviceCount();
    // `name` holds at least kGpuDeviceNameUnits characters. False for an index out of range.
    bool GetType2DeviceInfo(int index, wchar_t* name, std::int32_t& value1, std::int32_t& value2);
    bool GetType4DeviceInfo(int index, wchar_t* name, std::int32_t& value1, std::int32_t& value2);
    // The single device's valid flag; name and values are copied only when it is set.
    bool GetType5DeviceInfo(wchar_t* name, std::int32_t& value1, std::int32_t& value2);

    // The imaging library's live answers.
    bool IsType2H264EncodeSupported(int index);
    bool IsType4H264EncodeSupported(int index);
    bool IsType5H264EncodeSupported();

    bool IsType2DeviceLoaded(int index);
    bool IsType3DeviceLoaded(int index);
    bool IsType4DeviceLoaded(int index);
    bool IsType5DeviceLoaded();

    bool ReservedType5Query() { return false; }
    bool ReservedType2Query(int /*index*/) { return false; }

  private:
    // One load slot of one record, with the type and device index that load it.
    struct Slot {
        CGPUProcessStruct* device;
        std::int32_t* count;
        GPU_DEVICE_TYPE type;
        int deviceIndex;
    };
    enum class Check { Pointer, None };

    // The slot that `type` uses in entry `index` of its list; false for a bad index.
    bool FindListSlot(GPU_DEVICE_TYPE type, int index, Slot& slot);
    Slot SingleDeviceSlot();
    bool Load(const Slot& slot, CGPUProcessStruct** device);
    bool Release(const Slot& slot, Check check, const CGPUProcessStruct* device);
    bool LoadListDevice(GPU_DEVICE_TYPE type, int index, CGPUProcessStruct** device);
    bool ReleaseListDevice(GPU_DEVICE_TYPE type, int index, Check check,
                           const CGPUProcessStruct* device);
    bool IsListSlotLoaded(GPU_DEVICE_TYPE type, int index);
    bool ListDeviceInfo(const std::vector<GpuDeviceRecord>& list, int index, wchar_t* name,
                        std::int32_t& value1, std::int32_t& value2);
    void EnumerateList(GPU_DEVICE_TYPE type, std::vector<GpuDeviceRecord>& list);

    std::recursive_mutex lock_;
    GpuDeviceRecord single_;
    std::vector<GpuDeviceRecord> type2List_;
    std::vector<GpuDeviceRecord> type4List_;
    bool enumerated_ = false;
};

// The one manager of the program.
extern CQuorinGPUManager theGPUManager;
