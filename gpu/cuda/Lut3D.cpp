/*
 * Keeps 3D colour tables in device memory and maps host images through them, copying each image to
 * the device and back within one call. A set of live handles guards the entry points: a pointer
 * that is not in it is refused without being followed. Tables are reference counted, and the last
 * release frees them. A failed memory or synchronise call ends the process, while a failed image
 * launch is only reported and returned as false.
 */
#include "gpu/cuda/Lut3D.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

#include "gpu/cuda/CudaError.h"
#include "gpu/cuda/DeviceList.h"
#include "gpu/cuda/Lut3DInterpolation.h"
#include "platform/DebugOutput.h"

namespace cuda {
namespace {

// The live tables, in handle order.
std::set<CudaLut3D*>& Registry() {
    static std::set<CudaLut3D*> registry;
    return registry;
}

// A failed runtime call of the table path ends the process.
void Check(CudaStatus status, int line) {
    if (status == kCudaSuccess) return;
    std::fputs(CudaErrorLine("IridasLut", line, status).c_str(), stderr);
    std::fflush(stderr);
    std::exit(1);
}
// A macro, so that __LINE__ gives the line of the failing call and not one inside Check.
#define TSL_CHECK_LUT(call) Check((call), __LINE__)

bool DeviceReady() {
    // Device 0 is initialised only if a device exists; the tables of this code use that device
    // alone.
    return DeviceCount() > 0 && InitialiseDevice(0);
}

bool Registered(CudaLut3D* handle) {
    return handle != nullptr && Registry().count(handle) != 0;
}

bool SizeAccepted(const float* table, std::int32_t size) {
    if (table != nullptr && size >= kLut3DMinSize && size <= kLut3DMaxSize) return true;
    platform::DebugOutput("3D LUT: refused table of size " + std::to_string(size));
    return false;
}

void Upload(CudaLut3D& record, const float* table, std::int32_t size) {
    CudaRuntime& runtime = Runtime();
    // A table of unchanged size reuses its device memory. For a new size the old block is freed
    // and the pointer cleared, which makes the next test allocate again.
    if (record.deviceTable != nullptr && record.size != size) {
        TSL_CHECK_LUT(runtime.Free(record.deviceTable));
        record.deviceTable = nullptr;
    }
    if (record.deviceTable == nullptr) {
        TSL_CHECK_LUT(runtime.Malloc(&record.deviceTable, Lut3DTableBytes(size)));
    }
    TSL_CHECK_LUT(runtime.CopyToDevice(record.deviceTable, table, Lut3DTableBytes(size)));
    TSL_CHECK_LUT(runtime.DeviceSynchronize());
    record.size = size;
    record.sizeLog2 = Lut3DSizeLog2(size);
}

void Destroy(CudaLut3D* record) {
    // Leaves the registry alone: the caller must also remove the record from it.
    TSL_CHECK_LUT(Runtime().Free(record->deviceTable));
    delete record;
}

}  // namespace

// With 10 bits and 32 entries per side, the range is 1024 and the step 1024 / 32 = 32, so the
// block holds 1023 as the largest sample, 32768 as the cube and 31 as the step less one.
Lut3DParameterBlock Lut3DParameters(std::int32_t bits, std::int32_t size) {
    const std::int32_t range = std::int32_t{1} << bits;
    const std::int32_t step = range / size;
    const std::int32_t sizeLog2 = Lut3DSizeLog2(size);
    // The cube of a 16-bit step overflows 32 bits for small tables: it saturates.
    const std::int64_t cube = std::int64_t{step} * step * step;
    // With 16 bits and 32 entries the step is 2048 and its cube 8589934592, stored as 2147483647;
    // with 64 entries the cube is 1073741824 and fits.
    const auto cube32 = static_cast<std::int32_t>(std::min<std::int64_t>(cube, INT32_MAX));
    return {range - 1, step, cube32, sizeLog2, bits - sizeLog2, step - 1};
}

CudaLut3D* CreateLut3D(const float* table, std::int32_t size) {
    if (!DeviceReady() || !SizeAccepted(table, size)) return nullptr;
    auto* record = new CudaLut3D;
    Upload(*record, table, size);
    // Registered only after the upload, so every handle in the set has a device table.
    Registry().insert(record);
    return record;
}

bool AddRefLut3D(CudaLut3D* handle) {
    if (!DeviceReady() || !Registered(handle)) return false;
    ++handle->refCount;
    return true;
}

bool ReleaseLut3D(CudaLut3D* handle) {
    if (!DeviceReady() || !Registered(handle)) return false;
    // False has two meanings for the caller: the handle was refused, or other references remain.
    // True means that the table is gone.
    if (--handle->refCount > 0) return false;
    Registry().erase(handle);
    Destroy(handle);
    return true;
}

bool UpdateLut3D(CudaLut3D* handle, const float* table, std::int32_t size) {
    // A refused table leaves the old one in use. An accepted one is seen by all holders of the
    // handle, since they share the record.
    if (!DeviceReady() || !Registered(handle) || !SizeAccepted(table, size)) return false;
    Upload(*handle, table, size);
    return true;
}

bool ReleaseAllLut3D() {
    if (!DeviceReady()) return false;
    // Reference counts are ignored here, so every handle becomes invalid. The set is cleared after
    // the loop because erasing inside it would break the iteration.
    for (CudaLut3D* record : Registry())
        Destroy(record);
    Registry().clear();
    return true;
}

bool ApplyLut3D(CudaLut3D* handle, Lut3DLayout layout, std::int32_t width, std::int32_t height,
                std::int32_t bits, const void* source, void* destination) {
    if (!DeviceReady() || !Registered(handle)) return false;
    if (width <= 0 || height <= 0 || bits < 8 || bits > 16 || source == nullptr ||
        destination == nullptr) {
        platform::DebugOutput(std::string_view("3D LUT: refused image arguments"));
        return false;
    }
    Lut3DLaunch launch;
    launch.deviceTable = handle->deviceTable;
    launch.size = handle->size;
    launch.parameters = Lut3DParameters(bits, handle->size);
    launch.width = width;
    launch.height = height;
    // Any layout not named here counts as four channels, so a new three-channel layout must be
    // added to this test.
    launch.channels = layout == Lut3DLayout::Bgr || layout == Lut3DLayout::RgbToBgr ? 3 : 4;
    launch.eightBit = bits == 8;
    launch.swapRedBlue = layout == Lut3DLayout::RgbToBgr || layout == Lut3DLayout::RgbxToBgrx;

    CudaRuntime& runtime = Runtime();
    // Computed from the launch, so the image fields above must be set first. One size serves both
    // buffers, as source and destination have the same number of channels.
    const std::uint64_t bytes = Lut3DImageBytes(launch);
    void* deviceSource = nullptr;
    void* deviceDestination = nullptr;
    TSL_CHECK_LUT(runtime.Malloc(&deviceSource, bytes));
    TSL_CHECK_LUT(runtime.Malloc(&deviceDestination, bytes));
    TSL_CHECK_LUT(runtime.CopyToDevice(deviceSource, source, bytes));
    TSL_CHECK_LUT(runtime.DeviceSynchronize());
    launch.deviceSource = deviceSource;
    launch.deviceDestination = deviceDestination;
    // A launch that did not run leaves the caller's image as it was: nothing computed is
    // copied back.
    const CudaStatus launched = runtime.LaunchLut3D(launch);
    if (launched == kCudaSuccess) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The kernel must have finished before the copy, or unfinished pixels could reach the
        // caller.
        TSL_CHECK_LUT(runtime.DeviceSynchronize());
        TSL_CHECK_LUT(runtime.CopyToHost(destination, deviceDestination, bytes));
        TSL_CHECK_LUT(runtime.DeviceSynchronize());
    } else {
        platform::DebugOutput("3D LUT: kernel launch failed: " + runtime.ErrorText(launched));
    }
    // Reached after a failed launch too, so the image buffers are freed either way.
    TSL_CHECK_LUT(runtime.Free(deviceSource));
    TSL_CHECK_LUT(runtime.Free(deviceDestination));
    return launched == kCudaSuccess;
}

}  // namespace cuda
