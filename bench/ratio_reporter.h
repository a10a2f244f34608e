// Shared by every benchmark program: the console reporter, which keeps the median (or only)
// run of each benchmark for the figures printed after the runs, and the start-up that runs the
// registered benchmarks through it.
#pragma once

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace bench_support {

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // The usual table, in colour only when it goes to a terminal.
    RatioReporter();

    void ReportRuns(const std::vector<Run>& runs) override;

    // Of the median run of the benchmark registered as `name` (with its arguments, as in
    // "BM_Draw/1920/1200"); not a number when it did not run, so that every figure computed
    // from it is reported as not measured.
    double Bandwidth(const std::string& name) const;  // bytes per second
    double Seconds(const std::string& name) const;    // real (or manual) time per iteration
    double Counter(const std::string& name, const std::string& counter) const;
    // The standard deviation of the repetitions' times over their median; not a number without
    // repetitions.
    double Spread(const std::string& name) const;
    // Prints the spread of every benchmark that ran with repetitions, as a summary value.
    void ReportSpreads() const;

  private:
    const Run* Find(const std::string& name) const;

    std::map<std::string, Run> runs_;
    std::map<std::string, Run> deviations_;
};

// Runs the registered benchmarks through `reporter`, the library's debug lines silenced. With
// `interleave`, the repetitions of different benchmarks take turns, so that a change in the
// machine's load falls on both sides of a ratio (a flag on the command line still wins).
void RunBenchmarks(int argc, char** argv, RatioReporter& reporter, bool interleave = false);

// The value below which `fraction` (0.5: the median) of `values` lie, by the nearest-rank rule;
// not a number when there are none.
double Percentile(std::vector<double> values, double fraction);

// Where the benchmarks that measure a disk write their files: $TARNEL_TEST_TMP (which
// scripts/bench points into the build tree, on a real disk), else the current folder.
std::filesystem::path DiskRoot();

}  // namespace bench_support
