// Shared by the benchmarks that compare a hot path with a plain baseline in the same run: a
// console reporter that remembers the median bandwidth of each benchmark, and the start-up that
// interleaves the repetitions so that a change in the machine's load falls on both sides.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench_support {

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            const auto counter = run.counters.find("bytes_per_second");
            if (counter != run.counters.end()) {
                bandwidth[run.run_name.function_name] = counter->second;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Median bytes per second by benchmark name; 0 when the benchmark did not run.
    double Bandwidth(const std::string& name) const {
        const auto found = bandwidth.find(name);
        return found == bandwidth.end() ? 0.0 : found->second;
    }

    std::map<std::string, double> bandwidth;
};

// benchmark::Initialize with random interleaving switched on (a flag on the command line still
// wins), then the registered benchmarks through `reporter`.
inline void RunInterleaved(int argc, char** argv, RatioReporter& reporter) {
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks(&reporter);
}

// One line: both bandwidths, the ratio (higher is better), its target and the verdict. Nothing
// when either side did not run.
inline void PrintVerdict(const std::string& label, double ours, const std::string& baseline,
                         double theirs, double target) {
    if (ours <= 0.0 || theirs <= 0.0) return;
    const double ratio = ours / theirs;
    std::printf("%s %.0f MB/s, %s %.0f MB/s, ratio %.3f (target >= %.2f) %s\n", label.c_str(),
                ours / 1e6, baseline.c_str(), theirs / 1e6, ratio, target,
                ratio >= target ? "met" : "BELOW TARGET");
}

}  // namespace bench_support
