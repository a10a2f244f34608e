/*
 * Each export passes its body to GuardedExport, and codec objects cross the C boundary as untyped
 * pointers. An Init export builds the object under a unique_ptr and gives it up to the caller only
 * after the object's own Init has succeeded. The later calls cast that pointer back, and the
 * UnInit export deletes it. A handle must therefore return only to the exports of its own kind,
 * encoder or decoder, and must not be used after UnInit.
 */
#include "gpu/amd/media/AtiMediaExports.h"

#include <memory>

#include "gpu/amd/media/AtiEncoderDevices.h"
#include "gpu/amd/media/MediaPlatform.h"

using gpu::CATIH264Decoder;
using gpu::CATIH264Encoder;

TSL_EXPORT bool ATI_H264Encode_IsSupport(std::int32_t adapter) {
    return gpu::GuardedExport("ATI_H264Encode_IsSupport", false, [&] {
        return gpu::AtiH264EncoderSupported(gpu::CurrentMediaPlatform(), adapter);
    });
}

TSL_EXPORT void* ATI_H264Encode_Init(std::int32_t adapter, std::int32_t width, std::int32_t height,
                                     std::int32_t bitRate, std::int32_t gopSize,
                                     std::int32_t /*ignored*/, std::int32_t* pitch,
                                     gpu::AtiBitstreamCallback callback, gpu::UserValue user) {
    return gpu::GuardedExport("ATI_H264Encode_Init", static_cast<void*>(nullptr), [&]() -> void* {
        auto encoder = std::make_unique<CATIH264Encoder>();
        // On failure the unique_ptr still owns the encoder and destroys it, so the caller gets
        // null and has nothing to un-initialise.
        if (!encoder->Init(gpu::CurrentMediaPlatform(), adapter, width, height, bitRate, gopSize,
                           pitch, callback, user)) {
            return nullptr;
        }
        return encoder.release();
    });
}

TSL_EXPORT bool ATI_H264Encode_YUV420(void* encoder, gpu::UserValue p1, gpu::UserValue p2,
                                      gpu::UserValue p3, gpu::AtiFillCallback fill) {
    return gpu::GuardedExport("ATI_H264Encode_YUV420", false, [&] {
        return static_cast<CATIH264Encoder*>(encoder)->EncodeYUV420(p1, p2, p3, fill);
    });
}

TSL_EXPORT bool ATI_H264Encode_UnInit(void* encoder) {
    return gpu::GuardedExport("ATI_H264Encode_UnInit", true, [&] {
        // Deleting a null pointer does nothing, so a null handle also gives true.
        delete static_cast<CATIH264Encoder*>(encoder);  // un-initialises first
        return true;
    });
}

TSL_EXPORT void* ATI_H264Decode_Init(std::int32_t position, std::int32_t width, std::int32_t height,
                                     gpu::AtiDecodedFrameCallback callback,
                                     gpu::UserValue context) {
    return gpu::GuardedExport("ATI_H264Decode_Init", static_cast<void*>(nullptr), [&]() -> void* {
        // The encoder exports take the adapter number itself, but here a list position is
        // translated first. A position beyond the list becomes adapter -1, which is passed on to
        // Init.
        const std::int32_t adapter = gpu::AtiEncoderAdapterAt(position);
        auto decoder = std::make_unique<CATIH264Decoder>();
        if (!decoder->Init(gpu::CurrentMediaPlatform(), adapter, width, height, callback,
                           context)) {
            return nullptr;
        }
        return decoder.release();
    });
}

TSL_EXPORT std::uint8_t ATI_H264Decode(void* decoder, const std::uint8_t* chunk,
                                       std::int32_t length) {
    return gpu::GuardedExport("ATI_H264Decode", std::uint8_t{1}, [&] {
        return static_cast<CATIH264Decoder*>(decoder)->Decode(chunk, length);
    });
}

TSL_EXPORT bool ATI_H264Decode_UnInit(void* decoder) {
    return gpu::GuardedExport("ATI_H264Decode_UnInit", true, [&] {
        delete static_cast<CATIH264Decoder*>(decoder);
        return true;
    });
}
