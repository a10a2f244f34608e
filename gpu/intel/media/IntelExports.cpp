#include "gpu/intel/media/IntelExports.h"

#include <memory>

#include "gpu/intel/media/H264Encoder.h"
#include "gpu/intel/media/HevcDecoder.h"
#include "gpu/intel/media/HevcEncoder.h"
#include "gpu/intel/media/JpegDecoder.h"

namespace {

using gpu::GuardedExport;
using gpu::intel::HandleKind;
using gpu::intel::MediaHandle;

// The object behind a handle when it is of `Object`'s kind, else null with a debug line.
template <typename Object>
Object* HandleOf(void* handle, HandleKind kind, const char* exportName) {
    auto* object = static_cast<MediaHandle*>(handle);
    if (object == nullptr || object->Kind() != kind) {
        gpu::ReportExportException(exportName, "handle of another kind refused");
        return nullptr;
    }
    return static_cast<Object*>(object);
}

// A new object as an opaque handle when `init` succeeds on it, else null (and it is freed).
template <typename Object, typename Init>
void* Created(Init&& init) {
    auto object = std::make_unique<Object>();
    if (!init(*object)) return nullptr;
    return static_cast<MediaHandle*>(object.release());
}

// Frees the object behind a handle of `Object`'s kind (its destructor closes it); false for a
// handle of another kind, which is left alone.
template <typename Object>
bool UnInitAs(void* handle, HandleKind kind, const char* exportName) {
    auto* object = HandleOf<Object>(handle, kind, exportName);
    delete object;
    return object != nullptr;
}

std::int32_t DecodeJpeg(void* handle, const std::uint8_t* data, std::int32_t byteCount,
                        const char* exportName) {
    auto* decoder =
        HandleOf<gpu::intel::CIntelMediaJpegDecoder>(handle, HandleKind::JpegDecoder, exportName);
    return decoder != nullptr && decoder->DecodePicture(byteCount, data) ? 0 : 1;
}

}  // namespace

TSL_EXPORT bool Intel_HEVCEncode_IsSupport() {
    return GuardedExport("Intel_HEVCEncode_IsSupport", false,
                         [] { return gpu::intel::IsHevcEncodeSupported(); });
}

TSL_EXPORT void* Intel_HEVCEncode_Init(std::int32_t width, std::int32_t height,
                                       std::int32_t bitRate, std::int32_t gopLength,
                                       std::int32_t softwarePlugin, IntelBitstreamCallback callback,
                                       UserValue context) {
    return GuardedExport("Intel_HEVCEncode_Init", static_cast<void*>(nullptr), [&] {
        return Created<gpu::intel::CIntelMediaEncoder>([&](auto& encoder) {
            return encoder.Init(width, height, bitRate, gopLength,
                                gpu::BoolArgument(softwarePlugin), callback, context);
        });
    });
}

TSL_EXPORT bool Intel_HEVCEncode_YUV420(void* encoder, UserValue value1, UserValue value2,
                                        UserValue value3, IntelFrameFillCallback fill) {
    return GuardedExport("Intel_HEVCEncode_YUV420", false, [&] {
        auto* object = HandleOf<gpu::intel::CIntelMediaEncoder>(encoder, HandleKind::HevcEncoder,
                                                                "Intel_HEVCEncode_YUV420");
        return object != nullptr && object->EncodeYUV420(value1, value2, value3, fill);
    });
}

TSL_EXPORT bool Intel_HEVCEncode_UnInit(void* encoder) {
    return GuardedExport("Intel_HEVCEncode_UnInit", false, [&] {
        return UnInitAs<gpu::intel::CIntelMediaEncoder>(encoder, HandleKind::HevcEncoder,
                                                        "Intel_HEVCEncode_UnInit");
    });
}

TSL_EXPORT void* Intel_HEVCDecode_Init(std::int32_t, std::int32_t width, std::int32_t height,
                                       IntelDecodedFrameCallback callback, UserValue context) {
    return GuardedExport("Intel_HEVCDecode_Init", static_cast<void*>(nullptr), [&] {
        return Created<gpu::intel::CIntelMediaDecoder>(
            [&](auto& decoder) { return decoder.Init(width, height, callback, context); });
    });
}

TSL_EXPORT std::int32_t Intel_HEVCDecode(void* decoder, const std::uint8_t* data,
                                         std::int32_t byteCount) {
    return GuardedExport("Intel_HEVCDecode", std::int32_t{1}, [&] {
        auto* object = HandleOf<gpu::intel::CIntelMediaDecoder>(decoder, HandleKind::HevcDecoder,
                                                                "Intel_HEVCDecode");
        return object == nullptr ? 1 : object->Decode(data, byteCount);
    });
}

