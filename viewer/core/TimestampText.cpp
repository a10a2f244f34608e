/*
 * Builds a timestamp text in two parts, the time down to the seconds and then the fraction, as one
 * row of a table of formats directs. Relative formats go through RelativeTime, which splits the
 * result of DiffTimestamps into hours, minutes and seconds; the others go through localtime_r and
 * FormatLocal. FormatFraction serves both paths, and the layout before it already ends with the
 * separator. The functions keep no state between calls, so the origin has to be passed each time.
 */
#include "viewer/core/TimestampText.h"

#include <array>
#include <ctime>

#include "platform/Text.h"

namespace viewer {
namespace {

constexpr std::size_t kTextCapacity = 128;

// How the part before the fraction is laid out.
enum class Layout {
    kRelative,   // +h:mm:ss.
    kCtime,      // Www Mmm dd hh:mm:ss.
    kDateTime,   // YY:MM:DD hh:mm:ss<blank>
    kDayOfYear,  // DDD.hh.mm.ss.
    kClock,      // hh.mm.ss.
    kDate,       // Www Mmm dd YYYY, no fraction
};

// The fraction after the seconds.
enum class Fraction {
    kMilliseconds,  // 3 digits
    kMicroseconds,  // 6 digits: ms * 1000 + us
    kTenths,        // 1 digit, rounded (999 ms gives 10)
    kHundredths,    // 2 digits, rounded (999 ms gives 100)
};

struct FormatSpec {
    Layout layout;
    Fraction fraction;
};

// The position in this table is the format number, so moving a row changes what an existing number
// prints. A count raised without a new row would still compile: the added entry is
// zero-initialised and acts as relative with milliseconds.
constexpr std::array<FormatSpec, kTimestampFormatCount> kFormats{{
    {Layout::kRelative, Fraction::kMilliseconds},
    {Layout::kRelative, Fraction::kMicroseconds},
    {Layout::kRelative, Fraction::kTenths},
    {Layout::kRelative, Fraction::kHundredths},
    {Layout::kCtime, Fraction::kMilliseconds},
    {Layout::kCtime, Fraction::kMicroseconds},
    {Layout::kDateTime, Fraction::kMilliseconds},
    {Layout::kDateTime, Fraction::kMicroseconds},
    {Layout::kDayOfYear, Fraction::kMilliseconds},
    {Layout::kDayOfYear, Fraction::kMicroseconds},
    {Layout::kClock, Fraction::kMilliseconds},
    {Layout::kClock, Fraction::kMicroseconds},
    {Layout::kClock, Fraction::kTenths},
    {Layout::kClock, Fraction::kHundredths},
    {Layout::kDate, Fraction::kMilliseconds},
}};
// Also reached by kTimestampDisabled, so a caller that wants no text has to test for that value
// before calling FormatTimestamp.
constexpr std::int32_t kFallbackFormat = 4;

constexpr std::array<const wchar_t*, 7> kDayNames{L"Sun", L"Mon", L"Tue", L"Wed",
                                                  L"Thu", L"Fri", L"Sat"};
constexpr std::array<const wchar_t*, 12> kMonthNames{
    L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun", L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};

// Keeps the low 16 bits and reads them as signed: -999 stays -999, while 65535 becomes -1.
std::int16_t Signed16(std::int32_t value) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

// Adding a half and truncating rounds halves up, but only for values that are not negative, such
// as the millisecond quotients passed here.
std::int32_t Rounded(double value) {
    return static_cast<std::int32_t>(value + 0.5);
}

std::wstring FormatFraction(Fraction fraction, std::uint16_t milliseconds,
                            std::uint16_t microseconds) {
    switch (fraction) {
        case Fraction::kMilliseconds:
            return platform::FormatBounded(kTextCapacity, L"%03d", milliseconds);
        // The product is computed in int, so it does not wrap at 16 bits: 12 ms and 34 us give
        // 12034, printed as "012034".
        case Fraction::kMicroseconds:
            return platform::FormatBounded(kTextCapacity, L"%06d",
                                           milliseconds * 1000 + microseconds);
        // The width is only a minimum, so a value rounded up to 10 prints both digits and nothing
        // is carried into the seconds, which are already formatted: 950 ms gives 9.5, then 10.
        case Fraction::kTenths:
            return platform::FormatBounded(kTextCapacity, L"%01d", Rounded(milliseconds / 100.0));
        case Fraction::kHundredths:
            return platform::FormatBounded(kTextCapacity, L"%02d", Rounded(milliseconds / 10.0));
    }
    return {};
}

// An index outside the table gives a placeholder instead of reading past the array; the cast to
// size_t is reached only once the index is known not to be negative.
const wchar_t* NameOf(const auto& names, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < names.size() ? names[index] : L"???";
}

std::wstring FormatLocal(Layout layout, const std::tm& t) {
    const wchar_t* day = NameOf(kDayNames, t.tm_wday);
    const wchar_t* month = NameOf(kMonthNames, t.tm_mon);
    switch (layout) {
        // "%3d" supplies the blank between month and day, and a second one before a one-digit day:
        // "Jan  5", but "Jan 15".
        case Layout::kCtime:
            return platform::FormatBounded(kTextCapacity, L"%ls %ls%3d %02d:%02d:%02d.", day, month,
                                           t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
        // std::tm counts years from 1900 and months from 0, so 2024 is stored as 124 and prints as
        // 24, and January prints as 01.
        case Layout::kDateTime:
            return platform::FormatBounded(kTextCapacity, L"%02d:%02d:%02d %02d:%02d:%02d ",
                                           t.tm_year - 100, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                                           t.tm_min, t.tm_sec);
        // tm_yday starts at 0, so 1 January prints as 001.
        case Layout::kDayOfYear:
            return platform::FormatBounded(kTextCapacity, L"%03d.%02d.%02d.%02d.", t.tm_yday + 1,
                                           t.tm_hour, t.tm_min, t.tm_sec);
        case Layout::kClock:
            return platform::FormatBounded(kTextCapacity, L"%02d.%02d.%02d.", t.tm_hour, t.tm_min,
                                           t.tm_sec);
        case Layout::kDate:
            return platform::FormatBounded(kTextCapacity, L"%ls %ls %02d %d", day, month, t.tm_mday,
                                           t.tm_year + 1900);
        // FormatTimestamp handles this layout before it gets here; the case keeps the switch
        // complete.
        case Layout::kRelative:
            break;
    }
    return {};
}

}  // namespace

TimeDifference DiffTimestamps(FrameTime a, FrameTime b) {
    // Differences of the 16-bit parts wrap as on 16-bit arithmetic; seconds wrap at 32 bits.
    auto seconds = static_cast<std::int32_t>(static_cast<std::int64_t>(b.seconds) - a.seconds);
    std::int32_t milliseconds = Signed16(b.milliseconds - a.milliseconds);
    std::int32_t microseconds = Signed16(b.microseconds - a.microseconds);
    bool notBefore = true;
    // The first part that is not zero decides the sign, since the smaller parts together stay
    // below one unit of it. When b is earlier, all three parts are subtracted again the other way
    // round, so that the borrowing below works on a magnitude.
    if (seconds < 0 || (seconds == 0 && milliseconds < 0) ||
        (seconds == 0 && milliseconds == 0 && microseconds < 0)) {
        seconds = static_cast<std::int32_t>(static_cast<std::int64_t>(a.seconds) - b.seconds);
        milliseconds = Signed16(a.milliseconds - b.milliseconds);
        microseconds = Signed16(a.microseconds - b.microseconds);
        notBefore = false;
    }
    // Microseconds come first because their borrow can make the milliseconds negative. From 1 s 0
    // ms 1 us to 2 s the parts are 1, 0, -1; they become 1, -1, 999 and then 0, 999, 999.
    if (microseconds < 0) {
        microseconds += 1000;
        --milliseconds;
    }
    if (milliseconds < 0) {
        milliseconds += 1000;
        seconds = static_cast<std::int32_t>(static_cast<std::int64_t>(seconds) - 1);
    }
    return {seconds, Signed16(milliseconds), Signed16(microseconds), notBefore};
}

RelativeClock RelativeTime(FrameTime origin, FrameTime frame) {
    const TimeDifference d = DiffTimestamps(origin, frame);
    // 3725 s is 62 whole minutes, giving 1 h, 62 % 60 = 2 min and 3725 - 3720 = 5 s. Hours are not
    // reduced to days, so 90000 s gives 25 h.
    const std::int32_t minutesTotal = d.seconds / 60;
    return {d.seconds / 3600,
            static_cast<std::uint16_t>(minutesTotal % 60),
            static_cast<std::uint16_t>(d.seconds - 60 * minutesTotal),
            static_cast<std::uint16_t>(d.milliseconds),
            static_cast<std::uint16_t>(d.microseconds),
            d.notBefore};
}

// The sign is a separate argument because seconds and milliseconds are taken as magnitudes: 3725,
// 40 and true give "-1:02:05.040".
std::wstring FormatDuration(std::int32_t seconds, std::int16_t milliseconds, bool negative) {
    return platform::FormatBounded(kTextCapacity, L"%ls%d:%.2d:%.2d.%.3d", negative ? L"-" : L"",
                                   seconds / 3600, (seconds / 60) % 60,
                                   seconds - 60 * (seconds / 60), milliseconds);
}

std::wstring FormatTimestamp(std::int32_t format, FrameTime frame, FrameTime origin) {
    const bool known = format >= 0 && format < kTimestampFormatCount;
    const FormatSpec chosen = kFormats[known ? format : kFallbackFormat];
    // A frame at the origin itself counts as not before it and gets "+". In format 2, a frame
    // 65.250 s after the origin prints "+0:01:05." and then 3, rounded from 2.5.
    if (chosen.layout == Layout::kRelative) {
        const RelativeClock clock = RelativeTime(origin, frame);
        return platform::FormatBounded(kTextCapacity, L"%ls%01d:%02d:%02d.",
                                       clock.notBefore ? L"+" : L"-", clock.hours, clock.minutes,
                                       clock.seconds) +
               FormatFraction(chosen.fraction, clock.milliseconds, clock.microseconds);
    }
    const std::time_t seconds = frame.seconds;
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return {};
    std::wstring text = FormatLocal(chosen.layout, local);
    // The date layout ends without a separator, so the fraction named in its table row is not
    // used.
    if (chosen.layout != Layout::kDate) {
        text += FormatFraction(chosen.fraction, frame.milliseconds, frame.microseconds);
    }
    return text;
}

}  // namespace viewer
