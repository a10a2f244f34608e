/*
 * Offers the device manager, its units and the JPEG encoders as plain functions on void handles. A
 * caller starts with a manager, loads a unit from it by device index, creates encoders on that
 * unit and then encodes; taking down goes the other way, encoders before their unit. Each export
 * runs its body inside GuardedExport, turns the handle back into its type with HandleOf and passes
 * the call on. A null handle ends in false, zero or null, according to the return type.
 */
#include "gpu/opencl_jpeg/OpenCLExports.h"

#include <string_view>

#include "gpu/opencl_jpeg/OpenCLComputDevice.h"
#include "gpu/opencl_jpeg/OpenCLDeviceUnit.h"
#include "platform/DebugOutput.h"

namespace {

using gpu::CJPEGCompressor;
using gpu::COpenCLComputDevice;
using gpu::COpenCLDeviceUnit;
using gpu::GuardedExport;

// The debug line "<export>: <reason>" of a refused call; false for the export to return.
bool Refuse(const char* exportName, const char* reason) {
    gpu::ReportExportException(exportName, reason);
    return false;
}

// A null handle is refused with a debug line; any other one is trusted.
template <typename Object>
Object* HandleOf(void* handle, const char* exportName) {
    // The false from Refuse is dropped here and the null goes back to the export, which must test
    // it before use.
    if (handle == nullptr) Refuse(exportName, "null handle");
    // The cast checks nothing: the handle must point to a live Object and have been made from an
    // Object pointer, not from one to another type.
    return static_cast<Object*>(handle);
}

}  // namespace

TSL_EXPORT bool OpenCL_Intialize(void* manager) {
    return GuardedExport("OpenCL_Intialize", false, [&] {
        auto* device = HandleOf<COpenCLComputDevice>(manager, "OpenCL_Intialize");
        return device != nullptr && device->Initialize();
    });
}

TSL_EXPORT bool OpenCL_UnIntialize(void* manager) {
    return GuardedExport("OpenCL_UnIntialize", false, [&] {
        auto* device = HandleOf<COpenCLComputDevice>(manager, "OpenCL_UnIntialize");
        return device != nullptr && device->UnInitialize();
    });
}

TSL_EXPORT std::int32_t OpenCL_GetDeviceCount(void* manager) {
    return GuardedExport("OpenCL_GetDeviceCount", std::int32_t{0}, [&] {
        auto* device = HandleOf<COpenCLComputDevice>(manager, "OpenCL_GetDeviceCount");
        // A null handle also counts as 0 devices, so the debug line alone tells it from a manager
        // that has none.
        return device == nullptr ? 0 : device->DeviceCount();
    });
}

TSL_EXPORT bool OpenCL_GetDeviceInfo(void* manager, std::int32_t index, char* name,
                                     std::int32_t* major, std::int32_t* minor) {
    return GuardedExport("OpenCL_GetDeviceInfo", false, [&] {
        auto* device = HandleOf<COpenCLComputDevice>(manager, "OpenCL_GetDeviceInfo");
        return device != nullptr && device->DeviceInfo(index, name, major, minor);
    });
}

TSL_EXPORT std::int32_t OpenCL_GetDeviceProcessor(void* manager, std::int32_t index) {
    return GuardedExport("OpenCL_GetDeviceProcessor", std::int32_t{0}, [&] {
        auto* device = HandleOf<COpenCLComputDevice>(manager, "OpenCL_GetDeviceProcessor");
        return device == nullptr ? 0 : device->ComputeUnits(index);
    });
}

TSL_EXPORT void* Opencl_DeviceLoad(void* manager, std::int32_t index) {
    return GuardedExport("Opencl_DeviceLoad", static_cast<void*>(nullptr), [&]() -> void* {
        auto* device = HandleOf<COpenCLComputDevice>(manager, "Opencl_DeviceLoad");
        // The index is the one used with OpenCL_GetDeviceInfo. The manager keeps ownership of the
        // unit, and loading the same index again gives the same handle while it stays loaded.
        return device == nullptr ? nullptr : device->LoadUnit(index);
    });
}

TSL_EXPORT bool Opencl_DeviceUnload(void* unit) {
    return GuardedExport("Opencl_DeviceUnload", false, [&] {
        auto* held = HandleOf<COpenCLDeviceUnit>(unit, "Opencl_DeviceUnload");
        // The unit names its own manager, so no manager handle is needed, but the unit must still
        // exist when this is called. After true it is deleted and the handle is dead; while
        // encoders are counted on it the answer is false.
        return held != nullptr && held->Manager().UnloadUnit(held);
    });
}

