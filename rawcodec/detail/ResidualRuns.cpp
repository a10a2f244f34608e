/*
 * Finds a stretch of residuals as one block of memory: Span points into a run or the rest where
 * the stretch lies whole, and gathers the pieces in ascending order only when a run's edge cuts
 * it; CopyTo builds on that.
 */
#include "rawcodec/detail/ResidualRuns.h"

#include <algorithm>
#include <cstring>

namespace bixor {

const uint8_t* ResidualRuns::Span(int64_t first, int64_t length, uint8_t* spare) const {
    const int64_t end = first + length;
    bool touched = false;
    for (int i = 0; i < count_; ++i) {
        const Run& run = runs_[i];
        if (first >= run.begin && end <= run.end) return run.data + (first - run.begin);
        touched |= first < run.end && end > run.begin;
    }
    if (!touched) return rest_ + first;
    int64_t at = first;
    // Copies on from `from`, which holds residuals from `fromIndex` on, up to `until`.
    const auto take = [&](const uint8_t* from, int64_t fromIndex, int64_t until) {
        if (until <= at) return;
        // The spare may be the stretch's own place in the rest, so source and target can coincide,
        // which memcpy does not allow.
        std::memmove(spare + (at - first), from + (at - fromIndex), size_t(until - at));
        at = until;
    };
    for (int i = 0; i < count_ && at < end; ++i) {
        const Run& run = runs_[i];
        take(rest_, 0, std::min(run.begin, end));
        take(run.data, run.begin, std::min(run.end, end));
    }
    take(rest_, 0, end);
    return spare;
}

void ResidualRuns::CopyTo(int64_t first, int64_t length, uint8_t* to) const {
    const uint8_t* from = Span(first, length, to);
    if (from != to) std::memmove(to, from, size_t(length));
}

}  // namespace bixor
