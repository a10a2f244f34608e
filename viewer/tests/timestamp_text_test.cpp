/*
 * Checks how frame times become text, both as an offset from a first frame and as local clock
 * time. Two parameterised suites run tables of format numbers against expected strings, and two
 * plain tests cover padding, rounding and marker durations. Local time depends on the process-wide
 * TZ variable, so a test that prints it keeps a TimeZone object alive around the calls.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <tuple>

#include "platform/testing/CaseNames.h"
#include "viewer/core/TimestampText.h"

namespace {

using testing_support::PrintTo;

using viewer::FormatTimestamp;
using viewer::FrameTime;

// Sets the time zone for one test and restores the previous one.
class TimeZone {
  public:
    explicit TimeZone(const char* zone) {
        // Copied into a string at once, since the setenv below may invalidate the pointer from
        // getenv.
        if (const char* old = std::getenv("TZ")) previous_ = old;
        setenv("TZ", zone, 1);
        // Makes the C library reread TZ; without it, local time conversion may go on using the
        // former zone.
        tzset();
    }
    ~TimeZone() {
        setenv("TZ", previous_.c_str(), 1);
        tzset();
    }

  private:
    std::string previous_ = "UTC";
};

// The format picks the precision: 0 prints milliseconds, 1 microseconds, 2 tenths and 3
// hundredths.
struct RelativeCase {
    const char* name;
    FrameTime origin;
    FrameTime frame;
    int format;
    const wchar_t* text;
};

class RelativeFormats : public testing::TestWithParam<RelativeCase> {};

TEST_P(RelativeFormats, PrintTheOffsetFromTheFirstFrame) {
    const RelativeCase& c = GetParam();
    EXPECT_EQ(FormatTimestamp(c.format, c.frame, c.origin), c.text);
}

constexpr FrameTime kOrigin{1000, 0, 0};

// The hour rows span 4723 - 1000 = 3723 s, which is 1:02:03. The borrow rows need a carry from the
// larger unit: 11.100 - 10.900 = 0.200 s. Tenths and hundredths are rounded without carrying into
// the seconds, so 999 ms prints as .10 and .100.
INSTANTIATE_TEST_SUITE_P(
    Table, RelativeFormats,
    testing::Values(RelativeCase{"first_ms", kOrigin, kOrigin, 0, L"+0:00:00.000"},
                    RelativeCase{"first_us", kOrigin, kOrigin, 1, L"+0:00:00.000000"},
                    RelativeCase{"hour_ms", kOrigin, {4723, 500, 0}, 0, L"+1:02:03.500"},
                    RelativeCase{"hour_tenths", kOrigin, {4723, 500, 0}, 2, L"+1:02:03.5"},
                    RelativeCase{"hour_hundredths", kOrigin, {4723, 500, 0}, 3, L"+1:02:03.50"},
                    RelativeCase{"before", {1000, 250, 0}, {1000, 0, 0}, 0, L"-0:00:00.250"},
                    RelativeCase{"borrow", {10, 900, 0}, {11, 100, 0}, 0, L"+0:00:00.200"},
                    RelativeCase{"borrow_us", {10, 0, 900}, {10, 1, 100}, 1, L"+0:00:00.000200"},
                    RelativeCase{"tenths_reach_10", kOrigin, {1000, 999, 0}, 2, L"+0:00:00.10"},
                    RelativeCase{
                        "hundredths_reach_100", kOrigin, {1000, 999, 0}, 3, L"+0:00:00.100"}),
    testing_support::CaseName());

struct AbsoluteCase {
    int format;
    const wchar_t* text;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of AbsoluteCase; a failing case then shows its format number.
void PrintTo(const AbsoluteCase& c, std::ostream* out) {
    *out << "format " << c.format;
}

// 2019-04-14 09:05:07 local time with 7 ms and 123 us, in two time zones.
class AbsoluteFormats : public testing::TestWithParam<std::tuple<std::string, AbsoluteCase>> {};

TEST_P(AbsoluteFormats, PrintTheLocalTime) {
    const auto& [zone, c] = GetParam();
    const TimeZone timeZone(zone.c_str());
    // EST5 lies five hours behind UTC with no daylight saving, so adding 5 * 3600 s gives the same
    // wall clock and one expected text serves both zones.
    const std::int32_t seconds = zone == "UTC" ? 1555232707 : 1555232707 + 5 * 3600;
    EXPECT_EQ(FormatTimestamp(c.format, FrameTime{seconds, 7, 123}, kOrigin), c.text);
}

// Combine pairs each zone with each format. The leading 104 in formats 8 and 9 is the day of the
// year counted from 1: 31 + 28 + 31 + 14. In format 13, 7 ms rounds to one hundredth, padded to
// 01. The numbers -7 and 15 print the same text as format 4.
INSTANTIATE_TEST_SUITE_P(
    Table, AbsoluteFormats,
    testing::Combine(
        testing::Values(std::string("UTC"), std::string("EST5")),
        testing::Values(AbsoluteCase{4, L"Sun Apr 14 09:05:07.007"},
                        AbsoluteCase{5, L"Sun Apr 14 09:05:07.007123"},
                        AbsoluteCase{6, L"19:04:14 09:05:07 007"},
                        AbsoluteCase{7, L"19:04:14 09:05:07 007123"},
                        AbsoluteCase{8, L"104.09.05.07.007"},
                        AbsoluteCase{9, L"104.09.05.07.007123"}, AbsoluteCase{10, L"09.05.07.007"},
                        AbsoluteCase{11, L"09.05.07.007123"}, AbsoluteCase{12, L"09.05.07.0"},
                        AbsoluteCase{13, L"09.05.07.01"}, AbsoluteCase{14, L"Sun Apr 14 2019"},
                        AbsoluteCase{-7, L"Sun Apr 14 09:05:07.007"},
                        AbsoluteCase{15, L"Sun Apr 14 09:05:07.007"})),
    [](const testing::TestParamInfo<std::tuple<std::string, AbsoluteCase>>& info) {
        // Test names may hold only letters, digits and underscores, so the sign is spelled out;
        // this also keeps -7 apart from 7.
        const int format = std::get<1>(info.param).format;
        return std::get<0>(info.param) + "_Format" + (format < 0 ? "Minus" : "") +
               std::to_string(format < 0 ? -format : format);
    });

TEST(TimestampText, SingleDigitDayIsPaddedLikeCtimeAndRoundingReachesTen) {
    const TimeZone timeZone("UTC");
    // 2019-04-04 00:00:00 UTC.
    EXPECT_EQ(FormatTimestamp(4, FrameTime{1554336000, 960, 0}, kOrigin),
              L"Thu Apr  4 00:00:00.960");
    // 960 ms is 9.6 tenths, rounded to 10 and printed with two digits while the seconds stay at
    // 00.
    EXPECT_EQ(FormatTimestamp(12, FrameTime{1554336000, 960, 0}, kOrigin), L"00.00.00.10");
    EXPECT_EQ(FormatTimestamp(13, FrameTime{1554336000, 960, 0}, kOrigin), L"00.00.00.96");
    EXPECT_EQ(FormatTimestamp(14, FrameTime{1554336000, 0, 0}, kOrigin), L"Thu Apr 04 2019");
}

TEST(TimestampText, DurationsOfTheMarkerList) {
    // The reference time goes first: 190.5 - 100 = 90.5 s, or 1:30.500. The sign travels
    // separately as notBefore, and a positive duration gets no plus, unlike the relative formats.
    const auto late = viewer::DiffTimestamps({100, 0, 0}, {190, 500, 0});
    EXPECT_TRUE(late.notBefore);
    EXPECT_EQ(viewer::FormatDuration(late.seconds, late.milliseconds, !late.notBefore),
              L"0:01:30.500");
    const auto early = viewer::DiffTimestamps({100, 0, 0}, {98, 0, 0});
    EXPECT_FALSE(early.notBefore);
    EXPECT_EQ(viewer::FormatDuration(early.seconds, early.milliseconds, !early.notBefore),
              L"-0:00:02.000");
}

}  // namespace
