#include "bench_main.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>

#include <benchmark/benchmark.h>

namespace tavro::bench {
namespace {

// The console report (in colour on a terminal only, so that the ratio lines of a
// log start with "ratio"), keeping the time of every run by its name.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : benchmark::ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    benchmark::ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        times_[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
  }

  // Prints one line per pair and arguments measured on both sides; answers how
  // many it printed.
  int print_ratios(const std::vector<RatioPair>& ratios) const {
    int printed = 0;
    for (const RatioPair& pair : ratios) {
      const std::string prefix = pair.numerator + "/";
      for (const auto& [name, time] : times_) {
        if (name.rfind(prefix, 0) != 0) continue;
        const std::string arguments = name.substr(prefix.size());
        const auto other = times_.find(pair.denominator + "/" + arguments);
        if (other == times_.end() || other->second <= 0) continue;
        std::printf("ratio %s (%s): %.3f\n", pair.what.c_str(), arguments.c_str(), time / other->second);
        ++printed;
      }
    }
    std::fflush(stdout);
    return printed;
  }

 private:
  std::map<std::string, double> times_;
};

bool take_flag(int& argc, char** argv, const char* flag) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], flag) != 0) continue;
    for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
    --argc;
    return true;
  }
  return false;
}

}  // namespace

int run_main(int argc, char** argv, const std::function<void(bool smoke)>& register_all,
             const std::vector<RatioPair>& ratios) {
  const bool smoke = take_flag(argc, argv, "--smoke");
  register_all(smoke);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // A program whose pairs were measured but printed no ratio has failed to measure.
  return reporter.print_ratios(ratios) > 0 || ratios.empty() ? 0 : 1;
}

}  // namespace tavro::bench
