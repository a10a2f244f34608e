// Time sources: the wall clock split as a frame timestamp wants it, and the monotonic clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace platform {

struct WallTime {
    std::int32_t seconds;        // since 1970-01-01 00:00 UTC
    std::uint16_t milliseconds;  // 0..999
    std::uint16_t microseconds;  // 0..999
};

WallTime WallClockNow();

using MonotonicClock = std::chrono::steady_clock;

// Local calendar time of `seconds` since 1970 as the C library's 24-character ctime text
// without its line feed ("Thu Jan  1 00:00:00 1970"); empty when it cannot be converted.
std::wstring LocalTimeText(std::int64_t seconds);

}  // namespace platform
