/*
 * Reads the real-time clock into seconds, milliseconds and microseconds, and separately formats a
 * count of seconds as local calendar text; the two functions share no state.
 */
#include "platform/Clock.h"

#include <time.h>

#include <cwchar>

namespace platform {

WallTime WallClockNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Digits below a microsecond are dropped: 123456789 ns gives 123456, stored as 123 ms and 456
    // µs.
    const auto microseconds = static_cast<std::uint32_t>(now.tv_nsec / 1000);
    return WallTime{static_cast<std::int32_t>(now.tv_sec),
                    static_cast<std::uint16_t>(microseconds / 1000),
                    static_cast<std::uint16_t>(microseconds % 1000)};
}

// The ctime layout "%a %b %e %H:%M:%S %Y" with English names whatever the locale.
std::wstring LocalTimeText(std::int64_t seconds) {
    static constexpr const wchar_t* kDays[] = {L"Sun", L"Mon", L"Tue", L"Wed",
                                               L"Thu", L"Fri", L"Sat"};
    static constexpr const wchar_t* kMonths[] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                                 L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
    const auto time = static_cast<time_t>(seconds);
    tm local{};
    // The range checks keep the weekday and month from indexing outside the name tables.
    if (localtime_r(&time, &local) == nullptr || local.tm_wday < 0 || local.tm_wday > 6 ||
        local.tm_mon < 0 || local.tm_mon > 11) {
        return {};
    }
    wchar_t text[64];
    // tm_year counts from 1900 and is widened before the addition, so a huge year cannot overflow
    // int.
    const int length =
        std::swprintf(text, std::size(text), L"%ls %ls %2d %02d:%02d:%02d %lld",
                      kDays[local.tm_wday], kMonths[local.tm_mon], local.tm_mday, local.tm_hour,
                      local.tm_min, local.tm_sec, static_cast<long long>(local.tm_year) + 1900);
    // swprintf returns a negative count on failure, which becomes an empty string.
    return length > 0 ? std::wstring(text, static_cast<std::size_t>(length)) : std::wstring();
}

}  // namespace platform
