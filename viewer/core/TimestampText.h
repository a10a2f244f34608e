// The timestamp text printed over the shown frame: four formats relative to the first frame of
// the sequence and eleven in local time. Texts never depend on the user's locale: day and month
// names are English and numbers carry no grouping.
#pragma once

#include <cstdint>
#include <string>

namespace viewer {

// A frame's timestamp: seconds since 1970-01-01 UTC, milliseconds and microseconds (0 to 999).
struct FrameTime {
    std::int32_t seconds = 0;
    std::uint16_t milliseconds = 0;
    std::uint16_t microseconds = 0;
};

inline constexpr std::int32_t kTimestampFormatCount = 15;
inline constexpr std::int32_t kTimestampDisabled = -1;

// b - a as a magnitude with a sign; `notBefore` is true when b lies at or after a.
struct TimeDifference {
    std::int32_t seconds = 0;
    std::int16_t milliseconds = 0;
    std::int16_t microseconds = 0;
    bool notBefore = true;
};
TimeDifference DiffTimestamps(FrameTime a, FrameTime b);

// The difference from `origin` to `frame` split into clock parts.
struct RelativeClock {
    std::int32_t hours = 0;
    std::uint16_t minutes = 0;
    std::uint16_t seconds = 0;
    std::uint16_t milliseconds = 0;
    std::uint16_t microseconds = 0;
    bool notBefore = true;
};
RelativeClock RelativeTime(FrameTime origin, FrameTime frame);

// "[-]h:mm:ss.mmm" of a duration.
std::wstring FormatDuration(std::int32_t seconds, std::int16_t milliseconds, bool negative);

// The text of `format` (0 to 14; any other value prints as 4) for a frame. Absolute formats use
// the local time zone; a time that the local-time conversion refuses gives an empty text.
std::wstring FormatTimestamp(std::int32_t format, FrameTime frame, FrameTime origin);

}  // namespace viewer
