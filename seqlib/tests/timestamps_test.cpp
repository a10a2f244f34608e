/*
 * Checks timestamp arithmetic against tables of expected values. Each pair of timestamps runs
 * through subtraction, ordering and absolute difference together, so one row ties the three
 * results to each other. Two further tests loop over local tables, one for adding two timestamps
 * and one for adding signed amounts to a timestamp in place.
 */
#include "seqlib/Timestamps.h"
#include "platform/testing/CaseNames.h"

#include <gtest/gtest.h>

namespace {

using testing_support::PrintTo;

struct PairCase {
    const char* name;
    FrameTimestamp first, second;
    // A negative result borrows from the seconds, leaving the smaller fields non-negative: 10.900
    // s - 11.100 s = -0.2 s, held as {-1, 800, 0}.
    FrameTimestamp difference;  // SubtractTimestamps (second - first)
    int order;                  // CompareTimestamps (first, second)
    FrameTimestamp absolute;    // TimestampDifference
    // Equal timestamps count as true.
    bool secondNotEarlier;
};

class TimestampPairs : public testing::TestWithParam<PairCase> {};

TEST_P(TimestampPairs, SubtractCompareAndDifference) {
    const PairCase& c = GetParam();
    EXPECT_EQ(SubtractTimestamps(c.first, c.second), c.difference);
    EXPECT_EQ(CompareTimestamps(c.first, c.second), c.order);
    EXPECT_EQ(CompareTimestamps(c.second, c.first), -c.order);
    // Filled with values no row expects, so the equal pair shows that zeros are written even
    // though the call returns false.
    FrameTimestamp absolute{99, 99, 99};
    bool secondNotEarlier = false;
    EXPECT_EQ(TimestampDifference(c.first, c.second, absolute, secondNotEarlier), c.order != 0);
    EXPECT_EQ(absolute, c.absolute);
    EXPECT_EQ(secondNotEarlier, c.secondNotEarlier);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TimestampPairs,
    testing::Values(
        PairCase{
            "MillisecondsBorrow", {10, 900, 0}, {11, 100, 0}, {0, 200, 0}, -1, {0, 200, 0}, true},
        PairCase{"SecondEarlier", {11, 100, 0}, {10, 900, 0}, {-1, 800, 0}, 1, {0, 200, 0}, false},
        PairCase{"SameSecond", {5, 500, 0}, {5, 0, 0}, {-1, 500, 0}, 1, {0, 500, 0}, false},
        PairCase{"Equal", {7, 3, 4}, {7, 3, 4}, {0, 0, 0}, 0, {0, 0, 0}, true},
        PairCase{"MicrosecondsBorrow", {1, 0, 999}, {2, 1, 0}, {1, 0, 1}, -1, {1, 0, 1}, true},
        PairCase{"OneMicrosecond", {3, 2, 1}, {3, 2, 0}, {-1, 999, 999}, 1, {0, 0, 1}, false},
        PairCase{"AcrossZero", {-5, 0, 0}, {5, 0, 0}, {10, 0, 0}, -1, {10, 0, 0}, true}),
    testing_support::CaseName());

// Fields below 1000 sum to at most 1999 with the carry, so one carry per field is enough: 600 +
// 400 us carries into 500 + 499 ms, which carries into the seconds, giving {4, 0, 0}.
TEST(Timestamps, AddTimestampsCarriesOnce) {
    struct Case {
        FrameTimestamp first, second, sum;
    };
    for (const Case& c :
         {Case{{1, 500, 600}, {2, 499, 400}, {4, 0, 0}},
          Case{{1, 999, 999}, {0, 999, 999}, {2, 999, 998}}, Case{{0, 1, 2}, {0, 3, 4}, {0, 4, 6}},
          Case{{-3, 500, 0}, {1, 600, 0}, {-1, 100, 0}}}) {
        EXPECT_EQ(AddTimestamps(c.first, c.second), c.sum);
    }
}

// The amounts may be negative or exceed 999, so several units can carry at once: 100 + 2500 ms +
// 3000 us is 2603 ms, which adds 2 s and leaves 603.
TEST(Timestamps, AddToTimestampNormalises) {
    struct Case {
        FrameTimestamp start;
        std::int32_t seconds;
        std::int16_t milliseconds, microseconds;
        FrameTimestamp result;
    };
    for (const Case& c :
         {Case{{5, 999, 999}, 0, 0, 1, {6, 0, 0}}, Case{{5, 0, 0}, 0, 0, -1, {4, 999, 999}},
          Case{{5, 3, 0}, 0, -5, 0, {4, 998, 0}}, Case{{0, 100, 0}, 2, 2500, 3000, {4, 603, 0}},
          Case{{10, 0, 0}, -20, 0, 0, {-10, 0, 0}}}) {
        FrameTimestamp t = c.start;
        AddToTimestamp(t, c.seconds, c.milliseconds, c.microseconds);
        EXPECT_EQ(t, c.result);
    }
}

}  // namespace
