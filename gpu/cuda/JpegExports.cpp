// The device-handle and JPEG encoder exports.
#include "gpu/common/GpuFormats.h"
#include "gpu/cuda/DeviceList.h"
#include "gpu/cuda/DeviceManager.h"
#include "gpu/cuda/Exports.h"
#include "gpu/cuda/FrameSize.h"
#include "gpu/cuda/JpegCompressor.h"

namespace {

// The cast checks nothing: the handle must come from one of the Init exports and must not have
// been passed to an UnInit export yet.
cuda::CJPEGCompressor* Encoder(void* handle) {
    return static_cast<cuda::CJPEGCompressor*>(handle);
}

// The settings checks after registration; false leaves the encoder to be dropped.
bool Configure(cuda::CJPEGCompressor& encoder, std::int32_t width, std::int32_t height,
               std::int32_t formatCode, std::int32_t bitsPerSample, bool colour,
               std::int32_t bayerCode, gpu::UserValue user, CudaJpegCallback callback,
               bool restartMarkers) {
    // One copy serves both comparisons, so width and height are held against the same state even
    // if another thread changes the maximum.
    const cuda::FrameSize maximum = cuda::MaxFrameSize();
    if (width > maximum.width || height > maximum.height) return false;
    // The colour flag is applied first because the bit depth and width checks depend on the
    // resulting kind, not on the bare format code.
    const gpu::InputKind kind = gpu::ApplyColourFlag(gpu::InputKindOf(formatCode), colour);
    if (kind == gpu::InputKind::Rejected || !gpu::BitsAccepted(kind, bitsPerSample)) return false;
    if (!gpu::WidthAccepted(kind, width)) return false;
    const gpu::BayerPattern pattern = gpu::BayerPatternOf(bayerCode);
    // A bad Bayer code is refused for Bayer input only; for other kinds the code is passed on
    // without a check.
    if (kind == gpu::InputKind::Bayer && pattern == gpu::BayerPattern::Invalid) return false;
    // Comes last because it claims a channel-table slot: a refusal further up has no slot to give
    // back, and neither has a failure in here.
    return encoder.Initialize(width, height, restartMarkers, kind, pattern, user, callback);
}

void* InitEncoder(const char* exportName, void* device, std::int32_t width, std::int32_t height,
                  std::int32_t formatCode, std::int32_t bitsPerSample, bool colour,
                  std::int32_t bayerCode, gpu::UserValue user, CudaJpegCallback callback,
                  bool restartMarkers) {
    return gpu::GuardedExport(exportName, static_cast<void*>(nullptr), [&]() -> void* {
        // Tested before anything is created, so a null device never reaches RegisterUnit and a
        // refusal here needs no cleanup.
        if (device == nullptr || width < gpu::kMinimumPictureSide ||
            height < gpu::kMinimumPictureSide) {
            return nullptr;
        }
        auto encoder = std::make_unique<cuda::CJPEGCompressor>();
        // Registration has to precede Configure, because Initialize reaches the device's pool
        // through the unit's processor.
        cuda::RegisterUnit(*encoder, static_cast<cuda::CudaDeviceProcessor*>(device));
        if (!Configure(*encoder, width, height, formatCode, bitsPerSample, colour, bayerCode, user,
                       callback, restartMarkers)) {
            // Undone while the encoder still exists; the unique_ptr deletes it on return, and the
            // processor must not be left with a deleted unit.
            cuda::UnRegisterUnit(*encoder);
            return nullptr;
        }
        // Ownership passes to the caller as a plain handle until UnInit takes it back.
        return encoder.release();
    });
}

bool Encode(const char* exportName, void* encoder, std::int32_t width, std::int32_t height,
            std::int32_t quality, const std::uint8_t* pixels, const std::uint8_t* app1,
            std::int32_t app1Length) {
    return gpu::GuardedExport(exportName, false, [&] {
        // Checked on each frame because the maximum can change after the encoder was made: one
        // initialised at a width of 8192 has its frames refused once SetBufferSize lowers the
        // width to 4096.
        const cuda::FrameSize maximum = cuda::MaxFrameSize();
        if (width < gpu::kMinimumPictureSide || height < gpu::kMinimumPictureSide ||
            width > maximum.width || height > maximum.height) {
            return false;
        }
        return Encoder(encoder)->Encode(width, height, quality, pixels, app1, app1Length);
    });
}

bool UpdateLut(const char* exportName, void* encoder, const std::uint16_t* first,
               const std::uint16_t* second, const std::uint16_t* third, std::int32_t count) {
    return gpu::GuardedExport(exportName, false, [&] {
        // The count must match exactly, since the encoder reads kLutEntries values from each table
        // whatever the caller passed.
        if (count != gpu::kLutEntries || !first || !second || !third) return false;
        Encoder(encoder)->UpdateLut(first, second, third);
        return true;
    });
}

// Takes no export name, unlike its neighbours: both matrix exports arrive here through
// cuda_JpegUpdateMatrix.
bool UpdateMatrix(void* encoder, const gpu::ColourMatrix& matrix) {
    return gpu::GuardedExport("cuda_JpegUpdateMatrix", true, [&] {
        Encoder(encoder)->SetColorMatrix(matrix);
        return true;
    });
}

bool UnInit(const char* exportName, void* encoder) {
    return gpu::GuardedExport(exportName, true, [&] {
        // Takes ownership back, so the encoder is deleted when the lambda ends. UnInitialize must
        // run before UnRegisterUnit, as it still needs the processor to wait for jobs and to
        // return the table slot.
        std::unique_ptr<cuda::CJPEGCompressor> owned(Encoder(encoder));
        owned->UnInitialize();
        cuda::UnRegisterUnit(*owned);
        return true;
    });
}

void* LoadDevice(const char* exportName, std::int32_t index) {
    return gpu::GuardedExport(exportName, static_cast<void*>(nullptr), [&]() -> void* {
        // An index that fails the capability test gives null without an attempt to load the
        // device.
        if (!cuda::DeviceCapable(index)) return nullptr;
        // The qualifier selects the device manager's function; this helper has the same name.
        return cuda::LoadDevice(index);
    });
}

bool UnloadDevice(const char* exportName, void* device) {
    return gpu::GuardedExport(exportName, false, [&] {
        return cuda::UnloadDevice(static_cast<cuda::CudaDeviceProcessor*>(device));
    });
}

}  // namespace

