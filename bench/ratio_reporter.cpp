/*
 * Collects benchmark results while they run and answers questions about them afterwards.
 * RunBenchmarks hands the reporter to the benchmark library, which calls ReportRuns for finished
 * runs; these fill two maps keyed by NameOf. Bandwidth, Seconds, Counter and Spread then look a
 * run up through Find, so they give figures only after RunBenchmarks has returned. A missing
 * result becomes a NaN, which carries through later arithmetic.
 */
#include "bench/ratio_reporter.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "bench/summary.h"
#include "platform/DebugOutput.h"

namespace bench_support {
namespace {

constexpr double kNotMeasured = std::numeric_limits<double>::quiet_NaN();

// The benchmark's name with its arguments, without the repetition and timing suffixes.
std::string NameOf(const benchmark::BenchmarkReporter::Run& run) {
    // A run shown as "BM_FixedRatePacing/25/iterations:1/real_time" is keyed
    // "BM_FixedRatePacing/25".
    const auto& name = run.run_name;
    return name.args.empty() ? name.function_name : name.function_name + "/" + name.args;
}

}  // namespace

RatioReporter::RatioReporter()
    : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        // The first plain iteration run holds the place until a median arrives and overwrites it;
        // later iteration runs can't displace either.
        if (median || (run.run_type == Run::RT_Iteration && !runs_.count(NameOf(run)))) {
            runs_[NameOf(run)] = run;
        }
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "stddev") {
            deviations_[NameOf(run)] = run;
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

const benchmark::BenchmarkReporter::Run* RatioReporter::Find(const std::string& name) const {
    const auto found = runs_.find(name);
    // A run that ended in an error counts as not measured.
    return found == runs_.end() || found->second.error_occurred ? nullptr : &found->second;
}

double RatioReporter::Bandwidth(const std::string& name) const {
    return Counter(name, "bytes_per_second");
}

double RatioReporter::Seconds(const std::string& name) const {
    const Run* run = Find(name);
    // The adjusted time is in the run's own unit, so 250 ms is divided by 1e3 to give 0.25 s.
    return run == nullptr
               ? kNotMeasured
               : run->GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run->time_unit);
}

double RatioReporter::Counter(const std::string& name, const std::string& counter) const {
    const Run* run = Find(name);
    if (run == nullptr) return kNotMeasured;
    const auto found = run->counters.find(counter);
    return found == run->counters.end() ? kNotMeasured : found->second.value;
}

double RatioReporter::Spread(const std::string& name) const {
    const auto deviation = deviations_.find(name);
    if (deviation == deviations_.end() || Find(name) == nullptr) return kNotMeasured;
    // Both times share one benchmark's unit, which cancels out: 2 ms over 50 ms gives 0.04.
    return deviation->second.GetAdjustedRealTime() / Find(name)->GetAdjustedRealTime();
}

void RatioReporter::ReportSpreads() const {
    for (const auto& [name, deviation] : deviations_)
        ReportValue(name + ": spread of the repetitions (stddev / median)", 100 * Spread(name),
                    "%");
}

void RunBenchmarks(int argc, char** argv, RatioReporter& reporter, bool interleave) {
    platform::SetDebugSink([](std::wstring_view) {});
    std::vector<char*> args(argv, argv + argc);
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    // Placed right after the program name, ahead of the user's flags, because the last setting
    // parsed holds.
    if (interleave) args.insert(args.begin() + 1, interleaving.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks(&reporter);
}

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return kNotMeasured;
    std::sort(values.begin(), values.end());
    // For 299 values and 0.99, 296.01 rounds up to rank 297, index 296; the clamp keeps a fraction
    // of 0 at the smallest value.
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * double(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

std::filesystem::path DiskRoot() {
    const char* root = std::getenv("TARNEL_TEST_TMP");
    // A variable set to an empty string counts as unset.
    return root != nullptr && *root != '\0' ? std::filesystem::path(root) : ".";
}

}  // namespace bench_support
