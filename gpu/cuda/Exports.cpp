/*
 * Adapts C calls to the cuda namespace: device queries go by index, while 3D tables go by an
 * opaque handle. The work runs in a lambda inside gpu::GuardedExport, which is given the export's
 * name and a value of its result type. A table handle starts in cuda_SetIdi3DLUT as a CudaLut3D
 * pointer and is cast back to that type by the exports that share, update, apply or release it.
 * Results are gathered in locals where a caller's integers are to be filled, so those integers
 * change only on success.
 */
#include "gpu/cuda/Exports.h"

#include "gpu/cuda/DeviceList.h"
#include "gpu/cuda/FrameSize.h"
#include "gpu/cuda/Lut3D.h"

namespace {

// The name buffer of the device-info exports: the caller's, of the runtime's name size.
constexpr std::size_t kDeviceNameBytes = 256;

// Shared by the two device-info exports, which differ only in the name they report to the guard.
// The C signature has no buffer size, so DeviceInfo is told 256 bytes and the caller's name buffer
// must really be that long.
bool DeviceInfoExport(const char* exportName, std::int32_t index, char* name, std::int32_t* major,
                      std::int32_t* minor) {
    return gpu::GuardedExport(exportName, false, [&] {
        std::int32_t majorValue = 0;
        std::int32_t minorValue = 0;
        // The null tests come first, so a missing major or minor ends the call before DeviceInfo
        // is asked to fill the name.
        if (major == nullptr || minor == nullptr ||
            !cuda::DeviceInfo(index, name, kDeviceNameBytes, majorValue, minorValue)) {
            return false;
        }
        *major = majorValue;
        *minor = minorValue;
        return true;
    });
}

// Shared by the four Apply exports; only the layout and the reported name differ between them. The
// cast from void* checks nothing, so the handle must be one that cuda_SetIdi3DLUT returned.
bool ApplyExport(const char* exportName, cuda::Lut3DLayout layout, void* handle, std::int32_t width,
                 std::int32_t height, std::int32_t bits, const void* source, void* destination) {
    return gpu::GuardedExport(exportName, false, [&] {
        return cuda::ApplyLut3D(static_cast<cuda::CudaLut3D*>(handle), layout, width, height, bits,
                                source, destination);
    });
}

}  // namespace

TSL_EXPORT std::int32_t cuda_GetCudaDevice() {
    return gpu::GuardedExport("cuda_GetCudaDevice", 0, [] { return cuda::DeviceCount(); });
}

// Goes through the other export, so the guard sees the name cuda_GetCudaDevice for this call too,
// unlike the device-info pair, where each passes its own.
TSL_EXPORT std::int32_t TSL_CudaGetCudaDevice() {
    return cuda_GetCudaDevice();
}

TSL_EXPORT bool cuda_GetCudaDeviceInfo(std::int32_t index, char* name, std::int32_t* major,
                                       std::int32_t* minor) {
    return DeviceInfoExport("cuda_GetCudaDeviceInfo", index, name, major, minor);
}

TSL_EXPORT bool TSL_CudaGetCudaDeviceInfo(std::int32_t index, char* name, std::int32_t* major,
                                          std::int32_t* minor) {
    return DeviceInfoExport("TSL_CudaGetCudaDeviceInfo", index, name, major, minor);
}

TSL_EXPORT bool cuda_InitCudaDevice(std::int32_t index) {
    return gpu::GuardedExport("cuda_InitCudaDevice", false,
                              [&] { return cuda::InitialiseDevice(index); });
}

// Nothing is released: loaded devices keep running.
TSL_EXPORT bool cuda_UnInitCudaDevice(std::int32_t index) {
    // The count is tested first: without devices the answer is false and InitialiseDevice is not
    // called. Otherwise the result is the one cuda_InitCudaDevice would give for the index.
    return gpu::GuardedExport("cuda_UnInitCudaDevice", false, [&] {
        return cuda::DeviceCount() > 0 && cuda::InitialiseDevice(index);
    });
}

// The answer is that of DeviceCapable for the index; no architecture is compared here.
TSL_EXPORT bool cuda_IsFermiSupport(std::int32_t index) {
    return gpu::GuardedExport("cuda_IsFermiSupport", false,
                              [&] { return cuda::DeviceCapable(index); });
}

