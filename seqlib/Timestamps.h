// The frame timestamp and its arithmetic. Milliseconds and microseconds are 16-bit fields and
// the arithmetic is done on 16 bits, as the stored timestamps are.
#pragma once

#include <cstdint>

#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"

// Stored after every raw frame and in every index entry, always through Read and Write.
struct FrameTimestamp {
    std::int32_t seconds = 0;  // since 1970-01-01 00:00 UTC
    std::uint16_t milliseconds = 0;
    std::uint16_t microseconds = 0;

    // The stored form: s32 seconds, u16 milliseconds, u16 microseconds.
    static constexpr std::uint32_t kStoredSize = 8;
    // All or nothing: zeros, or no bytes written, when the stored form does not fit.
    static FrameTimestamp Read(platform::ByteReader& reader) {
        platform::ByteReader stored = reader.Sub(kStoredSize);
        FrameTimestamp timestamp;
        timestamp.seconds = stored.I32();
        timestamp.milliseconds = stored.U16();
        timestamp.microseconds = stored.U16();
        return timestamp;
    }
    void Write(platform::ByteWriter& writer) const {
        platform::ByteWriter stored = writer.Sub(kStoredSize);
        stored.I32(seconds);
        stored.U16(milliseconds);
        stored.U16(microseconds);
    }

    friend bool operator==(const FrameTimestamp&, const FrameTimestamp&) = default;
};
static_assert(sizeof(FrameTimestamp) == FrameTimestamp::kStoredSize);

// second - first with milliseconds and microseconds in 0..999; the seconds are negative when
// the second timestamp is the earlier one (half a second earlier gives -1 s 500 ms).
FrameTimestamp SubtractTimestamps(const FrameTimestamp& first, const FrameTimestamp& second);

// Field-by-field sum with one carry from microseconds and one from milliseconds, which is
// enough for fields in 0..999.
FrameTimestamp AddTimestamps(const FrameTimestamp& first, const FrameTimestamp& second);

// Adds signed amounts to `timestamp` in place and normalises milliseconds and microseconds
// (compared as signed 16-bit values) into 0..999.
void AddToTimestamp(FrameTimestamp& timestamp, std::int32_t seconds, std::int16_t milliseconds,
                    std::int16_t microseconds);

// -1 when first is earlier, 1 when later, 0 when equal (seconds signed, the rest unsigned).
int CompareTimestamps(const FrameTimestamp& first, const FrameTimestamp& second);

// The absolute difference of the two timestamps in `difference`; `secondNotEarlier` tells its
// direction. True when the two differ.
bool TimestampDifference(const FrameTimestamp& first, const FrameTimestamp& second,
                         FrameTimestamp& difference, bool& secondNotEarlier);
