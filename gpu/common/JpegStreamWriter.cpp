/*
 * Appends the marker segments of a baseline JPEG to a byte buffer through one shared cursor.
 * JpegWriteHeader calls the segment writers in stream order, and their bytes all end up in
 * JpegPutByte, which alone stores a byte and checks the room left. No writer returns a status, so
 * a caller can only judge from the cursor whether the room was enough. The component and table
 * numbers in the DQT, SOF0, DHT and SOS segments must agree with one another. JpegWriteEoi is not
 * part of the header and has to be called after the entropy-coded data.
 */
#include "gpu/common/JpegStreamWriter.h"

#include <numeric>

namespace gpu {
namespace {

constexpr std::uint8_t kMarker = 0xFF;

void PutBytes(JpegStreamCursor& cursor, std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes)
        JpegPutByte(cursor, byte);
}

void PutMarker(JpegStreamCursor& cursor, std::uint8_t code) {
    PutBytes(cursor, {kMarker, code});
}

struct SofComponent {
    std::uint8_t sampling;
    std::uint8_t quantTable;
};

// Component ids count up from 0 in list order; the scan headers refer to the same ids, so both
// must change together.
void WriteSof0(JpegStreamCursor& cursor, std::int32_t width, std::int32_t height,
               std::initializer_list<SofComponent> components) {
    PutMarker(cursor, 0xC0);
    // Two length bytes, one of precision, four of sizes and one of count make 8, plus three per
    // component: 11 for mono, 17 for colour.
    JpegPutWord(cursor, static_cast<std::uint16_t>(8 + 3 * components.size()));
    JpegPutByte(cursor, 8);
    // SOF0 takes the height before the width. The casts keep the low 16 bits, so neither size may
    // exceed 65535.
    JpegPutWord(cursor, static_cast<std::uint16_t>(height));
    JpegPutWord(cursor, static_cast<std::uint16_t>(width));
    JpegPutByte(cursor, static_cast<std::uint8_t>(components.size()));
    std::uint8_t id = 0;
    for (const SofComponent& component : components) {
        PutBytes(cursor, {id++, component.sampling, component.quantTable});
    }
}

void WriteDhtPair(JpegStreamCursor& cursor, std::uint8_t tableId, const HuffmanDefinition& dc,
                  const HuffmanDefinition& ac) {
    JpegWriteDht(cursor, 0, tableId, dc.bits.data(), dc.values.data());
    JpegWriteDht(cursor, 1, tableId, ac.bits.data(), ac.values.data());
}

}  // namespace

void JpegPutByte(JpegStreamCursor& cursor, std::uint8_t value) {
    if (cursor.free <= 0) return;
    *cursor.position++ = value;
    ++cursor.written;
    --cursor.free;
}

// With one byte of room left, the high byte is stored and the low one dropped.
void JpegPutWord(JpegStreamCursor& cursor, std::uint16_t value) {
    JpegPutByte(cursor, static_cast<std::uint8_t>(value >> 8));
    JpegPutByte(cursor, static_cast<std::uint8_t>(value));
}

void JpegWriteSoi(JpegStreamCursor& cursor) {
    PutMarker(cursor, 0xD8);
}

void JpegWriteApp0(JpegStreamCursor& cursor) {
    PutMarker(cursor, 0xE0);
    // The length 0x0010 counts all 16 bytes listed here, itself included, but not the marker.
    PutBytes(cursor, {0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x02, 0x00, 0x00, 0x01, 0x00,
                      0x01, 0x00, 0x00});
}

void JpegWriteComment(JpegStreamCursor& cursor) {
    constexpr std::size_t kTextLength = sizeof kJpegCommentText - 1;
    PutMarker(cursor, 0xFE);
    // Two bytes for the length field and one for the terminating zero: a text of 45 characters
    // gives 48.
    JpegPutWord(cursor, static_cast<std::uint16_t>(kTextLength + 3));
    for (std::size_t i = 0; i <= kTextLength; ++i) {  // with the terminating zero
        JpegPutByte(cursor, static_cast<std::uint8_t>(kJpegCommentText[i]));
    }
}

// The table comes in natural order and leaves in zigzag order. Entries must lie in 1..255, as
// JpegQualityScaling ensures, because each is cut to one byte.
void JpegWriteDqt(JpegStreamCursor& cursor, std::uint8_t tableId, const std::int32_t* table) {
    PutMarker(cursor, 0xDB);
    // 67 bytes: two of length, one of table id and 64 entries. A high nibble of 0 in the id byte
    // declares 8-bit entries.
    JpegPutWord(cursor, 0x43);
    JpegPutByte(cursor, tableId);
    for (std::uint8_t natural : kZigzagToNatural) {
        JpegPutByte(cursor, static_cast<std::uint8_t>(table[natural]));
    }
}

