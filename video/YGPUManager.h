// YGPUManager: the public facade of the program's GPU device manager. Every operation forwards to
// theGPUManager in its facade form (loads and releases by index, or without arguments for the
// single type-5 device); listing and forgetting the devices need no facade object.
#pragma once

#include <cstdint>

#include "video/GPUManager.h"

// Gives callers a small object through which to reach the one GPU device manager of the program.
// Each instance holds only a pointer to that manager, so devices loaded through one facade are
// seen through the others, and destroying a facade releases nothing. Types 2, 3 and 4 are
// addressed by index, type 5 without one. Results are passed back unchanged; the facade adds no
// checks or locking of its own.
class YGPUManager {
  public:
    YGPUManager() = default;

    // Static, so devices can be listed before a facade exists; the effect is on the shared manager
    // and therefore on every instance.
    static void EnumerateDevices() { theGPUManager.EnumerateDevices(); }
    static void UnInitialize() { theGPUManager.UnInitialize(); }

    bool LoadType2Device(int index) { return manager_->LoadType2Device(index); }
    bool LoadType3Device(int index) { return manager_->LoadType3Device(index); }
    bool LoadType4Device(int index) { return manager_->LoadType4Device(index); }
    bool LoadType5Device() { return manager_->LoadType5Device(); }
    bool ReleaseType2Device(int index) { return manager_->ReleaseType2Device(index); }
    bool ReleaseType3Device(int index) { return manager_->ReleaseType3Device(index); }
    bool ReleaseType4Device(int index) { return manager_->ReleaseType4Device(index); }
    bool ReleaseType5Device() { return manager_->ReleaseType5Device(); }

    int GetType2DeviceCount() { return manager_->GetType2DeviceCount(); }
    int GetType4DeviceCount() { return manager_->GetType4DeviceCount(); }
    // No buffer length is passed for the name, so the caller must supply room for whatever the
    // manager writes.
    bool GetType2DeviceInfo(int index, wchar_t* name, std::int32_t& value1, std::int32_t& value2) {
        return manager_->GetType2DeviceInfo(index, name, value1, value2);
    }
    bool GetType4DeviceInfo(int index, wchar_t* name, std::int32_t& value1, std::int32_t& value2) {
        return manager_->GetType4DeviceInfo(index, name, value1, value2);
    }
    bool GetType5DeviceInfo(wchar_t* name, std::int32_t& value1, std::int32_t& value2) {
        return manager_->GetType5DeviceInfo(name, value1, value2);
    }
    bool IsType2H264EncodeSupported(int index) {
        return manager_->IsType2H264EncodeSupported(index);
    }
    bool IsType4H264EncodeSupported(int index) {
        return manager_->IsType4H264EncodeSupported(index);
    }
    bool IsType5H264EncodeSupported() { return manager_->IsType5H264EncodeSupported(); }
    bool IsType2DeviceLoaded(int index) { return manager_->IsType2DeviceLoaded(index); }
    bool IsType3DeviceLoaded(int index) { return manager_->IsType3DeviceLoaded(index); }
    bool IsType4DeviceLoaded(int index) { return manager_->IsType4DeviceLoaded(index); }
    bool IsType5DeviceLoaded() { return manager_->IsType5DeviceLoaded(); }
    bool ReservedType5Query() { return manager_->ReservedType5Query(); }
    bool ReservedType2Query(int index) { return manager_->ReservedType2Query(index); }

    // The code is held by the shared manager, not per facade, so read it straight after the call
    // it belongs to.
    std::int32_t GetLastErrorCode() const { return manager_->GetLastErrorCode(); }
    // These settings also reach the shared manager, so changing them here changes them for all
    // facades.
    void SetErrorReporting(bool logErrors, bool showErrorBox, bool verboseTrace) {
        manager_->SetErrorReporting(logErrors, showErrorBox, verboseTrace);
    }

  private:
    // Not owned: there is no destructor to release it, and copies of a facade point at the same
    // manager.
    CQuorinGPUManager* manager_ = &theGPUManager;
};
