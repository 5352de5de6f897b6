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
  std::string measured;  // benchmark name, or "<benchmark>.<counter>"
  std::string baseline;  // benchmark name, or "<benchmark>.<counter>"
  double at_most;        // the target: measured time / baseline time; 0: reported only
};

// With --benchmark_repetitions, a case's time is the median of its repetitions: on a machine
// shared with other work, single runs swing by more than the ratios measured. A case's user
// counters are kept as "<case>.<counter>", so that a ratio can also be taken between two
// counters of one case that measured both sides alternately.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      const std::string name = run.run_name.str();
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        keep(name, run);
        medians_.insert(name);
      } else if (run.run_type == Run::RT_Iteration && !medians_.count(name)) {
        keep(name, run);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  const std::map<std::string, double>& times() const { return times_; }

 private:
  void keep(const std::string& name, const Run& run) {
    times_[name] = run.GetAdjustedRealTime();
    for (const auto& [counter, value] : run.counters) times_[name + "." + counter] = value;
  }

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
    if (ratio.at_most <= 0) {
      std::printf("%s / %s = %.2f (reported)\n", ratio.measured.c_str(), ratio.baseline.c_str(),
                  value);
      continue;
    }
    std::printf("%s / %s = %.2f (target at most %.2f: %s)\n", ratio.measured.c_str(),
                ratio.baseline.c_str(), value, ratio.at_most,
                value <= ratio.at_most ? "met" : "NOT MET");
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