void JpegWriteDht(JpegStreamCursor& cursor, std::uint8_t tableClass, std::uint8_t tableId,
                  const std::uint8_t* bits, const std::uint8_t* values) {
    // bits[n] is the number of codes of length n; bits[0] is unused and never written.
    const std::int32_t count = std::accumulate(bits + 1, bits + 17, 0);
    PutMarker(cursor, 0xC4);
    // Two length bytes, one class and id byte and 16 counts make 19; a table of 162 symbols gives
    // 181.
    JpegPutWord(cursor, static_cast<std::uint16_t>(19 + count));
    JpegPutByte(cursor, static_cast<std::uint8_t>((tableClass << 4) | tableId));
    for (int length = 1; length <= 16; ++length)
        JpegPutByte(cursor, bits[length]);
    for (std::int32_t i = 0; i < count; ++i)
        JpegPutByte(cursor, values[i]);
}

void JpegWriteSof0Mono(JpegStreamCursor& cursor, std::int32_t width, std::int32_t height) {
    WriteSof0(cursor, width, height, {{0x11, 0}});
}

void JpegWriteSof0Yuv444(JpegStreamCursor& cursor, std::int32_t width, std::int32_t height) {
    WriteSof0(cursor, width, height, {{0x11, 0}, {0x11, 1}, {0x11, 1}});
}

void JpegWriteSof0Yuv422(JpegStreamCursor& cursor, std::int32_t width, std::int32_t height) {
    // 0x21 samples luminance twice across and once down, so an MCU holds two luminance blocks and
    // one of each chroma channel.
    WriteSof0(cursor, width, height, {{0x21, 0}, {0x11, 1}, {0x11, 1}});
}

void JpegWriteDri(JpegStreamCursor& cursor, std::uint16_t interval) {
    PutMarker(cursor, 0xDD);
    JpegPutWord(cursor, 4);
    JpegPutWord(cursor, interval);
}

void JpegWriteApp1(JpegStreamCursor& cursor, const std::uint8_t* data, std::int32_t length) {
    // The whole segment is skipped, marker included, so a bad length leaves no half-written
    // segment. The upper limit keeps length + 2 within 16 bits.
    if (data == nullptr || length <= 0 || length > kMaxApp1Length) return;
    PutMarker(cursor, 0xE1);
    JpegPutWord(cursor, static_cast<std::uint16_t>(length + 2));
    for (std::int32_t i = 0; i < length; ++i)
        JpegPutByte(cursor, data[i]);
}

void JpegWriteSosMono(JpegStreamCursor& cursor) {
    PutMarker(cursor, 0xDA);
    PutBytes(cursor, {0x00, 0x08, 0x01, 0x00, 0x00, 0x00, 0x3F, 0x00});
}

void JpegWriteSosColor(JpegStreamCursor& cursor) {
    PutMarker(cursor, 0xDA);
    // Component 0 uses DC and AC tables 0; components 1 and 2 use tables 1 (0x11), the ids under
    // which JpegWriteHeader writes the chroma pair.
    PutBytes(cursor, {0x00, 0x0C, 0x03, 0x00, 0x00, 0x01, 0x11, 0x02, 0x11, 0x00, 0x3F, 0x00});
}

void JpegWriteEoi(JpegStreamCursor& cursor) {
    PutMarker(cursor, 0xD9);
}

// Chroma tables are written only for colour layouts, since a mono frame and scan refer to table 0
// alone. SOS must stay last, because the entropy-coded data follows it directly.
void JpegWriteHeader(JpegStreamCursor& cursor, const JpegHeaderSettings& settings,
                     const QuantTables& tables) {
    const bool colour = settings.layout != JpegLayout::Mono;
    JpegWriteSoi(cursor);
    JpegWriteApp0(cursor);
    JpegWriteComment(cursor);
    JpegWriteDqt(cursor, 0, tables.lumaQuantTable.data());
    if (colour) JpegWriteDqt(cursor, 1, tables.chromaQuantTable.data());
    switch (settings.layout) {
        case JpegLayout::Mono:
            JpegWriteSof0Mono(cursor, settings.width, settings.height);
            break;
        case JpegLayout::Yuv444:
            JpegWriteSof0Yuv444(cursor, settings.width, settings.height);
            break;
        case JpegLayout::Yuv422:
            JpegWriteSof0Yuv422(cursor, settings.width, settings.height);
            break;
    }
    WriteDhtPair(cursor, 0, kLumaDcDefinition, kLumaAcDefinition);
    if (colour) WriteDhtPair(cursor, 1, kChromaDcDefinition, kChromaAcDefinition);
    // The interval counts MCUs, so it follows the layout: 4 in 4:2:2, otherwise 8.
    if (settings.restartMarkers) JpegWriteDri(cursor, RestartIntervalOf(settings.layout));
    JpegWriteApp1(cursor, settings.app1Data, settings.app1Length);
    if (colour) {
        JpegWriteSosColor(cursor);
    } else {
        JpegWriteSosMono(cursor);
    }
}

}  // namespace gpu
