/*
 * Turns measured figures into verdict lines on standard output. The reporting functions format
 * their number as text, choose a target and a verdict, and pass all four columns to one shared
 * printer, so the layout of a line is set in a single place. A value that is not finite is shown
 * as a dash, so a caller may pass on the quotient of a benchmark that was skipped.
 */
#include "bench/summary.h"

#include <cmath>
#include <cstdio>

namespace bench_support {
namespace {

void Print(const std::string& figure, const std::string& value, const std::string& target,
           const char* verdict) {
    std::printf("summary | %s | %s | %s | %s\n", figure.c_str(), value.c_str(), target.c_str(),
                verdict);
    std::fflush(stdout);
}

std::string Formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A ratio of a benchmark that did not run comes out as not a number, 0 or infinite.
bool Measured(double ratio) {
    return std::isfinite(ratio) && ratio > 0.0;
}

}  // namespace

void ReportRatio(const std::string& figure, double ratio, std::optional<double> atLeast) {
    const std::string value = Measured(ratio) ? Formatted("%.3f", ratio) : "-";
    if (!atLeast) return Print(figure, value, "-", "no target");
    // Measured is tested first: NaN fails any >= and would read as a missed target, while infinity
    // would read as met. The unrounded ratio decides, so 0.9496 against 0.95 prints as 0.950 and
    // is still below target.
    const char* verdict = !Measured(ratio)    ? "NOT MEASURED"
                          : ratio >= *atLeast ? "met"
                                              : "BELOW TARGET";
    Print(figure, value, Formatted(">= %.3g", *atLeast), verdict);
}

void ReportValue(const std::string& figure, double value, const std::string& unit) {
    if (!std::isfinite(value)) return Print(figure, "-", "-", "no target");
    // From 10000 up, "%.4g" would switch to an exponent: 12346 would print as 1.235e+04 instead of
    // 12346.
    const std::string number = Formatted(std::fabs(value) >= 1e4 ? "%.0f" : "%.4g", value);
    Print(figure, number + (unit.empty() ? "" : " " + unit), "-", "no target");
}

void ReportAllocations(const std::string& figure, std::int64_t allocations) {
    Print(figure, std::to_string(allocations), "0", allocations == 0 ? "met" : "BELOW TARGET");
}

double LoadAverage() {
    double load = std::nan("");
    if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
        // The first field of the line is the one-minute average; the rest is not read.
        if (std::fscanf(file, "%lf", &load) != 1) load = std::nan("");
        std::fclose(file);
    }
    return load;
}

void ReportLoad() {
    ReportValue("load average over the last minute", LoadAverage(), "");
}

}  // namespace bench_support
