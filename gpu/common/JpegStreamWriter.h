// The bytes of a GPU JPEG stream around the entropy-coded data: baseline JFIF segments
// appended through a cursor that never writes past the room it was given.
#pragma once

#include <cstdint>

#include "gpu/common/GpuFormats.h"
#include "gpu/common/JpegTables.h"

namespace gpu {

// A byte is written only while free > 0; each written byte moves position, adds one to
// written and takes one from free. An operation that runs out stops there, and every later one
// writes nothing.
struct JpegStreamCursor {
    std::uint8_t* position;
    std::int32_t written;
    std::int32_t free;
};

void JpegPutByte(JpegStreamCursor& cursor, std::uint8_t value);
void JpegPutWord(JpegStreamCursor& cursor, std::uint16_t value);  // high byte first

void JpegWriteSoi(JpegStreamCursor& cursor);
void JpegWriteApp0(JpegStreamCursor& cursor);
void JpegWriteComment(JpegStreamCursor& cursor);
void JpegWriteDqt(JpegStreamCursor& cursor, std::uint8_t tableId, const std::int32_t* table);
void JpegWriteDht(JpegStreamCursor& cursor, std::uint8_t tableClass, std::uint8_t tableId,
                  const std::uint8_t* bits, const std::uint8_t* values);
void JpegWriteSof0Mono(JpegStreamCursor& cursor, std::int32_t width, std::int32_t height);
void JpegWriteSof0Yuv444(JpegStreamCursor& cursor, std::int32_t width, std::int32_t height);
void JpegWriteSof0Yuv422(JpegStreamCursor& cursor, std::int32_t width, std::int32_t height);
void JpegWriteDri(JpegStreamCursor& cursor, std::uint16_t interval);
// Nothing for a null pointer or a length outside 1..kMaxApp1Length.
void JpegWriteApp1(JpegStreamCursor& cursor, const std::uint8_t* data, std::int32_t length);
void JpegWriteSosMono(JpegStreamCursor& cursor);
void JpegWriteSosColor(JpegStreamCursor& cursor);
void JpegWriteEoi(JpegStreamCursor& cursor);

// The 16-bit segment length counts itself: longer caller bytes cannot be an APP1 segment.
inline constexpr std::int32_t kMaxApp1Length = 65533;
// An encode is refused for caller bytes that cannot be written as they were given.
constexpr bool App1LengthAccepted(std::int64_t length) {
    return length >= 0 && length <= kMaxApp1Length;
}

// The comment every stream carries.
inline constexpr char kJpegCommentText[] = "Tessal CUDA High performance JPEG encoder 1.0";

// The component layout of a stream.
enum class JpegLayout { Mono, Yuv444, Yuv422 };
constexpr JpegLayout JpegLayoutOf(InputKind kind) {
    if (kind == InputKind::Mono) return JpegLayout::Mono;
    return IsYuv422(kind) ? JpegLayout::Yuv422 : JpegLayout::Yuv444;
}

// Restart interval in MCUs: eight blocks of luminance either way.
constexpr std::uint16_t RestartIntervalOf(JpegLayout layout) {
    return layout == JpegLayout::Yuv422 ? 4 : 8;
}

struct JpegHeaderSettings {
    JpegLayout layout = JpegLayout::Mono;
    std::int32_t width = 0;  // the real picture size
    std::int32_t height = 0;
    bool restartMarkers = false;
    const std::uint8_t* app1Data = nullptr;
    std::int32_t app1Length = 0;
};

// Everything before the entropy-coded data: SOI, APP0, COM, DQT, SOF0, DHT, DRI when restart
// markers are on, APP1 with the caller's bytes, SOS.
void JpegWriteHeader(JpegStreamCursor& cursor, const JpegHeaderSettings& settings,
                     const QuantTables& tables);

}  // namespace gpu