TSL_EXPORT bool Intel_HEVCDecode_UnInit(void* decoder) {
    return GuardedExport("Intel_HEVCDecode_UnInit", false, [&] {
        return UnInitAs<gpu::intel::CIntelMediaDecoder>(decoder, HandleKind::HevcDecoder,
                                                        "Intel_HEVCDecode_UnInit");
    });
}

TSL_EXPORT void* Intel_JPEGDecode_Init(std::int32_t forceSoftware, IntelJpegFrameCallback callback,
                                       UserValue context) {
    return GuardedExport("Intel_JPEGDecode_Init", static_cast<void*>(nullptr), [&] {
        return Created<gpu::intel::CIntelMediaJpegDecoder>([&](auto& decoder) {
            return decoder.InitWithCallback(gpu::BoolArgument(forceSoftware), callback, context);
        });
    });
}

TSL_EXPORT std::int32_t Intel_JPEGDecode(void* decoder, const std::uint8_t* data,
                                         std::int32_t byteCount) {
    return GuardedExport("Intel_JPEGDecode", std::int32_t{1},
                         [&] { return DecodeJpeg(decoder, data, byteCount, "Intel_JPEGDecode"); });
}

TSL_EXPORT bool Intel_JPEGDecode_UnInit(void* decoder) {
    return GuardedExport("Intel_JPEGDecode_UnInit", false, [&] {
        return UnInitAs<gpu::intel::CIntelMediaJpegDecoder>(decoder, HandleKind::JpegDecoder,
                                                            "Intel_JPEGDecode_UnInit");
    });
}

TSL_EXPORT bool Intel_H264Encode_IsSupport() {
    return GuardedExport("Intel_H264Encode_IsSupport", false,
                         [] { return gpu::intel::IsH264EncodeSupported(); });
}

TSL_EXPORT void* Intel_H264Encode_Init(std::int32_t width, std::int32_t height,
                                       std::int32_t bitRate, std::int32_t gopLength,
                                       std::int32_t software, std::int32_t sliceFlag,
                                       IntelBitstreamCallback callback, UserValue context) {
    return GuardedExport("Intel_H264Encode_Init", static_cast<void*>(nullptr), [&] {
        return Created<gpu::intel::CIntelMediaH264Encoder>([&](auto& encoder) {
            return encoder.Init(width, height, bitRate, gopLength, gpu::BoolArgument(software),
                                sliceFlag, callback, context);
        });
    });
}

TSL_EXPORT std::int32_t Intel_H264Encode_YUV420(void* encoder, UserValue value1, UserValue value2,
                                                UserValue value3, IntelFrameFillCallback fill) {
    return GuardedExport("Intel_H264Encode_YUV420", std::int32_t{-1}, [&] {
        auto* object = HandleOf<gpu::intel::CIntelMediaH264Encoder>(
            encoder, HandleKind::H264Encoder, "Intel_H264Encode_YUV420");
        return object == nullptr ? -1 : object->EncodeYUV420(value1, value2, value3, fill);
    });
}

TSL_EXPORT bool Intel_H264Encode_UnInit(void* encoder) {
    return GuardedExport("Intel_H264Encode_UnInit", false, [&] {
        return UnInitAs<gpu::intel::CIntelMediaH264Encoder>(encoder, HandleKind::H264Encoder,
                                                            "Intel_H264Encode_UnInit");
    });
}

TSL_EXPORT std::int32_t Intel_H264Decode(void* decoder, std::int32_t byteCount,
                                         std::intptr_t data) {
    return GuardedExport("Intel_H264Decode", std::int32_t{1}, [&] {
        return DecodeJpeg(decoder, reinterpret_cast<const std::uint8_t*>(data), byteCount,
                          "Intel_H264Decode");
    });
}

TSL_EXPORT bool Intel_H264Decode_UnInit(void* handle) {
    return GuardedExport("Intel_H264Decode_UnInit", false, [&] {
        auto* object = static_cast<MediaHandle*>(handle);
        if (object != nullptr && object->Kind() == HandleKind::JpegDecoder) {
            return UnInitAs<gpu::intel::CIntelMediaJpegDecoder>(handle, HandleKind::JpegDecoder,
                                                                "Intel_H264Decode_UnInit");
        }
        return UnInitAs<gpu::intel::CIntelMediaEncoder>(handle, HandleKind::HevcEncoder,
                                                        "Intel_H264Decode_UnInit");
    });
}