TSL_EXPORT void* Opencl_JpegEncoder_Init(void* unit, std::int32_t width, std::int32_t height,
                                         std::int32_t formatCode, std::int32_t /*ignored*/,
                                         std::int32_t bitsPerPixel, std::int32_t colour,
                                         std::int32_t bayerCode, gpu::UserValue user,
                                         gpu::JpegResultCallback callback,
                                         std::int32_t restartMarkers) {
    // The return type is spelled out because the lambda returns both a plain null and an encoder
    // pointer, from which no single type could be deduced.
    return GuardedExport("Opencl_JpegEncoder_Init", static_cast<void*>(nullptr), [&]() -> void* {
        auto* held = HandleOf<COpenCLDeviceUnit>(unit, "Opencl_JpegEncoder_Init");
        if (held == nullptr) return nullptr;
        gpu::EncoderSettings settings;
        settings.width = width;
        settings.height = height;
        settings.formatCode = formatCode;
        settings.bitsPerPixel = bitsPerPixel;
        // The two switches arrive as 32-bit integers and become bool through BoolArgument.
        settings.colour = gpu::BoolArgument(colour);
        settings.bayerCode = bayerCode;
        settings.user = user;
        settings.callback = callback;
        settings.restartMarkers = gpu::BoolArgument(restartMarkers);
        return CJPEGCompressor::Initialise(*held, settings);
    });
}

TSL_EXPORT bool Opencl_JpegEncode(void* encoder, std::int32_t width, std::int32_t height,
                                  std::int32_t quality, const std::uint8_t* picture,
                                  const std::uint8_t* app1, std::int32_t app1Length) {
    return GuardedExport("Opencl_JpegEncode", false, [&] {
        auto* held = HandleOf<CJPEGCompressor>(encoder, "Opencl_JpegEncode");
        if (held == nullptr || held->Unit() == nullptr) return false;
        const gpu::JpegBufferSet& set = held->Unit()->BufferSet();
        // Both limits are inclusive: a side equal to kMinimumPictureSide or to the buffer set's
        // maximum passes. This check comes before Encode so that a size the unit cannot hold gets
        // its own message.
        if (width < gpu::kMinimumPictureSide || height < gpu::kMinimumPictureSide ||
            width > set.MaxWidth() || height > set.MaxHeight()) {
            return Refuse("Opencl_JpegEncode", "picture size outside the unit's range");
        }
        // Refuse runs just when Encode returned false, so a queued picture writes no refusal line.
        // True means queued, not finished.
        return held->Encode(width, height, quality, picture, app1, app1Length) ||
               Refuse("Opencl_JpegEncode",
                      "not queued: encoder not ready, size not the "
                      "initialised one, or picture or APP1 bytes missing");
    });
}

TSL_EXPORT bool Opencl_JpegUpdateLut(void* encoder, const std::uint16_t* first,
                                     const std::uint16_t* second, const std::uint16_t* third,
                                     std::int32_t count) {
    return GuardedExport("Opencl_JpegUpdateLut", false, [&] {
        auto* held = HandleOf<CJPEGCompressor>(encoder, "Opencl_JpegUpdateLut");
        if (held == nullptr) return false;
        // The count is one number for all three tables, so each must hold that many entries. It is
        // checked before UpdateLut, which is not given the count.
        if (count != gpu::kLutEntries) return Refuse("Opencl_JpegUpdateLut", "entry count not 256");
        return held->UpdateLut(first, second, third) ||
               Refuse("Opencl_JpegUpdateLut", "missing table");
    });
}

TSL_EXPORT bool Opencl_JpegUpdateMatrix(void* encoder, double d0, double d1, double d2, double d3,
                                        double d4, double d5, double d6, double d7, double d8,
                                        double d9, double d10, double d11) {
    return GuardedExport("Opencl_JpegUpdateMatrix", false, [&] {
        auto* held = HandleOf<CJPEGCompressor>(encoder, "Opencl_JpegUpdateMatrix");
        if (held == nullptr) return false;
        const double d[] = {d0, d1, d2, d3, d4, d5, d6, d7, d8, d9, d10, d11};
        gpu::ColourMatrix matrix{};
        // The loop follows the size of ColourMatrix, so d needs at least as many values; a larger
        // matrix would need more parameters. The doubles are narrowed to float, the element type
        // the unit's matrix buffer is sized for.
        for (std::size_t i = 0; i < matrix.size(); ++i)
            matrix[i] = static_cast<float>(d[i]);
        held->UpdateMatrix(matrix);
        return true;
    });
}

TSL_EXPORT bool Opencl_JpegEncoder_UnInit(void* encoder) {
    return GuardedExport("Opencl_JpegEncoder_UnInit", false, [&] {
        auto* held = HandleOf<CJPEGCompressor>(encoder, "Opencl_JpegEncoder_UnInit");
        if (held == nullptr) return false;
        // The encoder is shut down while the object still exists and then deleted. The handle is
        // dead afterwards, so this must be the last call on it.
        held->UnInitialise();
        delete held;
        return true;
    });
}
