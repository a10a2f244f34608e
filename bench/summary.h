// The summary lines that every benchmark program prints after its runs, one per figure, in the
// one form that scripts/bench collects into its table of verdicts:
//
//   summary | <figure> | <value> | <target> | <verdict>
//
// A figure with a target is a ratio where higher is better: a rate over its baseline's rate,
// or a limit over the measured value (time, latency, size), so that 1.0 is "as good as the
// baseline" or "just at the limit". The verdict is "met" or "BELOW TARGET", "NOT MEASURED" when
// the benchmark behind it did not run; a figure without a stated target says "no target".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace bench_support {

// A ratio against its target, met when `ratio` >= `atLeast`; or without a stated target.
void ReportRatio(const std::string& figure, double ratio,
                 std::optional<double> atLeast = std::nullopt);
// A measured value without a stated target, with its unit ("ms", "frames/s", ...).
void ReportValue(const std::string& figure, double value, const std::string& unit);
// Allocations counted where none may happen: met when there were none.
void ReportAllocations(const std::string& figure, std::int64_t allocations);
// The machine's load average over the last minute (from /proc/loadavg; NaN when unreadable).
double LoadAverage();
// That load average as a figure, to read beside the figures of a run on a shared machine.
void ReportLoad();

}  // namespace bench_support
