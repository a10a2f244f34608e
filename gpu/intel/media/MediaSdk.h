// What the four Intel media codec objects share over the media interface's C API: opening a
// session by a list of implementations, loading a codec plugin by its identifier, the status
// lines the pipelines print, the bitstream rule of both encoders and small arithmetic helpers.
#pragma once

#include <mfx/mfxvideo.h>
// The codec and plugin declarations need the ones above.
#include <mfx/mfxjpeg.h>
#include <mfx/mfxplugin.h>
#include <mfx/mfxvp8.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include "gpu/intel/media/MediaHandle.h"

namespace gpu::intel {

// Implementation codes asked of MFXInit / MFXInitEx.
inline constexpr mfxIMPL kImplAutomatic = 0;
inline constexpr mfxIMPL kImplSoftware = 1;
inline constexpr mfxIMPL kImplHardware = 2;
inline constexpr mfxIMPL kImplHardwareAny = 4;

// The plugin identifiers, as the 32-digit strings they are parsed from.
inline constexpr std::string_view kHevcDecodeSoftwarePlugin = "15dd936825ad475ea34e35f3f54217a6";
inline constexpr std::string_view kHevcEncodeGpuPlugin = "e5400a06c74d41f5b12d430bbaa23d0b";
inline constexpr std::string_view kHevcEncodeSoftwarePlugin = "2fca99749fdb49aeb121a5b63ef568f7";

// Two hexadecimal digits a byte, in string order; empty for anything but 32 hex digits.
std::optional<mfxPluginUID> ParsePluginUid(std::string_view digits);

// Source names of the status lines.
inline constexpr const char* kEncodePipelineSource = "IntelMedia\\pipeline_encode";
inline constexpr const char* kDecodePipelineSource = "IntelMedia\\pipeline_decode";
inline constexpr const char* kJpegDecoderSource = "IntelMediaJpegDecoder";

// The pipelines' view of a status from an initialisation step: an error is printed as
// "Return on error" with its source and line and returned; partial acceleration is printed as
// a warning and becomes success; anything else is returned as it is.
mfxStatus CheckStatus(mfxStatus status, const char* source, int line);

// Returns from the calling function the error that CheckStatus makes of `expression`.
#define TSL_MEDIA_CHECK(expression, source)                                                    \
    do {                                                                                       \
        const mfxStatus checked = ::gpu::intel::CheckStatus((expression), (source), __LINE__); \
        if (checked < MFX_ERR_NONE) return checked;                                            \
    } while (false)

// Prints the partial-acceleration warning for status 4 and maps it to success.
mfxStatus AcceptPartialAcceleration(mfxStatus status);

// Opens `session` with the first of `implementations` that works at API `version`; the last
// status when none does (the session is then null). `extended` opens through MFXInitEx.
mfxStatus OpenSession(std::initializer_list<mfxIMPL> implementations, mfxVersion version,
                      bool extended, mfxSession* session);

constexpr mfxVersion ApiVersion(mfxU16 major, mfxU16 minor) {
    mfxVersion version{};
    version.Major = major;
    version.Minor = minor;
    return version;
}

// A codec plugin loaded into a session from API 1.8 on (no plugin below it); unloaded when
// Unload is called or the object goes.
class LoadedPlugin {
  public:
    LoadedPlugin() = default;
    ~LoadedPlugin() { Unload(); }
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;

    // 0, or -3 (unsupported) when the runtime is 1.8 or later and the plugin does not load.
    mfxStatus Load(mfxSession session, const mfxPluginUID& uid);
    void Unload();
    bool IsLoaded() const { return session_ != nullptr; }

  private:
    mfxSession session_ = nullptr;
    mfxPluginUID uid_{};
};

// Receives each finished coded picture of an encoder.
class INotifier {
  public:
    virtual ~INotifier() = default;
    virtual mfxStatus OnBitstreamReady(const mfxBitstream& bitstream) = 0;
};

// The coded picture the encoders deliver: an H.264 access unit delimiter after a four-byte
// start code (00 00 00 01 then a byte whose five low bits are 9) is left out; a buffer too short
// to hold one is delivered whole.
std::span<const std::uint8_t> DeliveredBitstream(const std::uint8_t* data, std::uint32_t length);

// Hands a finished coded picture to the caller's callback by the rule above.
void DeliverBitstream(IntelBitstreamCallback callback, UserValue context,
                      const mfxBitstream& bitstream);

// A caller's bit rate in bit/s as the u16 kbit/s the encoders ask for: truncated toward zero and
// held inside 0..65535 instead of wrapping.
mfxU16 TargetKbps(std::int32_t bitsPerSecond);

constexpr std::uint32_t AlignUp(std::uint32_t value, std::uint32_t multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

// The decoders' rotation codes for 0, 90, 180 and 270 degrees; empty for any other angle.
std::optional<mfxU16> RotationCode(std::uint32_t degrees);

// A printf-style debug line formatted into a buffer of `capacity` bytes (cut, never overrun).
void DebugLine(std::size_t capacity, const char* format, ...) __attribute__((format(printf, 2, 3)));
inline constexpr std::size_t kDebugLineCapacity = 1024;

// The one-millisecond pause of the device-busy loops.
void SleepOneMillisecond();

// A sync point waited for in the pipelines, in milliseconds.
inline constexpr mfxU32 kDecodeWait = 300000;
inline constexpr mfxU32 kEncodeWait = 1500000;

}  // namespace gpu::intel