// Each operation is exported under two names that share one helper, so a handle from either family
// works with the other. The string repeats the export's own name and has to change with it.
TSL_EXPORT void* cuda_Device_Load(std::int32_t index) {
    return LoadDevice("cuda_Device_Load", index);
}

TSL_EXPORT void* TSL_CudaDeviceLoad(std::int32_t index) {
    return LoadDevice("TSL_CudaDeviceLoad", index);
}

TSL_EXPORT bool cuda_Device_Unload(void* device) {
    return UnloadDevice("cuda_Device_Unload", device);
}

TSL_EXPORT bool TSL_CudaDeviceUnload(void* device) {
    return UnloadDevice("TSL_CudaDeviceUnload", device);
}

// The unnamed integer after the format code is ignored, but it holds its place in the argument
// list: removing it would shift every later argument for existing callers.
TSL_EXPORT void* cuda_JpegEncoder_Init(void* device, std::int32_t width, std::int32_t height,
                                       std::int32_t formatCode, std::int32_t,
                                       std::int32_t bitsPerSample, std::int32_t colour,
                                       std::int32_t bayerCode, gpu::UserValue user,
                                       CudaJpegCallback callback, std::int32_t restartMarkers) {
    return InitEncoder("cuda_JpegEncoder_Init", device, width, height, formatCode, bitsPerSample,
                       gpu::BoolArgument(colour), bayerCode, user, callback,
                       gpu::BoolArgument(restartMarkers));
}

// Differs from cuda_JpegEncoder_Init in its order, with the callback second and the user value
// last, and has no restart-marker argument: markers are always on.
TSL_EXPORT void* TSL_CudaJpegEncoderInit(void* device, CudaJpegCallback callback,
                                         std::int32_t width, std::int32_t height,
                                         std::int32_t formatCode, std::int32_t,
                                         std::int32_t bitsPerSample, std::int32_t colour,
                                         std::int32_t bayerCode, gpu::UserValue user) {
    return InitEncoder("TSL_CudaJpegEncoderInit", device, width, height, formatCode, bitsPerSample,
                       gpu::BoolArgument(colour), bayerCode, user, callback, true);
}

TSL_EXPORT bool cuda_JpegEncode(void* encoder, std::int32_t width, std::int32_t height,
                                std::int32_t quality, const std::uint8_t* pixels,
                                const std::uint8_t* app1, std::int32_t app1Length) {
    return Encode("cuda_JpegEncode", encoder, width, height, quality, pixels, app1, app1Length);
}

// The pixels come before the size here but after the quality in cuda_JpegEncode; the call below
// restores the helper's order.
TSL_EXPORT bool TSL_CudaJpegEncode(void* encoder, const std::uint8_t* pixels, std::int32_t width,
                                   std::int32_t height, std::int32_t quality,
                                   const std::uint8_t* app1, std::int32_t app1Length) {
    return Encode("TSL_CudaJpegEncode", encoder, width, height, quality, pixels, app1, app1Length);
}

// The count is the number of entries in each table, not the total of the three.
TSL_EXPORT bool cuda_JpegUpdateLut(void* encoder, const std::uint16_t* first,
                                   const std::uint16_t* second, const std::uint16_t* third,
                                   std::int32_t count) {
    return UpdateLut("cuda_JpegUpdateLut", encoder, first, second, third, count);
}

TSL_EXPORT bool TSL_CudaJpegUpdateLut(void* encoder, const std::uint16_t* first,
                                      const std::uint16_t* second, const std::uint16_t* third,
                                      std::int32_t count) {
    return UpdateLut("TSL_CudaJpegUpdateLut", encoder, first, second, third, count);
}

TSL_EXPORT bool cuda_JpegUpdateMatrix(void* encoder, double m0, double m1, double m2, double m3,
                                      double m4, double m5, double m6, double m7, double m8,
                                      double m9, double m10, double m11) {
    // The explicit casts are needed because braces reject an implicit narrowing from double to
    // float. The twelve values keep their order.
    return UpdateMatrix(
        encoder, {float(m0), float(m1), float(m2), float(m3), float(m4), float(m5), float(m6),
                  float(m7), float(m8), float(m9), float(m10), float(m11)});
}

TSL_EXPORT bool TSL_CudaJpegUpdateMatrix(void* encoder, double m0, double m1, double m2, double m3,
                                         double m4, double m5, double m6, double m7, double m8,
                                         double m9, double m10, double m11) {
    return cuda_JpegUpdateMatrix(encoder, m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11);
}

// Waits for the encoder's pending jobs and then deletes it, so the handle must not be used again.
TSL_EXPORT bool cuda_JpegEncoder_UnInit(void* encoder) {
    return UnInit("cuda_JpegEncoder_UnInit", encoder);
}

TSL_EXPORT bool TSL_CudaJpegEncoderUnInit(void* encoder) {
    return UnInit("TSL_CudaJpegEncoderUnInit", encoder);
}
