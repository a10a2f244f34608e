/*
 * Adds, subtracts and compares frame timestamps field by field, without any shared state.
 * Differences start as raw signed fields from Difference; Normalise or single borrows then bring
 * the small fields back into 0..999, and ToTimestamp returns them to the unsigned form. Seconds
 * wrap at 32 bits throughout the arithmetic.
 */
#include "seqlib/Timestamps.h"

namespace {

// Seconds come from files: wrap instead of overflowing.
std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
    // Unsigned addition wraps where signed overflow would be undefined: 2147483647 + 1 gives
    // -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t WrapSub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

std::int16_t Sub16(std::uint16_t a, std::uint16_t b) {
    // The subtraction is done in int and then narrowed: 200 - 900 gives -700.
    return static_cast<std::int16_t>(a - b);
}

// A timestamp during normalisation: 16-bit fields read as signed.
struct SignedTime {
    std::int32_t seconds;
    std::int16_t milliseconds;
    std::int16_t microseconds;
};

// Moves whole thousands from microseconds into milliseconds and from milliseconds into seconds
// until both lie in 0..999.
void Normalise(SignedTime& t) {
    // Microseconds go first because their borrows and carries change the milliseconds. 0 ms, -1 us
    // becomes -1 ms, 999 us, then 999 ms with one second less.
    while (t.microseconds < 0) {
        t.microseconds = static_cast<std::int16_t>(t.microseconds + 1000);
        t.milliseconds = static_cast<std::int16_t>(t.milliseconds - 1);
    }
    while (t.microseconds > 999) {
        t.microseconds = static_cast<std::int16_t>(t.microseconds - 1000);
        t.milliseconds = static_cast<std::int16_t>(t.milliseconds + 1);
    }
    while (t.milliseconds < 0) {
        t.milliseconds = static_cast<std::int16_t>(t.milliseconds + 1000);
        t.seconds = WrapSub(t.seconds, 1);
    }
    while (t.milliseconds > 999) {
        t.milliseconds = static_cast<std::int16_t>(t.milliseconds - 1000);
        t.seconds = WrapAdd(t.seconds, 1);
    }
}

FrameTimestamp ToTimestamp(const SignedTime& t) {
    return {t.seconds, static_cast<std::uint16_t>(t.milliseconds),
            static_cast<std::uint16_t>(t.microseconds)};
}

SignedTime Difference(const FrameTimestamp& from, const FrameTimestamp& to) {
    return {WrapSub(to.seconds, from.seconds), Sub16(to.milliseconds, from.milliseconds),
            Sub16(to.microseconds, from.microseconds)};
}

}  // namespace

FrameTimestamp SubtractTimestamps(const FrameTimestamp& first, const FrameTimestamp& second) {
    SignedTime d = Difference(first, second);
    Normalise(d);
    return ToTimestamp(d);
}

FrameTimestamp AddTimestamps(const FrameTimestamp& first, const FrameTimestamp& second) {
    FrameTimestamp sum{WrapAdd(first.seconds, second.seconds),
                       static_cast<std::uint16_t>(first.milliseconds + second.milliseconds),
                       static_cast<std::uint16_t>(first.microseconds + second.microseconds)};
    // Microseconds go first, as their carry can lift milliseconds from 999 to 1000. 1 s 600 ms 700
    // us plus 2 s 500 ms 400 us gives 4 s 101 ms 100 us.
    if (sum.microseconds > 999) {
        sum.milliseconds = static_cast<std::uint16_t>(sum.milliseconds + 1);
        sum.microseconds = static_cast<std::uint16_t>(sum.microseconds - 1000);
    }
    if (sum.milliseconds > 999) {
        sum.seconds = WrapAdd(sum.seconds, 1);
        sum.milliseconds = static_cast<std::uint16_t>(sum.milliseconds - 1000);
    }
    return sum;
}

void AddToTimestamp(FrameTimestamp& timestamp, std::int32_t seconds, std::int16_t milliseconds,
                    std::int16_t microseconds) {
    // The sums are narrowed to 16 bits before Normalise sees them, so one past 32767 wraps
    // negative. 5 s 100 ms with -250 ms added gives 5 s, -150 ms, then 4 s 850 ms.
    SignedTime t{WrapAdd(timestamp.seconds, seconds),
                 static_cast<std::int16_t>(timestamp.milliseconds + milliseconds),
                 static_cast<std::int16_t>(timestamp.microseconds + microseconds)};
    Normalise(t);
    timestamp = ToTimestamp(t);
}

int CompareTimestamps(const FrameTimestamp& first, const FrameTimestamp& second) {
    // The first unequal field decides, which needs normalised input: 1 s 1000 ms counts as earlier
    // than 2 s 0 ms.
    if (first.seconds != second.seconds) return first.seconds < second.seconds ? -1 : 1;
    if (first.milliseconds != second.milliseconds) {
        return first.milliseconds < second.milliseconds ? -1 : 1;
    }
    if (first.microseconds != second.microseconds) {
        return first.microseconds < second.microseconds ? -1 : 1;
    }
    return 0;
}

bool TimestampDifference(const FrameTimestamp& first, const FrameTimestamp& second,
                         FrameTimestamp& difference, bool& secondNotEarlier) {
    SignedTime d = Difference(first, second);
    secondNotEarlier = true;
    // The first nonzero field gives the sign. From 5 s 200 ms to 4 s 900 ms the raw difference is
    // -1 s, 700 ms, so the operands are swapped to 1 s, -700 ms, and one borrow leaves 300 ms.
    const bool negative = d.seconds < 0 || (d.seconds == 0 && d.milliseconds < 0) ||
                          (d.seconds == 0 && d.milliseconds == 0 && d.microseconds < 0);
    if (negative) {
        d = Difference(second, first);
        secondNotEarlier = false;
    }
    // One borrow each, which is enough for fields in 0..999.
    if (d.microseconds < 0) {
        d.microseconds = static_cast<std::int16_t>(d.microseconds + 1000);
        d.milliseconds = static_cast<std::int16_t>(d.milliseconds - 1);
    }
    if (d.milliseconds < 0) {
        d.milliseconds = static_cast<std::int16_t>(d.milliseconds + 1000);
        d.seconds = WrapSub(d.seconds, 1);
    }
    difference = ToTimestamp(d);
    return d.seconds != 0 || d.milliseconds != 0 || d.microseconds != 0;
}
