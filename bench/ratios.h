// Runs the registered benchmarks and prints, for each measured case, its time as a ratio of
// the baseline measured in the same run, against the target ratio. Shared by the benchmark
// programs in this folder, which report ratios rather than absolute times.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace bench {

struct Ratio {
  std::string measured;  // benchmark name
  std::string baseline;  // benchmark name
  double at_most;        // the target: measured time / baseline time
};

// With --benchmark_repetitions, a case's time is the median of its repetitions: on a machine
// shared with other work, single runs swing by more than the ratios measured.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      const std::string name = run.run_name.str();
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        times_[name] = run.GetAdjustedRealTime();
        medians_.insert(name);
      } else if (run.run_type == Run::RT_Iteration && !medians_.count(name)) {
        times_[name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  const std::map<std::string, double>& times() const { return times_; }

 private:
  std::map<std::string, double> times_;
  std::set<std::string> medians_;
};

inline int run_with_ratios(int argc, char** argv, const std::vector<Ratio>& ratios) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const auto& ratio : ratios) {
    const auto measured = reporter.times().find(ratio.measured);
    const auto baseline = reporter.times().find(ratio.baseline);
    if (measured == reporter.times().end() || baseline == reporter.times().end()) continue;
    const double value = measured->second / baseline->second;
    std::printf("%s / %s = %.2f (target at most %.2f: %s)\n", ratio.measured.c_str(),
                ratio.baseline.c_str(), value, ratio.at_most,
                value <= ratio.at_most ? "met" : "NOT MET");
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
