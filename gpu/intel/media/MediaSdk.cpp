/*
 * Helpers the codec objects build on: they open sessions, load plugins and convert statuses, bit
 * rates, angles and coded pictures. Negative statuses are errors and positive ones warnings, with
 * partial acceleration turned into success by CheckStatus. Apart from LoadedPlugin, which
 * remembers the session it loaded into, nothing here keeps state between calls.
 */
#include "gpu/intel/media/MediaSdk.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/DebugOutput.h"

namespace gpu::intel {

namespace {

int HexDigit(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    return -1;
}

constexpr mfxStatus kPartialAcceleration = MFX_WRN_PARTIAL_ACCELERATION;

}  // namespace

std::optional<mfxPluginUID> ParsePluginUid(std::string_view digits) {
    mfxPluginUID uid{};
    // Sixteen bytes take 32 digits; the pair e5 gives 14 and 5, and 14 << 4 | 5 is 0xE5.
    if (digits.size() != 2 * sizeof uid.Data) return std::nullopt;
    for (std::size_t i = 0; i < sizeof uid.Data; ++i) {
        const int high = HexDigit(digits[2 * i]);
        const int low = HexDigit(digits[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        uid.Data[i] = static_cast<mfxU8>(high << 4 | low);
    }
    return uid;
}

mfxStatus AcceptPartialAcceleration(mfxStatus status) {
    if (status != kPartialAcceleration) return status;
    std::printf("WARNING: partial acceleration\n");
    return MFX_ERR_NONE;
}

mfxStatus CheckStatus(mfxStatus status, const char* source, int line) {
    status = AcceptPartialAcceleration(status);
    // Other warnings are returned unprinted, so a caller that compares with MFX_ERR_NONE takes
    // them for failures.
    if (status < MFX_ERR_NONE) {
        std::printf("\nReturn on error: error code %d,\t%s\t%d\n\n", static_cast<int>(status),
                    source, line);
    }
    return status;
}

mfxStatus OpenSession(std::initializer_list<mfxIMPL> implementations, mfxVersion version,
                      bool extended, mfxSession* session) {
    // This is also the result for an empty list.
    mfxStatus status = MFX_ERR_UNSUPPORTED;
    for (const mfxIMPL implementation : implementations) {
        *session = nullptr;
        if (extended) {
            mfxInitParam parameters{};
            parameters.Implementation = implementation;
            parameters.Version = version;
            status = MFXInitEx(parameters, session);
        } else {
            status = MFXInit(implementation, &version, session);
        }
        if (status == MFX_ERR_NONE) return status;
    }
    *session = nullptr;
    return status;
}

mfxStatus LoadedPlugin::Load(mfxSession session, const mfxPluginUID& uid) {
    Unload();
    mfxVersion version{};
    if (MFXQueryVersion(session, &version) != MFX_ERR_NONE) return MFX_ERR_UNSUPPORTED;
    // A 1.7 runtime reports success with nothing loaded, so IsLoaded, not the status, tells
    // whether a plugin is present.
    if (version.Major < 1 || (version.Major == 1 && version.Minor < 8)) return MFX_ERR_NONE;
    if (MFXVideoUSER_Load(session, &uid, 1) != MFX_ERR_NONE) return MFX_ERR_UNSUPPORTED;
    // Recorded only after a successful load, so Unload has nothing to do after a failed one.
    // Unload must run while this session is still open.
    session_ = session;
    uid_ = uid;
    return MFX_ERR_NONE;
}

void LoadedPlugin::Unload() {
    if (session_ != nullptr) MFXVideoUSER_UnLoad(session_, &uid_);
    session_ = nullptr;
}

std::span<const std::uint8_t> DeliveredBitstream(const std::uint8_t* data, std::uint32_t length) {
    constexpr std::uint32_t kDelimiterBytes = 6;
    // Six bytes are the start code, the NAL header and one payload byte. Only the header's type
    // bits are tested: 0x09 & 0x1F is 9, so a 100-byte buffer starting 00 00 00 01 09 is delivered
    // as its last 94 bytes.
    if (data != nullptr && length >= kDelimiterBytes && (data[4] & 0x1F) == 9) {
        return {data + kDelimiterBytes, length - kDelimiterBytes};
    }
    return {data, data == nullptr ? 0 : length};
}

void DeliverBitstream(IntelBitstreamCallback callback, UserValue context,
                      const mfxBitstream& bitstream) {
    const auto coded = DeliveredBitstream(bitstream.Data, bitstream.DataLength);
    if (callback != nullptr)
        callback(context, coded.data(), static_cast<std::int32_t>(coded.size()));
}

mfxU16 TargetKbps(std::int32_t bitsPerSecond) {
    // 5000000 gives 5000, 70000000 gives 70000 and is held at 65535, and -500 truncates to 0.
    const std::int32_t kbps = bitsPerSecond / 1000;
    if (kbps < 0) return 0;
    return static_cast<mfxU16>(kbps > 0xFFFF ? 0xFFFF : kbps);
}

std::optional<mfxU16> RotationCode(std::uint32_t degrees) {
    // 270 gives 3; 45 and 360 are refused, as angles are not reduced to one turn.
    if (degrees % 90 != 0 || degrees > 270) return std::nullopt;
    return static_cast<mfxU16>(degrees / 90);
}

void DebugLine(std::size_t capacity, const char* format, ...) {
    // One byte at least, so vsnprintf has room for the terminator that ends the string_view below.
    std::vector<char> line(capacity > 0 ? capacity : 1);
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line.data(), line.size(), format, arguments);
    va_end(arguments);
    platform::DebugOutput(std::string_view(line.data()));
}

void SleepOneMillisecond() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace gpu::intel