TSL_EXPORT bool cuda_GetmultiProcessorCount(std::int32_t index, std::int32_t* count) {
    return gpu::GuardedExport("cuda_GetmultiProcessorCount", false, [&] {
        std::int32_t value = 0;
        // A null count is refused before the query, and a failed query leaves the caller's value
        // as it was.
        if (count == nullptr || !cuda::MultiProcessorCount(index, value)) return false;
        *count = value;
        return true;
    });
}

TSL_EXPORT void TSL_CudaSetBufferSize(std::int32_t maxWidth, std::int32_t maxHeight) {
    // The export returns nothing; both zeros only give the guard a result type to work with, and
    // the caller gets no sign of a failure.
    gpu::GuardedExport("TSL_CudaSetBufferSize", 0, [&] {
        cuda::SetBufferSize(maxWidth, maxHeight);
        return 0;
    });
}

TSL_EXPORT void* cuda_SetIdi3DLUT(const float* table, std::int32_t size) {
    // Both casts to void* are there so that the value passed to the guard and the lambda's result
    // have the same type.
    return gpu::GuardedExport("cuda_SetIdi3DLUT", static_cast<void*>(nullptr),
                              [&] { return static_cast<void*>(cuda::CreateLut3D(table, size)); });
}

TSL_EXPORT bool cuda_AddRefIdi3DLUT(void* handle) {
    return gpu::GuardedExport("cuda_AddRefIdi3DLUT", false, [&] {
        return cuda::AddRefLut3D(static_cast<cuda::CudaLut3D*>(handle));
    });
}

TSL_EXPORT bool cuda_ReleaseIdi3DLUT(void* handle) {
    return gpu::GuardedExport("cuda_ReleaseIdi3DLUT", false, [&] {
        return cuda::ReleaseLut3D(static_cast<cuda::CudaLut3D*>(handle));
    });
}

// Works on the table behind an existing handle and returns only a bool, so whoever holds that
// handle keeps using the same pointer.
TSL_EXPORT bool cuda_ForceUpdateIdi3DLUT(void* handle, const float* table, std::int32_t size) {
    return gpu::GuardedExport("cuda_ForceUpdateIdi3DLUT", false, [&] {
        return cuda::UpdateLut3D(static_cast<cuda::CudaLut3D*>(handle), table, size);
    });
}

// Takes no handle, so the set of tables has to be tracked below this layer.
TSL_EXPORT bool cuda_ReleaseAllLut() {
    return gpu::GuardedExport("cuda_ReleaseAllLut", false, [] { return cuda::ReleaseAllLut3D(); });
}

TSL_EXPORT bool cuda_ApplyBGRByIridas3D(void* handle, std::int32_t width, std::int32_t height,
                                        std::int32_t bits, const void* source, void* destination) {
    return ApplyExport("cuda_ApplyBGRByIridas3D", cuda::Lut3DLayout::Bgr, handle, width, height,
                       bits, source, destination);
}

TSL_EXPORT bool cuda_ApplyRGBToBGRByIridas3D(void* handle, std::int32_t width, std::int32_t height,
                                             std::int32_t bits, const void* source,
                                             void* destination) {
    return ApplyExport("cuda_ApplyRGBToBGRByIridas3D", cuda::Lut3DLayout::RgbToBgr, handle, width,
                       height, bits, source, destination);
}

TSL_EXPORT bool cuda_ApplyBGRxByIridas3D(void* handle, std::int32_t width, std::int32_t height,
                                         std::int32_t bits, const void* source, void* destination) {
    return ApplyExport("cuda_ApplyBGRxByIridas3D", cuda::Lut3DLayout::Bgrx, handle, width, height,
                       bits, source, destination);
}

// Takes the same arguments as the other three; a buffer in another pixel layout is not detected
// here, since only the chosen export says how the pixels are arranged.
TSL_EXPORT bool cuda_ApplyRGBxToBGRxByIridas3D(void* handle, std::int32_t width,
                                               std::int32_t height, std::int32_t bits,
                                               const void* source, void* destination) {
    return ApplyExport("cuda_ApplyRGBxToBGRxByIridas3D", cuda::Lut3DLayout::RgbxToBgrx, handle,
                       width, height, bits, source, destination);
}
