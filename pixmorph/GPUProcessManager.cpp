/*
 * Passes device queries, loads and unloads on to one backend pointer. Without a backend the device
 * count is 0, the bool calls return false and UnInitialize does nothing. The pointer is borrowed
 * and never deleted here, so a backend must outlive the time it is installed.
 */
#include "pixmorph/GPUProcessManager.h"

#include <cstring>
#include <utility>

int CGPUProcessManager::GetGPUComputeDeviceCount(GPU_DEVICE_TYPE type) {
    return backend_ != nullptr ? backend_->DeviceCount(type) : 0;
}

bool CGPUProcessManager::GetGPUComputeDeviceInfo(GPU_DEVICE_TYPE type, int index, char* name,
                                                 int& value1, int& value2) {
    if (backend_ == nullptr || name == nullptr) return false;
    // The backend writes into this local buffer, so the caller's `name` stays unchanged when the
    // query fails.
    char reported[kGpuDeviceNameBytes] = {};
    if (!backend_->DeviceInfo(type, index, reported, value1, value2)) return false;
    // The forced end keeps strlen inside the buffer. Only the used bytes are copied: a four-letter
    // name writes five bytes to `name`.
    reported[kGpuDeviceNameBytes - 1] = '\0';
    std::memcpy(name, reported, std::strlen(reported) + 1);
    return true;
}

bool CGPUProcessManager::IsH264EncodeSupport(GPU_DEVICE_TYPE type, int index) {
    return backend_ != nullptr && backend_->IsH264EncodeSupported(type, index);
}

bool CGPUProcessManager::IsHEVCEncodeSupport(GPU_DEVICE_TYPE type, int index) {
    return backend_ != nullptr && backend_->IsHevcEncodeSupported(type, index);
}

bool CGPUProcessManager::LoadDevice(GPU_DEVICE_TYPE type, int index, CGPUProcessStruct* device) {
    if (backend_ == nullptr || device == nullptr) return false;
    return backend_->Load(type, index, *device);
}

bool CGPUProcessManager::UnLoadDevice(CGPUProcessStruct* device) {
    if (backend_ == nullptr || device == nullptr) return false;
    return backend_->Unload(*device);
}

void CGPUProcessManager::UnInitialize() {
    if (backend_ != nullptr) backend_->UnInitialize();
}

GpuDeviceBackend* CGPUProcessManager::SetBackendForTesting(GpuDeviceBackend* backend) {
    return std::exchange(backend_, backend);
}

CGPUProcessManager* GetGPUProcessManager() {
    static CGPUProcessManager manager;
    return &manager;
}
